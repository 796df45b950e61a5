#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DrumReference.h"
#include "EngineHarness.h"
#include "drums/BassDrumEngine.h"
#include "drums/HiHatEngine.h"
#include "drums/SnareDrumEngine.h"
#include "dsplib/Random.h"
#include "dsplib/ScopedFlushDenormals.h"

// The drum engines render faster than their first plain form (state held in
// registers, silent stretches skipped, independent work side by side); every
// sample and the shared noise generator must still come out bit for bit the
// same.

namespace {

using enginetest::Arena;

// How the controls move from block to block.
enum class Motion { kRandom, kSweep, kExtremes, kHeld };

struct Scenario {
  const char* name;
  float rate;
  size_t block;  // samples per call
  Motion motion;
  int strike_every;  // blocks between strikes; 0: one strike at the start
  bool free_running;
  bool flush_to_zero;
  float seconds;
};

// Free-running blocks, struck ones, gate off and long silent tails, at
// block sizes of 1, odd lengths and longer than the hi-hat's pass.
const Scenario kScenarios[] = {
    {"random controls, 12", 48000.0f, 12, Motion::kRandom, 37, false, true, 1.0f},
    {"random controls, 1", 48000.0f, 1, Motion::kRandom, 401, false, false, 0.3f},
    {"random controls, 7", 44100.0f, 7, Motion::kRandom, 53, false, true, 0.5f},
    {"random controls, 25", 96000.0f, 25, Motion::kRandom, 19, false, false, 0.5f},
    {"random controls, 64", 22050.0f, 64, Motion::kRandom, 11, false, true, 0.5f},
    {"sweep, 13", 48000.0f, 13, Motion::kSweep, 300, false, true, 1.5f},
    {"extremes, 12", 48000.0f, 12, Motion::kExtremes, 29, false, true, 0.5f},
    {"extremes, 5", 192000.0f, 5, Motion::kExtremes, 97, false, false, 0.2f},
    {"free running, 12", 48000.0f, 12, Motion::kRandom, 0, true, true, 0.5f},
    {"free running, 3", 44100.0f, 3, Motion::kSweep, 0, true, false, 0.3f},
    {"long tail, 12", 48000.0f, 12, Motion::kSweep, 0, false, true, 8.0f},
    {"long tail without flushing, 12", 44100.0f, 12, Motion::kSweep, 0, false, false, 8.0f},
    {"long tail, 24", 48000.0f, 24, Motion::kExtremes, 0, false, true, 6.0f},
    {"held controls, 12", 48000.0f, 12, Motion::kHeld, 61, false, true, 1.5f},
    {"held controls, 1", 22050.0f, 1, Motion::kHeld, 700, false, false, 0.4f},
    {"held controls free running, 9", 192000.0f, 9, Motion::kHeld, 0, true, true, 0.3f},
};

struct ControlSource {
  uint32_t state = 12345u;
  float Unit() {
    state = state * 22695477u + 1u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
  }
};

osc::EngineParameters ControlsFor(const Scenario& s, int b, int blocks, ControlSource& source) {
  osc::EngineParameters p;
  const float x = static_cast<float>(b) / static_cast<float>(blocks);
  switch (s.motion) {
    case Motion::kRandom:
      p.pitch = -20.0f + 150.0f * source.Unit();
      p.timbre = source.Unit();
      p.morph = source.Unit();
      p.harmonics = source.Unit();
      p.accent_level = source.Unit();
      break;
    case Motion::kSweep:
      p.pitch = 24.0f + 72.0f * x;
      p.timbre = x;
      p.morph = 1.0f - x;
      p.harmonics = 0.5f + 0.5f * std::sin(6.2831853f * 3.0f * x);
      p.accent_level = 0.8f;
      break;
    case Motion::kHeld: {
      // Each control held for stretches of its own, then one step on, so
      // that kept coefficients meet changes one control at a time; a signed
      // zero follows a zero.
      const float values[] = {0.0f, -0.0f, 0.5f, 1.0f, 0.3f, 0.3f, 0.75f};
      const float pitches[] = {60.0f, 60.0f, 72.5f, -119.0f, 120.0f, 30.0f};
      p.pitch = pitches[(b / 23) % 6];
      p.timbre = values[(b / 17) % 7];
      p.morph = values[(b / 29) % 7];
      p.harmonics = values[(b / 31) % 7];
      p.accent_level = values[(b / 13) % 7];
      break;
    }
    case Motion::kExtremes: {
      // Held for a while so that each corner rings; beyond 0..1 too.
      const uint32_t corner = static_cast<uint32_t>(b / 40) * 2654435761u;
      const float values[] = {0.0f, 1.0f, -0.5f, 1.5f, 0.25f};
      p.pitch = (corner >> 3) % 3 == 0 ? -119.0f : ((corner >> 5) % 2 == 0 ? 120.0f : 60.0f);
      p.timbre = values[(corner >> 7) % 5];
      p.morph = values[(corner >> 11) % 5];
      p.harmonics = values[(corner >> 13) % 5];
      p.accent_level = values[(corner >> 17) % 5];
      break;
    }
  }
  const bool strike = s.strike_every == 0 ? b == 0 : b % s.strike_every == 0;
  if (s.free_running) {
    p.trigger_flags = osc::TriggerFreeRunning;
  } else if (strike) {
    p.trigger_flags = osc::TriggerEdge | osc::TriggerGateHigh;
  } else {
    p.trigger_flags = (b % 97) < 60 ? osc::TriggerGateHigh : 0;
  }
  return p;
}

struct Take {
  std::vector<float> out, aux;
  uint32_t generator_after = 0;
};

template <typename E>
Take Play(const Scenario& s) {
  dsplib::ScopedFlushDenormals ftz(s.flush_to_zero);
  auto arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator{arena->bytes, sizeof(arena->bytes)};
  auto engine = std::make_unique<E>();
  engine->Init(&allocator);
  engine->LoadUserData(nullptr);
  engine->SetSampleRate(s.rate);
  engine->Reset();
  dsplib::Random::rng_state_ = 33u;
  ControlSource source;
  const int blocks = static_cast<int>(s.seconds * s.rate / static_cast<float>(s.block));
  std::vector<float> out(s.block), aux(s.block);
  Take take;
  for (int b = 0; b < blocks; ++b) {
    const osc::EngineParameters p = ControlsFor(s, b, blocks, source);
    bool enveloped = true;
    engine->Render(p, out.data(), aux.data(), s.block, &enveloped);
    take.out.insert(take.out.end(), out.begin(), out.end());
    take.aux.insert(take.aux.end(), aux.begin(), aux.end());
  }
  take.generator_after = dsplib::Random::rng_state_;
  return take;
}

// The first sample whose bits differ, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  return -1;
}

