#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/PlateReverb.h"

namespace {

uint32_t bitsOf(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

enum class Input { Noise, Loud, Extremes, Denormals };
enum class Wiring { Stereo, LeftOnly, RightOnly, OneBuffer };

struct Case {
  float rate;
  std::vector<int> blocks;  // block sizes, repeated until the run is done
  Input input;
  Wiring wiring;
  bool controlsMove;
};

// The next input sample: a deterministic generator, the same for both runs.
float nextInput(Input kind, uint32_t& seed, int n) {
  seed = seed * 1664525u + 1013904223u;
  const float u = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
  switch (kind) {
    case Input::Noise: return 0.5f * u;
    case Input::Loud: return 40.0f * u;  // well past the memory's full scale
    case Input::Denormals: return u * 1.0e-39f;
    case Input::Extremes: {
      const float specials[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                3.0e38f, -3.0e38f, -0.0f};
      return n % 9973 == 50 ? specials[(n / 9973) % 5] : 0.9f * u;
    }
  }
  return 0.0f;
}

// process() works on four samples at once; processSampleBySample() is the
// arithmetic it stands for. Both must give the same bits, in the output and
// in the delay memory, over runs long enough to wrap the memory a few times
// (groups that straddle its end go word by word).
TEST(PlateReverbGroups, FourAtOnceGivesTheBitsOfSampleBySample) {
  const Case cases[] = {
      {48000.0f, {12}, Input::Noise, Wiring::Stereo, false},
      {48000.0f, {1}, Input::Noise, Wiring::Stereo, true},
      {44100.0f, {3, 17, 4, 480}, Input::Noise, Wiring::Stereo, true},
      {22050.0f, {7, 12, 1, 5}, Input::Loud, Wiring::Stereo, true},
      {96000.0f, {4093}, Input::Noise, Wiring::LeftOnly, false},
      {192000.0f, {12, 13}, Input::Noise, Wiring::RightOnly, true},
      {192000.0f, {256, 9}, Input::Extremes, Wiring::Stereo, false},
      {48000.0f, {12}, Input::Extremes, Wiring::OneBuffer, true},
      {44100.0f, {31, 2}, Input::Denormals, Wiring::Stereo, true},
  };
  constexpr int kSamples = 3 * PlateReverb::kMemoryWords + 1234;
  for (size_t c = 0; c < std::size(cases); ++c) {
    const Case& cs = cases[c];
    std::vector<uint16_t> memoryA(PlateReverb::kMemoryWords), memoryB(PlateReverb::kMemoryWords);
    PlateReverb grouped, oneByOne;
    grouped.init(memoryA.data());
    oneByOne.init(memoryB.data());
    std::vector<float> a[2], b[2];
    uint32_t seed = 12345u + static_cast<uint32_t>(c);
    for (int done = 0, block = 0; done < kSamples; ++block) {
      const int n = std::min(cs.blocks[static_cast<size_t>(block) % cs.blocks.size()], kSamples - done);
      if (block == 0 || cs.controlsMove) {
        const float t = cs.controlsMove ? 0.5f + 0.5f * std::sin(0.37f * static_cast<float>(block)) : 0.8f;
        for (auto* r : {&grouped, &oneByOne}) {
          r->setReverbTime(0.9f * t);
          r->setDamping(0.05f + 0.95f * (1.0f - t));
          r->setDiffusion(0.2f + 0.75f * t);
          r->set_mix(t);
          if (block == 0) r->prepare(cs.rate);
        }
      }
      for (int ch = 0; ch < 2; ++ch) {
        a[ch].resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) a[ch][static_cast<size_t>(i)] = nextInput(cs.input, seed, done + i);
        b[ch] = a[ch];
      }
      float* la = a[0].data();
      float* ra = a[1].data();
      float* lb = b[0].data();
      float* rb = b[1].data();
      if (cs.wiring == Wiring::LeftOnly) ra = rb = nullptr;
      if (cs.wiring == Wiring::RightOnly) la = lb = nullptr;
      if (cs.wiring == Wiring::OneBuffer) ra = la, rb = lb;
      grouped.process(la, ra, n);
      oneByOne.processSampleBySample(lb, rb, n);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bitsOf(a[ch][static_cast<size_t>(i)]), bitsOf(b[ch][static_cast<size_t>(i)]))
              << "case " << c << ", channel " << ch << ", sample " << done + i;
      done += n;
    }
    ASSERT_EQ(memoryA, memoryB) << "case " << c;
  }
}

}  // namespace
