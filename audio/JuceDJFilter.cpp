/*
 * Runs each voice's DJ filter: one input feeds a low-pass and a high-pass state-variable section,
 * and their outputs are mixed by two gains. startBlock moves the glided position one step and
 * updates the resonance; only when the position moved does it also set the cutoffs and the mix.
 * Then process (one voice) or ProcessTogether (many voices) filters the samples, and endBlock
 * advances the glide by the rest of the block. ProcessTogether puts each voice channel into a SIMD
 * lane: it copies the coefficients, states and samples into rows, steps them, then copies the
 * states and samples back.
 */
#include "JuceDJFilter.h"

#include <algorithm>

#include "SameBits.h"
#include "dsplib/Float4.h"
#include "dsplib/Float8.h"

// The sections start at the same resonance as the resonance setting's default, so the first
// startBlock finds no resonance to change.
JuceDJFilter::JuceDJFilter() {
  for (auto* section : {&lowPass, &highPass}) {
    section->setCutoffFrequency(1000.0f);
    section->setResonance(3.0f);
  }
}

void JuceDJFilter::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  // Channels above the section's kMaxChannels have no state, and process never filters them.
  channels = std::min(static_cast<size_t>(setup.numChannels),
                      static_cast<size_t>(tevra::StateVariableSection::kMaxChannels));
  lowPass.prepare(setup.sampleRate);
  highPass.prepare(setup.sampleRate);
  // The linear glide lasts 0.1 s at the new rate.
  position.reset(setup.sampleRate, static_cast<double>(0.1f));
  // Clearing this makes the next startBlock set the cutoffs and the mix again, even if the
  // position equals lastPosition, because the cutoff limit has just changed.
  positionValid = false;  // the cutoff's upper limit follows the rate
}

// Below 44.1 kHz the top of the sweep lies above Nyquist, where the section's
// prewarped coefficient turns negative and the filter blows up; keep it just
// under, as the framework's phaser does.
void JuceDJFilter::setSectionCutoff(tevra::StateVariableSection& section, float hz) noexcept {
  // At 32 kHz the limit is 15680 Hz, so a 20 kHz request is held there. At 44.1 kHz the limit is
  // 21609 Hz and the sweep never reaches it.
  const auto limit = static_cast<float>(0.49 * sampleRate);
  const float cutoff = hz < limit ? hz : limit;
  // Comparing first skips the coefficient recalculation when the cutoff is unchanged.
  if (section.getCutoffFrequency() != cutoff) section.setCutoffFrequency(cutoff);
}

void JuceDJFilter::startBlock(bool gate) noexcept {
  // Knob 0.3 with modulation 0.9 gives 1.2, which is clamped to 1, a full high-pass.
  const float target = effectmath::clampUnit(basePosition.load(std::memory_order_relaxed) + modulation);
  // While the gate is set there is no glide: the position sits on the target.
  if (gate) position.setCurrentAndTargetValue(target);
  // Coefficients (a tangent each) are only recomputed when something moved.
  const float q = resonance.load(std::memory_order_relaxed);
  for (auto* section : {&lowPass, &highPass})
    if (section->getResonance() != q) section->setResonance(q);
  effectmath::retarget(position, target);
  // This takes one step of the ramp, and endBlock skips n - 1, so each block moves the glide by
  // exactly its sample count.
  const float v = position.getNextValue();
  // A position at rest leaves the cutoffs and the mix where they are.
  if (positionValid && tevra::SameBits(v, lastPosition)) return;
  positionValid = true;
  lastPosition = v;

  // At v = 0.25 the low-pass gets u = 0.5, about 632 Hz. At exactly 0.5 both sections are set: the
  // low-pass to 20 kHz and the high-pass to 20 Hz. Otherwise the idle section keeps its last
  // cutoff.
  if (v <= 0.5f) setSectionCutoff(lowPass, cutoffForPosition(2.0f * v));
  if (v >= 0.5f) setSectionCutoff(highPass, cutoffForPosition(2.0f * (v - 0.5f)));
  // The mix is 0 up to v = 0.46 and 1 from v = 0.48. At v = 0.47 it is (0.01) * 50 = 0.5, an even
  // blend.
  crossfade = effectmath::clampUnit((v - 0.5f + 0.04f) * 50.0f);
  lowGain = 1.0f - crossfade;
  highGain = crossfade;
}