template <typename Fast, typename Plain>
void ExpectSameBits() {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    const Take plain = Play<Plain>(s);
    const Take fast = Play<Fast>(s);
    const long out_at = FirstDifference(fast.out, plain.out);
    const long aux_at = FirstDifference(fast.aux, plain.aux);
    EXPECT_EQ(out_at, -1) << "main output differs from sample " << out_at << ": "
                          << fast.out[static_cast<size_t>(std::max(out_at, 0L))] << " vs "
                          << plain.out[static_cast<size_t>(std::max(out_at, 0L))];
    EXPECT_EQ(aux_at, -1) << "aux output differs from sample " << aux_at << ": "
                          << fast.aux[static_cast<size_t>(std::max(aux_at, 0L))] << " vs "
                          << plain.aux[static_cast<size_t>(std::max(aux_at, 0L))];
    EXPECT_EQ(fast.generator_after, plain.generator_after);
  }
}

// The scenarios must reach the paths they are meant for: sound, a tail
// that ends in exact zeros, and both outputs apart.
template <typename Plain>
void ExpectScenariosReachSilenceAndSound() {
  const Take tail = Play<Plain>(kScenarios[10]);
  size_t zeros = 0;
  float peak = 0.0f;
  for (size_t i = 0; i < tail.out.size(); ++i) {
    if (tail.out[i] == 0.0f && tail.aux[i] == 0.0f) ++zeros;
    peak = std::max(peak, std::fabs(tail.out[i]) + std::fabs(tail.aux[i]));
  }
  // At least a second of both outputs at exact zero.
  EXPECT_GT(zeros, static_cast<size_t>(kScenarios[10].rate));
  EXPECT_GT(peak, 0.01f);
}

}  // namespace

TEST(DrumBitExact, BassDrumMatchesThePlainRender) {
  ExpectSameBits<osc::BassDrumEngine, drumref::BassDrumEngine>();
}

TEST(DrumBitExact, SnareDrumMatchesThePlainRender) {
  ExpectSameBits<osc::SnareDrumEngine, drumref::SnareDrumEngine>();
}

TEST(DrumBitExact, HiHatMatchesThePlainRender) {
  ExpectSameBits<osc::HiHatEngine, drumref::HiHatEngine>();
}

TEST(DrumBitExact, TheLongTailsEndInSilence) {
  ExpectScenariosReachSilenceAndSound<drumref::BassDrumEngine>();
  ExpectScenariosReachSilenceAndSound<drumref::SnareDrumEngine>();
  ExpectScenariosReachSilenceAndSound<drumref::HiHatEngine>();
}
