/*
 * Tests the DJ filter through its public calls: the exponential map from a 0..1 position to a
 * cutoff, which section (low-pass or high-pass) and crossfade each position selects, added and
 * clamped modulation, the glide of the position between blocks, the frequency response, stability
 * when the sweep passes Nyquist, and that the batched ProcessTogether path renders bit for bit
 * what process renders per filter. Nearly every test drives the filter in 12-sample blocks through
 * runBlock and reads the getters only after a block has run, since setCutoff and setModulation are
 * followed by a block before any position is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "EffectTestSignals.h"
#include "audio/JuceDJFilter.h"

namespace {

// Sample rate for most tests; the Nyquist test loops over its own rates and the batched test
// passes 48000 directly.
constexpr double kRate = 48000.0;

// Processes exactly 12 samples in place. With no audio it runs a cleared 2-by-12 buffer, so only
// the filter's state and getters change; with audio it runs the 12-sample sub-block starting at
// offset, so offset + 12 must stay within the buffer. gate is passed to process unchanged.
void runBlock(JuceDJFilter& f, bool gate, juce::AudioBuffer<float>* audio = nullptr, int offset = 0) {
  juce::AudioBuffer<float> silent(2, 12);
  silent.clear();
  juce::dsp::AudioBlock<float> block =
      audio != nullptr ? juce::dsp::AudioBlock<float>(*audio).getSubBlock(static_cast<size_t>(offset), 12)
                       : juce::dsp::AudioBlock<float>(silent);
  f.process(block, gate);
}

TEST(JuceDJFilter, PositionMapsExponentiallyFrom20HzTo20kHz) {
  const struct {
    float u, hz;
  } cases[] = {{0.0f, 20.0f}, {0.5f, 632.456f}, {1.0f, 20000.0f}, {0.94f, 13215.0f}, {0.25f, 112.47f}};
  // The cases follow 20 Hz times 1000 to the power u: 0.5 gives 20 * sqrt(1000) = 632.456, 0.25
  // gives 20 * 1000^0.25 = 112.47. The tolerance is relative, 0.02 percent of the expected cutoff.
  for (const auto& c : cases) EXPECT_NEAR(JuceDJFilter::cutoffForPosition(c.u), c.hz, c.hz * 2e-4f) << c.u;
}

TEST(JuceDJFilter, PositionChoosesTheSectionsAndTheirCutoffs) {
  const float unchanged = 1000.0f;  // the sections' cutoff until first set
  const struct {
    float position, crossfade, lowPass, highPass;
  } cases[] = {
      {0.25f, 0.0f, 632.456f, unchanged},
      {0.75f, 1.0f, unchanged, 632.456f},
      {0.0f, 0.0f, 20.0f, unchanged},
      {1.0f, 1.0f, unchanged, 20000.0f},
      {0.5f, 1.0f, 20000.0f, 20.0f},
      {0.47f, 0.5f, 13215.0f, unchanged},
      {0.49f, 1.0f, JuceDJFilter::cutoffForPosition(0.98f), unchanged},
  };
  // A fresh filter per case, so the untouched section really still holds its starting cutoff.
  for (const auto& c : cases) {
    JuceDJFilter f;
    f.prepare({kRate, 512, 2});
    f.setCutoff(c.position);
    runBlock(f, true);
    EXPECT_FLOAT_EQ(f.getPosition(), c.position) << c.position;
    EXPECT_NEAR(f.getCrossfade(), c.crossfade, 1e-5f) << c.position;
    EXPECT_NEAR(f.getLowPassCutoff(), c.lowPass, c.lowPass * 2e-4f) << c.position;
    EXPECT_NEAR(f.getHighPassCutoff(), c.highPass, c.highPass * 2e-4f) << c.position;
  }
}

// Gate is true on every block, so the position jumps and no glide blurs the sums: 0.8 + 1.0 clamps
// to 1.0, 0.8 - 0.5 gives 0.3, and a cutoff of 1.7 clamps to 1.0 even with zero modulation.
TEST(JuceDJFilter, ModulationAddsAndClamps) {
  JuceDJFilter f;
  f.prepare({kRate, 512, 2});
  f.setCutoff(0.8f);
  f.setModulation(1.0f);
  runBlock(f, true);
  EXPECT_EQ(f.getPosition(), 1.0f);
  f.setModulation(-0.5f);
  runBlock(f, true);
  EXPECT_FLOAT_EQ(f.getPosition(), 0.3f);
  f.setCutoff(1.7f);
  f.setModulation(0.0f);
  runBlock(f, true);
  EXPECT_EQ(f.getPosition(), 1.0f);
}

// A new note starts at the position at once; afterwards a change glides
// over 0.1 s, 12 samples per block.
TEST(JuceDJFilter, GateJumpsOtherwisePositionGlidesOverATenthOfASecond) {
  JuceDJFilter f;
  f.prepare({kRate, 512, 2});
  f.setCutoff(0.2f);
  runBlock(f, true);
  EXPECT_FLOAT_EQ(f.getPosition(), 0.2f);
  f.setCutoff(0.8f);
  for (int b = 0; b < 200; ++b) runBlock(f, false);  // 2400 of 4800 samples
  // The glide is linear: halfway through, 0.2 + 0.5 * (0.8 - 0.2) = 0.5.
  EXPECT_NEAR(f.getPosition(), 0.5f, 1e-4f);
  for (int b = 0; b < 200; ++b) runBlock(f, false);
  // After the full 4800 samples the position sits exactly on the target with no overshoot.
  EXPECT_FLOAT_EQ(f.getPosition(), 0.8f);
  f.setCutoff(0.4f);
  // One processed block plus 99 skipped blocks make 1200 samples, a quarter of the glide: 0.8 -
  // 0.25 * 0.4 = 0.7, so skip advances the glide just as process does.
  runBlock(f, false);
  for (int b = 0; b < 99; ++b) f.skip(12);  // a voice falls idle: the glide goes on
  EXPECT_NEAR(f.getPosition(), 0.7f, 1e-4f);
}

// Renders 12000 samples of a sine of amplitude 0.5 on both channels, with the gate only on the
// first block so the position is set at once. rate goes only to the sine generator, so the filter
// must already be prepared at that rate.
float rmsThrough(JuceDJFilter& f, float hz, double rate) {
  juce::AudioBuffer<float> audio(2, 12 * 1000);
  effecttest::fillSine(audio, 0, hz, 0.5f, rate, 0);
  effecttest::fillSine(audio, 1, hz, 0.5f, rate, 0);
  for (int b = 0; b < 1000; ++b) runBlock(f, b == 0, &audio, 12 * b);
  // RMS of the second half of channel 0, after the filter has settled, divided by the sine's own
  // RMS of 0.5 / sqrt(2), so 1 means unity gain.
  return audio.getRMSLevel(0, 6000, 6000) / (0.5f / std::sqrt(2.0f));
}

TEST(JuceDJFilter, QuarterIsALowPassThreeQuartersAHighPass) {
  const struct {
    float position, hz;
    float minGain, maxGain;
  } cases[] = {
      {0.25f, 100.0f, 0.8f, 1.5f},    // well below 632 Hz: passes
      {0.25f, 8000.0f, 0.0f, 0.02f},  // 3.7 octaves above: 12 dB per octave
      {0.75f, 8000.0f, 0.8f, 1.5f},
      {0.75f, 50.0f, 0.0f, 0.02f},
  };
  for (const auto& c : cases) {
    JuceDJFilter f;
    f.prepare({kRate, 512, 2});
    f.setCutoff(c.position);
    f.setResonance(1.0f);
    const float gain = rmsThrough(f, c.hz, kRate);
    EXPECT_GE(gain, c.minGain) << c.position << " at " << c.hz << " Hz";
    EXPECT_LE(gain, c.maxGain) << c.position << " at " << c.hz << " Hz";
  }
}

// Below 44.1 kHz the top of the sweep is above Nyquist; the filter must stay
// stable there.
TEST(JuceDJFilter, StaysFiniteWhenTheSweepPassesNyquist) {
  // At 22050 and 32000 Hz, Nyquist (11025 and 16000 Hz) lies below the 20 kHz top of the sweep;
  // 192000 Hz puts it far above. Each rate is tried at the middle and the top of each section.
  for (double rate : {22050.0, 32000.0, 192000.0})
    for (float position : {0.5f, 0.499f, 1.0f, 0.98f}) {
      JuceDJFilter f;
      f.prepare({rate, 512, 2});
      f.setCutoff(position);
      f.setResonance(5.0f);
      juce::AudioBuffer<float> audio(2, 12 * 2000);
      effecttest::fillNoise(audio, 1.0f);
      for (int b = 0; b < 2000; ++b) runBlock(f, b == 0, &audio, 12 * b);
      EXPECT_TRUE(effecttest::allFinite(audio)) << rate << " Hz, position " << position;
      // Resonance 5 with full-scale noise over 24000 samples; the peak bound of 20 only catches a
      // filter that runs away.
      EXPECT_LT(effecttest::peak(audio), 20.0f) << rate << " Hz, position " << position;
    }
}

}  // namespace

namespace {

// The voices' filters run side by side give each voice bit for bit what its
// filter alone gives: 1 to 11 voices (more than one batch), positions on
// either side of the crossfade, moving modulation and resonance, gates, block
// lengths around the 12 samples the voices use.
TEST(JuceDJFilter, FiltersSideBySideRenderWhatEachRendersAlone) {
  // Fixed seed, so every run sees the same settings and input.
  std::mt19937 random(99);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int count : {1, 2, 3, 4, 5, 8, 11})
    for (size_t blockSize : {size_t{1}, size_t{7}, size_t{12}, size_t{31}}) {
      // Two matching sets of filters: alone is processed filter by filter, together through the
      // batched call. Both get identical settings and input, so any difference comes from the
      // batched path.
      std::vector<JuceDJFilter> alone(static_cast<size_t>(count)), together(static_cast<size_t>(count));
      for (int v = 0; v < count; ++v)
        for (auto* f : {&alone[static_cast<size_t>(v)], &together[static_cast<size_t>(v)]}) {
          f->prepare({48000.0, 512, 2});
          // Cutoffs spread v / count over 0..1, so with several voices some sit on each side of
          // the crossfade.
          f->setCutoff(static_cast<float>(v) / static_cast<float>(count));
        }
      // Two rows per voice, left at 2k and right at 2k + 1; actual starts with the same shape.
      std::vector<std::vector<float>> expected(static_cast<size_t>(2 * count), std::vector<float>(blockSize));
      std::vector<std::vector<float>> actual = expected;
      int mismatches = 0;
      for (int b = 0; b < 80; ++b) {
        std::vector<JuceDJFilter*> filters;
        std::vector<float*> left, right;
        for (int v = 0; v < count; ++v) {
          const auto k = static_cast<size_t>(v);
          const float modulation = 2.0f * unit(random) - 1.0f;
          const float resonance = 0.1f + 4.9f * unit(random);
          // Random draws happen in a fixed order per voice and feed both copies; the gate opens in
          // about one block in nine.
          const bool gate = random() % 9 == 0;
          const bool changeResonance = b % 10 == 0;
          for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < blockSize; ++i)
              expected[2 * k + ch][i] = actual[2 * k + ch][i] = 2.0f * unit(random) - 1.0f;
          for (auto* f : {&alone[k], &together[k]}) {
            // Modulation moves every third block and is reset to 0 otherwise; resonance changes
            // every tenth block.
            f->setModulation(b % 3 == 0 ? modulation : 0.0f);
            if (changeResonance) f->setResonance(resonance);
          }
          float* channels[2] = {expected[2 * k].data(), expected[2 * k + 1].data()};
          juce::dsp::AudioBlock<float> block(channels, 2, blockSize);
          alone[k].process(block, gate);
          // The batched path calls startBlock with the gate on each filter, then ProcessTogether
          // over all of them, then endBlock with the same sample count; this test keeps that
          // order.
          together[k].startBlock(gate);
          filters.push_back(&together[k]);
          left.push_back(actual[2 * k].data());
          right.push_back(actual[2 * k + 1].data());
        }
        JuceDJFilter::ProcessTogether(filters.data(), left.data(), right.data(), count, blockSize);
        for (auto* f : filters) f->endBlock(blockSize);
        for (size_t c = 0; c < expected.size(); ++c)
          if (std::memcmp(expected[c].data(), actual[c].data(), blockSize * sizeof(float)) != 0) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0) << count << " voices, blocks of " << blockSize;
    }
}

}  // namespace
