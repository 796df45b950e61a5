#include "audio/JuceDJFilter.h"

#include <algorithm>

#include "audio/AvxKernels.h"
#include "audio/SameBits.h"
#include "engines/dsplib/Float4.h"

JuceDJFilter::JuceDJFilter() {
  for (auto* section : {&lowPass, &highPass}) {
    section->setCutoffFrequency(1000.0f);
    section->setResonance(3.0f);
  }
}

void JuceDJFilter::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  channels = std::min(static_cast<size_t>(setup.numChannels),
                      static_cast<size_t>(tevra::StateVariableSection::kMaxChannels));
  lowPass.prepare(setup.sampleRate);
  highPass.prepare(setup.sampleRate);
  position.reset(setup.sampleRate, static_cast<double>(0.1f));
  positionValid = false;  // the cutoff's upper limit follows the rate
}

// Below 44.1 kHz the top of the sweep lies above Nyquist, where the section's
// prewarped coefficient turns negative and the filter blows up; keep it just
// under, as the framework's phaser does.
void JuceDJFilter::setSectionCutoff(tevra::StateVariableSection& section, float hz) noexcept {
  const auto limit = static_cast<float>(0.49 * sampleRate);
  const float cutoff = hz < limit ? hz : limit;
  if (section.getCutoffFrequency() != cutoff) section.setCutoffFrequency(cutoff);
}

void JuceDJFilter::startBlock(bool gate) noexcept {
  const float target = effectmath::clampUnit(basePosition.load(std::memory_order_relaxed) + modulation);
  if (gate) position.setCurrentAndTargetValue(target);
  // Coefficients (a tangent each) are only recomputed when something moved.
  const float q = resonance.load(std::memory_order_relaxed);
  for (auto* section : {&lowPass, &highPass})
    if (section->getResonance() != q) section->setResonance(q);
  effectmath::retarget(position, target);
  const float v = position.getNextValue();
  // A position at rest leaves the cutoffs and the mix where they are.
  if (positionValid && tevra::SameBits(v, lastPosition)) return;
  positionValid = true;
  lastPosition = v;

  if (v <= 0.5f) setSectionCutoff(lowPass, cutoffForPosition(2.0f * v));
  if (v >= 0.5f) setSectionCutoff(highPass, cutoffForPosition(2.0f * (v - 0.5f)));
  crossfade = effectmath::clampUnit((v - 0.5f + 0.04f) * 50.0f);
  lowGain = 1.0f - crossfade;
  highGain = crossfade;
}

void JuceDJFilter::process(juce::dsp::AudioBlock<float>& voiceBlock, bool gate) noexcept {
  startBlock(gate);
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
    for (size_t ch = 0; ch < used; ++ch) {
      float* x = voiceBlock.getChannelPointer(ch);
      const int c = static_cast<int>(ch);
      for (size_t i = 0; i < n; ++i) {
        const float l = lp.processSample(c, x[i]).low;
        const float h = hp.processSample(c, x[i]).high;
        x[i] = l * low + h * high;
      }
    }
  }
  lowPass = lp;
  highPass = hp;
  endBlock(n);
}

namespace {

using dsplib::Float4;

constexpr size_t kMax = 12;

// One voice channel per lane: both sections' coefficients and states, the
// mix and the samples as rows. Unused lanes run on silence and are dropped.
template <int kLanes>
struct FilterRows {
  alignas(32) float lg[kLanes] = {}, lh[kLanes] = {}, lgr[kLanes] = {}, hg[kLanes] = {}, hh[kLanes] = {},
                    hgr[kLanes] = {}, mixLow[kLanes] = {}, mixHigh[kLanes] = {}, ls1[kLanes] = {},
                    ls2[kLanes] = {}, hs1[kLanes] = {}, hs2[kLanes] = {};
  alignas(32) float block[kMax][kLanes] = {};

  FilterRows(float* const* left, float* const* right, int voices, size_t n,
             tevra::StateVariableSection* const* lowPass, tevra::StateVariableSection* const* highPass,
             const float* lowGain, const float* highGain) {
    for (int v = 0; v < voices; ++v) {
      const auto& lp = *lowPass[v];
      const auto& hp = *highPass[v];
      for (int ch = 0; ch < 2; ++ch) {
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
        for (size_t i = 0; i < n; ++i) block[i][k] = x[i];
      }
    }
  }