void JuceDJFilter::process(juce::dsp::AudioBlock<float>& voiceBlock, bool gate) noexcept {
  startBlock(gate);
  // The gains stay fixed for the whole block, because startBlock sets them once.
  const float low = lowGain;
  const float high = highGain;
  const size_t n = voiceBlock.getNumSamples();
  const size_t used = std::min(voiceBlock.getNumChannels(), channels);
  // The sections work on copies for the block: the samples written cannot
  // alias their state, which then stays in registers. Both channels run in
  // one loop, four independent recurrences side by side.
  auto lp = lowPass;
  auto hp = highPass;
  if (used == 2) {
    float* x0 = voiceBlock.getChannelPointer(0);
    float* x1 = voiceBlock.getChannelPointer(1);
    for (size_t i = 0; i < n; ++i) {
      const float in0 = x0[i];
      const float in1 = x1[i];
      const float l0 = lp.processSample(0, in0).low;
      const float h0 = hp.processSample(0, in0).high;
      const float l1 = lp.processSample(1, in1).low;
      const float h1 = hp.processSample(1, in1).high;
      x0[i] = l0 * low + h0 * high;
      x1[i] = l1 * low + h1 * high;
    }
  } else {
    // With one channel, or more than two, the channels run one after another, each with its own
    // state index c.
    for (size_t ch = 0; ch < used; ++ch) {
      float* x = voiceBlock.getChannelPointer(ch);
      const int c = static_cast<int>(ch);
      // Both sections read x[i] before it is overwritten with the mix.
      for (size_t i = 0; i < n; ++i) {
        const float l = lp.processSample(c, x[i]).low;
        const float h = hp.processSample(c, x[i]).high;
        x[i] = l * low + h * high;
      }
    }
  }
  // The updated states are copied back, so the next block continues the recurrences.
  lowPass = lp;
  highPass = hp;
  endBlock(n);
}

namespace {

using dsplib::Float4;

// This is the row capacity in samples. ProcessTogether never hands over a chunk longer than 12.
constexpr size_t kMax = 12;

// One voice channel per lane: both sections' coefficients and states, the
// mix and the samples as rows. Unused lanes run on silence and are dropped.
template <int kLanes>
struct FilterRows {
  // These are per-lane rows of coefficients G and H, of G + R2 added once per chunk rather than
  // once per sample, of the two gains, and of both states of each section. Lanes no voice fills
  // stay zero, so they run on silence.
  alignas(32) float lg[kLanes] = {}, lh[kLanes] = {}, lgr[kLanes] = {}, hg[kLanes] = {}, hh[kLanes] = {},
                    hgr[kLanes] = {}, mixLow[kLanes] = {}, mixHigh[kLanes] = {}, ls1[kLanes] = {},
                    ls2[kLanes] = {}, hs1[kLanes] = {}, hs2[kLanes] = {};
  // The storage is transposed: block[i][k] is sample i of lane k, so one load fetches sample i for
  // W adjacent lanes.
  alignas(32) float block[kMax][kLanes] = {};

  FilterRows(float* const* left, float* const* right, int voices, size_t n,
             tevra::StateVariableSection* const* lowPass, tevra::StateVariableSection* const* highPass,
             const float* lowGain, const float* highGain) {
    for (int v = 0; v < voices; ++v) {
      const auto& lp = *lowPass[v];
      const auto& hp = *highPass[v];
      for (int ch = 0; ch < 2; ++ch) {
        // Lane k = 2v + ch, so voice 3's right channel is lane 7. Both channels of a voice share
        // its coefficients and gains but not its states.
        const int k = 2 * v + ch;
        lg[k] = lp.coefficientG();
        lh[k] = lp.coefficientH();
        lgr[k] = lp.coefficientG() + lp.coefficientR2();
        hg[k] = hp.coefficientG();
        hh[k] = hp.coefficientH();
        hgr[k] = hp.coefficientG() + hp.coefficientR2();
        mixLow[k] = lowGain[v];
        mixHigh[k] = highGain[v];
        ls1[k] = lowPass[v]->state1(ch);
        ls2[k] = lowPass[v]->state2(ch);
        hs1[k] = highPass[v]->state1(ch);
        hs2[k] = highPass[v]->state2(ch);
        const float* x = ch == 0 ? left[v] : right[v];
        // This needs n <= kMax.
        for (size_t i = 0; i < n; ++i) block[i][k] = x[i];
      }
    }
  }

