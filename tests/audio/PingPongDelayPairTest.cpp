/*
 * Checks that PingPongDelay, whose left and right rings are read together, renders exactly the
 * same bits as OneRingAtATime, a reference that reads each ring on its own in double. Each case
 * feeds seeded noise through both in blocks of cycling sizes. The delay time moves every 40 blocks
 * so the smoother glides, and three seconds of audio are run so the write index wraps the ring.
 * Every output sample's bit pattern is compared, so signed zeros, infinities and NaNs must agree
 * too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/EffectMath.h"
#include "audio/PingPongDelay.h"

namespace {

// Compares bit patterns, not values, so -0.0 and 0.0 differ and a NaN matches only an identical
// NaN.
uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

// The delay as it rendered before its two ring reads were paired: each ring
// read on its own, in double, with t and its powers worked out per read.
class OneRingAtATime {
 public:
  void prepare(double rate) {
    sampleRate = rate;
    const double wanted = std::trunc(2.0 * rate + 1.0);
    // Rounds the ring up to a power of two of at least 2 s plus one sample. For example, 48000 Hz
    // wants 96001, log2 is about 16.55, the ceiling is 17, and the size is 131072, so the index
    // can wrap with a mask.
    size = 1 << static_cast<int>(std::ceil(std::log(wanted) / std::log(2.0)));
    rings[0].assign(static_cast<size_t>(size), 0.0f);
    rings[1].assign(static_cast<size_t>(size), 0.0f);
    writeIndex = 0;
    smoother.reset(rate, static_cast<double>(0.28f));
  }
  void process(float* l, float* r, int n, float ms, float feedback, float spread, float mix) {
    effectmath::retarget(smoother, ms);
    const float wet = std::sqrt(mix);
    const float dry = std::sqrt(1.0f - mix);
    const bool crossed = spread > 0.5f;
    int32_t whole = 0;
    double fraction = 0.0;
    // Converts ms to samples in double, clamps to [0, 2^24], rounds to float, then splits that
    // float into whole and fraction; for example, 100 ms at 44100 Hz gives whole 4410 and fraction
    // 0.
    auto findPosition = [&](float t) {
      double samples = static_cast<double>(t) * sampleRate / 1000.0;
      samples = samples > 0.0 ? std::min(samples, 16777216.0) : 0.0;
      const float d = static_cast<float>(samples);
      whole = static_cast<int32_t>(d);
      fraction = static_cast<double>(d) - whole;
    };
    // While the time rests, the position is found once per block from the target; while it glides,
    // it is found per sample from each smoothed step.
    const bool gliding = smoother.isSmoothing();
    if (!gliding) findPosition(smoother.getTargetValue());
    for (int i = 0; i < n; ++i) {
      if (gliding) findPosition(smoother.getNextValue());
      const float xL = l[i], xR = r[i];
      // Both reads happen before this step's writes, so each read sees the ring as it stood before
      // this sample.
      const float outL = read(0, whole, fraction), outR = read(1, whole, fraction);
      // When crossed, the left ring takes the right input plus right feedback, and the right ring
      // takes the left input scaled by 1 - spread plus left feedback, so echoes alternate sides.
      const float inL = crossed ? xR + feedback * outR : xL + feedback * outL;
      const float inR = crossed ? (1.0f - spread) * xL + feedback * outL : xR + feedback * outR;
      rings[0][static_cast<size_t>(writeIndex)] = inL;
      rings[1][static_cast<size_t>(writeIndex)] = inR;
      writeIndex = (writeIndex + 1) & (size - 1);
      // Equal-power mix: wet is sqrt(mix) and dry is sqrt(1 - mix).
      l[i] = xL * dry + outL * wet;
      r[i] = xR * dry + outR * wet;
    }
  }

 private:
  // Takes four neighbours around writeIndex - whole, adding size first so the unsigned subtraction
  // stays positive before masking, and fits a cubic evaluated at t = 1 - fraction. With fraction
  // 0, t is 1 and the sum reduces exactly to y2, the sample written `whole` steps ago; smaller t
  // moves toward y1.
  float read(int ring, int32_t whole, double fraction) const {
    const uint32_t base =
        static_cast<uint32_t>(size) + static_cast<uint32_t>(writeIndex) - static_cast<uint32_t>(whole);
    const uint32_t m = static_cast<uint32_t>(size - 1);
    const auto& s = rings[ring];
    const double y0 = s[(base - 2u) & m], y1 = s[(base - 1u) & m], y2 = s[base & m], y3 = s[(base + 1u) & m];
    const double c1 = 0.5 * (y2 - y0);
    const double c2 = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
    const double c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
    const double t = 1.0 - fraction;
    return static_cast<float>(y1 + t * c1 + t * t * c2 + t * t * t * c3);
  }

  std::vector<float> rings[2];
  int32_t size = 0, writeIndex = 0;
  double sampleRate = 48000.0;
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
};

// The left and right reads share their indices and run side by side; each
// channel must keep its own bits (a swap of the two lanes fails every case
// with different channels).
TEST(PingPongDelayPairs, PairedReadsGiveTheBitsOfOneRingAtATime) {
  // The last case's 1e30 amplitude with feedback drives values to overflow, so infinities and NaNs
  // are compared as well.
  const struct {
    double rate;
    int blocks[3];
    float ms[3];  // the time moves between these every few blocks
    float feedback, spread, mix, amplitude;
  } cases[] = {
      {48000.0, {12, 12, 12}, {100.0f, 100.0f, 100.0f}, 0.7f, 0.3f, 0.4f, 0.5f},
      {44100.0, {1, 17, 480}, {100.0f, 333.3f, 7.1f}, 0.5f, 0.9f, 0.5f, 0.5f},
      {22050.0, {3, 5, 64}, {0.0f, 0.01f, 1999.0f}, 0.95f, 0.6f, 1.0f, 4.0f},
      {96000.0, {12, 7, 1}, {250.0f, 251.0f, 10.0f}, 1.0f, 0.0f, 0.0f, 1.0f},
      {192000.0, {4096, 12, 11}, {1500.0f, 20.0f, 900.0f}, 0.8f, 1.0f, 0.7f, 1.0e30f},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const auto& cs = cases[c];
    PingPongDelay paired;
    OneRingAtATime reference;
    paired.setParameters(cs.ms[0], cs.feedback, cs.spread, cs.mix, 0, false);
    paired.prepare({cs.rate, 4096, 2});
    reference.prepare(cs.rate);
    uint32_t seed = 99u + static_cast<uint32_t>(c);
    std::vector<float> a[2], b[2];
    // Three seconds is longer than the 2 s ring, so the write index wraps at least once.
    const int total = static_cast<int>(3.0 * cs.rate);  // past the ring's length
    for (int done = 0, block = 0; done < total; ++block) {
      // Block sizes cycle through the three entries, and the last block is trimmed to what
      // remains.
      const int n = std::min(cs.blocks[block % 3], total - done);
      const float ms = cs.ms[(block / 40) % 3];
      paired.setParameters(ms, cs.feedback, cs.spread, cs.mix, 0, false);
      juce::AudioBuffer<float> buffer(2, n);
      for (int ch = 0; ch < 2; ++ch) {
        a[ch].resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
          // Linear congruential step; its top 24 bits map to [-1, 1).
          seed = seed * 1664525u + 1013904223u;
          const float u = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
          // Input stops halfway, so the second half tests only the feedback tail.
          a[ch][static_cast<size_t>(i)] = done + i < total / 2 ? cs.amplitude * u : 0.0f;  // then the tail
          buffer.setSample(ch, i, a[ch][static_cast<size_t>(i)]);
        }
        b[ch] = a[ch];
      }
      paired.process(buffer);
      reference.process(b[0].data(), b[1].data(), n, ms, cs.feedback, cs.spread, cs.mix);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bitsOf(buffer.getSample(ch, i)), bitsOf(b[ch][static_cast<size_t>(i)]))
              << "case " << c << ", channel " << ch << ", sample " << done + i;
      done += n;
    }
  }
}

}  // namespace