  // The states and the filtered samples back to the voices.
  void GiveBack(float* const* left, float* const* right, int voices, size_t n,
                tevra::StateVariableSection* const* lowPass, tevra::StateVariableSection* const* highPass) const {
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

// One voice channel per lane, both sections in it; the G groups of four
// lanes advance together sample by sample, so their recurrences overlap.
// Lane by lane the arithmetic is StateVariableSection::processSample's and
// process()'s mix, term for term.
template <int G>
void ProcessFilterGroups(float* const* left, float* const* right, int voices,
                         size_t n, tevra::StateVariableSection* const* lowPass,
                         tevra::StateVariableSection* const* highPass, const float* lowGain,
                         const float* highGain) {
  FilterRows<4 * G> rows(left, right, voices, n, lowPass, highPass, lowGain, highGain);
  Float4 lg4[G], lh4[G], lgr4[G], hg4[G], hh4[G], hgr4[G], low4[G], high4[G], ls14[G], ls24[G], hs14[G],
      hs24[G];
  for (int q = 0; q < G; ++q) {
    lg4[q] = Float4::Load(rows.lg + 4 * q);
    lh4[q] = Float4::Load(rows.lh + 4 * q);
    lgr4[q] = Float4::Load(rows.lgr + 4 * q);
    hg4[q] = Float4::Load(rows.hg + 4 * q);
    hh4[q] = Float4::Load(rows.hh + 4 * q);
    hgr4[q] = Float4::Load(rows.hgr + 4 * q);
    low4[q] = Float4::Load(rows.mixLow + 4 * q);
    high4[q] = Float4::Load(rows.mixHigh + 4 * q);
    ls14[q] = Float4::Load(rows.ls1 + 4 * q);
    ls24[q] = Float4::Load(rows.ls2 + 4 * q);
    hs14[q] = Float4::Load(rows.hs1 + 4 * q);
    hs24[q] = Float4::Load(rows.hs2 + 4 * q);
  }
  for (size_t i = 0; i < n; ++i) {
    for (int q = 0; q < G; ++q) {
      const Float4 x = Float4::Load(rows.block[i] + 4 * q);
      const Float4 lHP = lh4[q] * (x - ls14[q] * lgr4[q] - ls24[q]);
      const Float4 lBP = lHP * lg4[q] + ls14[q];
      ls14[q] = lHP * lg4[q] + lBP;
      const Float4 lLP = lBP * lg4[q] + ls24[q];
      ls24[q] = lBP * lg4[q] + lLP;
      const Float4 hHP = hh4[q] * (x - hs14[q] * hgr4[q] - hs24[q]);
      const Float4 hBP = hHP * hg4[q] + hs14[q];
      hs14[q] = hHP * hg4[q] + hBP;
      const Float4 hLP = hBP * hg4[q] + hs24[q];
      hs24[q] = hBP * hg4[q] + hLP;
      (lLP * low4[q] + hHP * high4[q]).Store(rows.block[i] + 4 * q);
    }
  }
  for (int q = 0; q < G; ++q) {
    ls14[q].Store(rows.ls1 + 4 * q);
    ls24[q].Store(rows.ls2 + 4 * q);
    hs14[q].Store(rows.hs1 + 4 * q);
    hs24[q].Store(rows.hs2 + 4 * q);
  }
  rows.GiveBack(left, right, voices, n, lowPass, highPass);
}

#if defined(TEVRA_AVX_KERNELS)
#pragma GCC push_options
#pragma GCC target("avx")

// ProcessFilterGroups with G groups of eight lanes: the same lane-wise
// operations in the same order, so every lane gets the same bits.
template <int G>
void ProcessFilterGroups8(float* const* left, float* const* right, int voices, size_t n,
                          tevra::StateVariableSection* const* lowPass, tevra::StateVariableSection* const* highPass,
                          const float* lowGain, const float* highGain) {
  FilterRows<8 * G> rows(left, right, voices, n, lowPass, highPass, lowGain, highGain);
  __m256 lg8[G], lh8[G], lgr8[G], hg8[G], hh8[G], hgr8[G], low8[G], high8[G], ls18[G], ls28[G], hs18[G], hs28[G];
  for (int q = 0; q < G; ++q) {
    lg8[q] = _mm256_load_ps(rows.lg + 8 * q);
    lh8[q] = _mm256_load_ps(rows.lh + 8 * q);
    lgr8[q] = _mm256_load_ps(rows.lgr + 8 * q);
    hg8[q] = _mm256_load_ps(rows.hg + 8 * q);
    hh8[q] = _mm256_load_ps(rows.hh + 8 * q);
    hgr8[q] = _mm256_load_ps(rows.hgr + 8 * q);
    low8[q] = _mm256_load_ps(rows.mixLow + 8 * q);
    high8[q] = _mm256_load_ps(rows.mixHigh + 8 * q);
    ls18[q] = _mm256_load_ps(rows.ls1 + 8 * q);
    ls28[q] = _mm256_load_ps(rows.ls2 + 8 * q);
    hs18[q] = _mm256_load_ps(rows.hs1 + 8 * q);
    hs28[q] = _mm256_load_ps(rows.hs2 + 8 * q);
  }
  for (size_t i = 0; i < n; ++i) {
    for (int q = 0; q < G; ++q) {
      const __m256 x = _mm256_load_ps(rows.block[i] + 8 * q);
      const __m256 lHP =
          _mm256_mul_ps(lh8[q], _mm256_sub_ps(_mm256_sub_ps(x, _mm256_mul_ps(ls18[q], lgr8[q])), ls28[q]));
      const __m256 lBP = _mm256_add_ps(_mm256_mul_ps(lHP, lg8[q]), ls18[q]);
      ls18[q] = _mm256_add_ps(_mm256_mul_ps(lHP, lg8[q]), lBP);
      const __m256 lLP = _mm256_add_ps(_mm256_mul_ps(lBP, lg8[q]), ls28[q]);
      ls28[q] = _mm256_add_ps(_mm256_mul_ps(lBP, lg8[q]), lLP);
      const __m256 hHP =
          _mm256_mul_ps(hh8[q], _mm256_sub_ps(_mm256_sub_ps(x, _mm256_mul_ps(hs18[q], hgr8[q])), hs28[q]));
      const __m256 hBP = _mm256_add_ps(_mm256_mul_ps(hHP, hg8[q]), hs18[q]);
      hs18[q] = _mm256_add_ps(_mm256_mul_ps(hHP, hg8[q]), hBP);
      const __m256 hLP = _mm256_add_ps(_mm256_mul_ps(hBP, hg8[q]), hs28[q]);
      hs28[q] = _mm256_add_ps(_mm256_mul_ps(hBP, hg8[q]), hLP);
      _mm256_store_ps(rows.block[i] + 8 * q,
                      _mm256_add_ps(_mm256_mul_ps(lLP, low8[q]), _mm256_mul_ps(hHP, high8[q])));
    }
  }
  for (int q = 0; q < G; ++q) {
    _mm256_store_ps(rows.ls1 + 8 * q, ls18[q]);
    _mm256_store_ps(rows.ls2 + 8 * q, ls28[q]);
    _mm256_store_ps(rows.hs1 + 8 * q, hs18[q]);
    _mm256_store_ps(rows.hs2 + 8 * q, hs28[q]);
  }
  rows.GiveBack(left, right, voices, n, lowPass, highPass);
}

#pragma GCC pop_options
#endif

}  // namespace

void JuceDJFilter::ProcessTogether(JuceDJFilter* const* filters, float* const* left, float* const* right,
                                   int count, size_t numSamples) noexcept {
  tevra::StateVariableSection* lowPass[8];
  tevra::StateVariableSection* highPass[8];
  float lowGains[8], highGains[8];
  for (size_t at = 0; at < numSamples; at += 12) {
    const size_t n = std::min(numSamples - at, size_t{12});
    for (int first = 0; first < count; first += 8) {
      const int voices = std::min(count - first, 8);
      float* l[8];
      float* r[8];
      for (int v = 0; v < voices; ++v) {
        JuceDJFilter& f = *filters[first + v];
        lowPass[v] = &f.lowPass;
        highPass[v] = &f.highPass;
        lowGains[v] = f.lowGain;
        highGains[v] = f.highGain;
        l[v] = left[first + v] + at;
        r[v] = right[first + v] + at;
      }
      if (voices <= 2)
        ProcessFilterGroups<1>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
#if defined(TEVRA_AVX_KERNELS)
      else if (tevra::kHasAvx && voices <= 4)
        ProcessFilterGroups8<1>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
      else if (tevra::kHasAvx)
        ProcessFilterGroups8<2>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
#endif
      else if (voices <= 4)
        ProcessFilterGroups<2>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
      else
        ProcessFilterGroups<4>(l, r, voices, n, lowPass, highPass, lowGains, highGains);
    }
  }
}