  // The states and the filtered samples back to the voices.
  void GiveBack(float* const* left, float* const* right, int voices, size_t n,
                tevra::StateVariableSection* const* lowPass, tevra::StateVariableSection* const* highPass) const {
    // Only the lanes of real voices are copied back, so the silent lanes are dropped.
    for (int v = 0; v < voices; ++v)
      for (int ch = 0; ch < 2; ++ch) {
        const int k = 2 * v + ch;
        lowPass[v]->state1(ch) = ls1[k];
        lowPass[v]->state2(ch) = ls2[k];
        highPass[v]->state1(ch) = hs1[k];
        highPass[v]->state2(ch) = hs2[k];
        float* x = ch == 0 ? left[v] : right[v];
        for (size_t i = 0; i < n; ++i) x[i] = block[i][k];
      }
  }
};

// One voice channel per lane, both sections in it (V = Float4 or, where
// built and the processor has AVX, Float8); the G groups advance together
// sample by sample, so their recurrences overlap. Lane by lane the arithmetic
// is StateVariableSection::processSample's and process()'s mix.
template <class V, int G>
void ProcessFilterGroups(float* const* left, float* const* right, int voices, size_t n,
                         tevra::StateVariableSection* const* lowPass, tevra::StateVariableSection* const* highPass,
                         const float* lowGain, const float* highGain) {
  constexpr int W = V::kLanes;
  // W * G lanes are used: Float4 with G = 4 gives 16 lanes, enough for eight stereo voices.
  FilterRows<W * G> rows(left, right, voices, n, lowPass, highPass, lowGain, highGain);
  V lg[G], lh[G], lgr[G], hg[G], hh[G], hgr[G], low[G], high[G], ls1[G], ls2[G], hs1[G], hs2[G];
  for (int q = 0; q < G; ++q) {
    lg[q] = V::Load(rows.lg + W * q);
    lh[q] = V::Load(rows.lh + W * q);
    lgr[q] = V::Load(rows.lgr + W * q);
    hg[q] = V::Load(rows.hg + W * q);
    hh[q] = V::Load(rows.hh + W * q);
    hgr[q] = V::Load(rows.hgr + W * q);
    low[q] = V::Load(rows.mixLow + W * q);
    high[q] = V::Load(rows.mixHigh + W * q);
    ls1[q] = V::Load(rows.ls1 + W * q);
    ls2[q] = V::Load(rows.ls2 + W * q);
    hs1[q] = V::Load(rows.hs1 + W * q);
    hs2[q] = V::Load(rows.hs2 + W * q);
  }
  // The loop is sample-major: for each sample, all G groups step before the next sample, so their
  // independent recurrences overlap.
  for (size_t i = 0; i < n; ++i) {
    for (int q = 0; q < G; ++q) {
      const V x = V::Load(rows.block[i] + W * q);
      const V l = tevra::SectionStep(x, lg[q], lgr[q], lh[q], ls1[q], ls2[q]).low;
      const V h = tevra::SectionStep(x, hg[q], hgr[q], hh[q], hs1[q], hs2[q]).high;
      (l * low[q] + h * high[q]).Store(rows.block[i] + W * q);
    }
  }
  // Only the states changed, so only they are stored. The coefficients and gains are left alone.
  for (int q = 0; q < G; ++q) {
    ls1[q].Store(rows.ls1 + W * q);
    ls2[q].Store(rows.ls2 + W * q);
    hs1[q].Store(rows.hs1 + W * q);
    hs2[q].Store(rows.hs2 + W * q);
  }
  rows.GiveBack(left, right, voices, n, lowPass, highPass);
}

#if defined(DSPLIB_AVX_KERNELS)
template <int G>
DSPLIB_EIGHT_LANES void ProcessFilterGroups8(float* const* left, float* const* right, int voices, size_t n,
                                             tevra::StateVariableSection* const* lowPass,
                                             tevra::StateVariableSection* const* highPass, const float* lowGain,
                                             const float* highGain) {
  ProcessFilterGroups<dsplib::Float8, G>(left, right, voices, n, lowPass, highPass, lowGain, highGain);
}
#endif

}  // namespace

void JuceDJFilter::ProcessTogether(JuceDJFilter* const* filters, float* const* left, float* const* right,
                                   int count, size_t numSamples) noexcept {
  // Eight is the most voices one call of ProcessFilterGroups takes.
  tevra::StateVariableSection* lowPass[8];
  tevra::StateVariableSection* highPass[8];
  float lowGains[8], highGains[8];
  // The block is cut into chunks of at most 12 samples: 30 samples run as 12, 12 and 6. The states
  // carry from chunk to chunk through GiveBack.
  for (size_t at = 0; at < numSamples; at += 12) {
    const size_t n = std::min(numSamples - at, size_t{12});
    // Voices go in groups of eight, so 11 voices run as 8 then 3.
    for (int first = 0; first < count; first += 8) {
      const int voices = std::min(count - first, 8);
      float* l[8];
      float* r[8];
      for (int v = 0; v < voices; ++v) {
        JuceDJFilter& f = *filters[first + v];
        lowPass[v] = &f.lowPass;
        highPass[v] = &f.highPass;
        // These are the gains startBlock set, so startBlock must have run on every filter first.
        lowGains[v] = f.lowGain;
        highGains[v] = f.highGain;
        l[v] = left[first + v] + at;
        r[v] = right[first + v] + at;
      }
      // Each voice needs two lanes. One or two voices fit one Float4. With AVX, up to four voices
      // fit one Float8 and more take two. Without it, three or four voices take two Float4 groups
      // and five to eight take four. For example, five voices without AVX fill 10 of 16 lanes.
      if (voices <= 2) ProcessFilterGroups<Float4, 1>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
#if defined(DSPLIB_AVX_KERNELS)
      else if (dsplib::kHasAvx && voices <= 4)
        ProcessFilterGroups8<1>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
      else if (dsplib::kHasAvx)
        ProcessFilterGroups8<2>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
#endif
      else if (voices <= 4)
        ProcessFilterGroups<Float4, 2>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
      else
        ProcessFilterGroups<Float4, 4>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
    }
  }
}
