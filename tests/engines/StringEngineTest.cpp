#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FreshThreadChecks.h"
#include "ResonatorTables.h"
#include "StringEngine.h"
#include "StringVoice.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"

using osc::StringEngine;
using osc::StringVoice;

// Each string's loop input is clamped to +-20; the DC blocker can at most
// double a step of it and the critically damped loop filter adds little
// overshoot, so three strings stay well inside 3 x 40.
QUORVEX_STANDARD_ENGINE_TESTS(StringEngine, 120.0f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(StringEngine)
QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(StringEngine, 120.0f)

namespace {

using Rig = enginetest::Rig<StringEngine>;
using enginetest::kNoteOn;
using enginetest::Params;
using enginetest::RenderBlocks;
using enginetest::WithTrigger;

// One pluck, then `blocks` blocks with the gate held.
enginetest::Rendered Pluck(Rig& rig, const osc::EngineParameters& p, int blocks) {
  auto r = RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
  const auto rest = RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), blocks - 1);
  r.out.insert(r.out.end(), rest.out.begin(), rest.out.end());
  r.aux.insert(r.aux.end(), rest.aux.begin(), rest.aux.end());
  return r;
}

// Fundamental from the first autocorrelation peak within 95 % of the
// highest one, refined by a parabola.
double AutocorrelationPitch(const std::vector<float>& x, double rate) {
  const size_t n = x.size() / 2;
  const int min_lag = static_cast<int>(rate / 5000.0);
  const int max_lag = static_cast<int>(rate / 30.0);
  std::vector<double> c(static_cast<size_t>(max_lag) + 2, 0.0);
  double best = 0.0;
  for (int lag = min_lag; lag <= max_lag + 1; ++lag) {
    double s = 0.0, e1 = 0.0, e2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
      s += static_cast<double>(x[i]) * x[i + static_cast<size_t>(lag)];
      e1 += static_cast<double>(x[i]) * x[i];
      e2 += static_cast<double>(x[i + static_cast<size_t>(lag)]) * x[i + static_cast<size_t>(lag)];
    }
    c[static_cast<size_t>(lag)] = s / std::sqrt(e1 * e2 + 1e-30);
    best = std::max(best, c[static_cast<size_t>(lag)]);
  }
  for (int lag = min_lag + 1; lag <= max_lag; ++lag) {
    const double a = c[static_cast<size_t>(lag) - 1], b = c[static_cast<size_t>(lag)],
                 d = c[static_cast<size_t>(lag) + 1];
    if (b >= 0.95 * best && b >= a && b >= d)
      return rate / (lag + (a - d) / (2.0 * (a - 2.0 * b + d)));
  }
  return 0.0;
}

// Every string's loop length and lines, in string order.
void AppendStringStates(const StringEngine& engine, std::vector<float>& samples) {
  for (int v = 0; v < StringEngine::kNumVoices; ++v) {
    const StringVoice& string = engine.voice(v);
    samples.push_back(string.delay());
    samples.insert(samples.end(), string.string_line(),
                   string.string_line() + StringVoice::kStringLength);
    samples.insert(samples.end(), string.dispersion_line(),
                   string.dispersion_line() + StringVoice::kDispersionLength);
  }
}

}  // namespace

TEST(StringEngine, LoopFilterShiftTable) {
  // 1 - atan(2^(-i/12)) / pi; a padding entry repeats the last one.
  EXPECT_EQ(osc::lut_svf_shift[0], 0.75f);
  EXPECT_FLOAT_EQ(osc::lut_svf_shift[12], 0.852416396f);
  EXPECT_FLOAT_EQ(osc::lut_svf_shift[256], 0.999999881f);
  EXPECT_EQ(osc::lut_svf_shift[257], osc::lut_svf_shift[256]);
}

TEST(StringEngine, ArenaHoldsExcitationThreeStringsAndHistoryIn15520Bytes) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 15520u);
  const uint8_t* base = rig.arena.bytes;
  const auto offset = [&](const float* p) { return reinterpret_cast<const uint8_t*>(p) - base; };
  EXPECT_EQ(offset(rig.engine.excitation_buffer()), 0);
  for (int v = 0; v < StringEngine::kNumVoices; ++v) {
    EXPECT_EQ(offset(rig.engine.voice(v).string_line()), 96 + 5120 * v) << v;
    EXPECT_EQ(offset(rig.engine.voice(v).dispersion_line()), 96 + 5120 * v + 4096) << v;
  }
  EXPECT_EQ(offset(rig.engine.frequency_history()), 15520 - 64);

  // One byte short: the history no longer fits and the engine stays silent.
  enginetest::Arena arena{};
  dsplib::BufferAllocator small(arena.bytes, 15519);
  StringEngine engine;
  engine.Init(&small);
  EXPECT_EQ(engine.frequency_history(), nullptr);
  float out[12], aux[12];
  bool flag = false;
  engine.Render(WithTrigger(Params(60.0f, 0.5f, 0.5f, 0.5f), kNoteOn), out, aux, 12, &flag);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i] + aux[i], 0.0f);
}

TEST(StringEngine, NotesTakeTheStringsInTurn) {
  Rig rig;
  EXPECT_EQ(rig.engine.active_voice(), 2);
  const auto p = Params(60.0f, 0.5f, 0.5f, 0.5f);
  for (int expected : {0, 1, 2, 0}) {
    RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
    EXPECT_EQ(rig.engine.active_voice(), expected);
    RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), 20);
  }
}

TEST(StringEngine, RingingStringKeepsThePitchOf14BlocksBefore) {
  // 20 blocks at pitch 60, five gliding to 72, then a new note: string 0
  // rings on at the pitch of 14 calls before, string 1 takes the new one.
  Rig rig;
  RenderBlocks(rig, WithTrigger(Params(60.0f, 0.5f, 0.5f, 0.5f), kNoteOn), 1);
  RenderBlocks(rig, WithTrigger(Params(60.0f, 0.5f, 0.5f, 0.5f), osc::TriggerGateHigh), 19);
  for (int b = 1; b <= 5; ++b)
    RenderBlocks(rig,
                 WithTrigger(Params(60.0f + 2.4f * static_cast<float>(b), 0.5f, 0.5f, 0.5f),
                             osc::TriggerGateHigh),
                 1);
  RenderBlocks(rig, WithTrigger(Params(72.0f, 0.5f, 0.5f, 0.5f), kNoteOn), 1);
  EXPECT_EQ(rig.engine.voice_frequency(0), dsplib::NoteToCyclesPerSample(60.0f, 48000.0f));
  EXPECT_EQ(rig.engine.voice_frequency(1), dsplib::NoteToCyclesPerSample(72.0f, 48000.0f));
}

TEST(StringEngine, QuickSecondNoteAfterResetLeavesTheFirstStringRinging) {
  // Right after a reset the history is empty. The first string keeps its own
  // pitch and goes on ringing; a frequency of 0 would stop its loop and hold
  // its last sample as a constant offset.
  Rig rig;
  const auto p = Params(48.0f, 0.5f, 0.8f, 0.25f);
  RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
  RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), 5);
  RenderBlocks(rig, WithTrigger(Params(55.0f, 0.5f, 0.8f, 0.25f), kNoteOn), 1);
  EXPECT_EQ(rig.engine.voice_frequency(0), dsplib::NoteToCyclesPerSample(48.0f, 48000.0f));
  EXPECT_EQ(rig.engine.voice_frequency(2), 0.01f);

  // Only string 0 keeps its line moving once string 1 has been damped away
  // by a long silence: its samples change from block to block.
  const auto r = RenderBlocks(rig, WithTrigger(Params(55.0f, 0.5f, 0.8f, 0.25f), 0), 400);
  float low = r.out[r.out.size() - 480], high = low;
  for (size_t i = r.out.size() - 480; i < r.out.size(); ++i) {
    low = std::min(low, r.out[i]);
    high = std::max(high, r.out[i]);
  }
  EXPECT_GT(high - low, 1e-3f);
}

TEST(StringVoice, GroupedDrawsAreTheSerialDraws) {
  struct Case {
    uint32_t state;
    size_t size;
  };
  const Case cases[] = {{33u, 0},           {33u, 1},  {0u, 3},           {0xFFFFFFFFu, 4},
                        {0x80000000u, 5},   {7u, 11},  {0x3C6EF35Fu, 12}, {123456789u, 23},
                        {0xDEADBEEFu, 24}};
  const uint32_t saved = dsplib::Random::rng_state_;
  for (const Case& c : cases) {
    std::vector<float> serial(c.size), grouped(c.size + 1, -1.0f);
    dsplib::Random::rng_state_ = c.state;
    for (float& x : serial) x = dsplib::DrawUnitFloat();
    const uint32_t serial_end = dsplib::Random::rng_state_;
    dsplib::Random::rng_state_ = c.state;
    osc::StringVoice::DrawUnitFloats(grouped.data(), c.size);
    EXPECT_EQ(dsplib::Random::rng_state_, serial_end) << c.state << " " << c.size;
    if (c.size > 0) {  // an empty vector's data() may be null, which memcmp must not get
      EXPECT_EQ(std::memcmp(serial.data(), grouped.data(), c.size * sizeof(float)), 0)
          << c.state << " " << c.size;
    }
    EXPECT_EQ(grouped[c.size], -1.0f) << "wrote past the end";
  }
  dsplib::Random::rng_state_ = saved;
}

TEST(StringVoice, BurstLastsOnePeriodAcrossCalls) {
  // f0 = 0.01: 100 samples of noise, spread over 9 calls of 12.
  enginetest::Arena arena{};
  dsplib::BufferAllocator allocator(arena.bytes, sizeof(arena.bytes));
  StringVoice voice;
  voice.Init(&allocator, 48000.0f);
  float excitation[24], out[12] = {}, aux[12] = {};
  voice.Render(false, true, 0.8f, 0.01f, 0.25f, 0.25f, 0.5f, excitation, out, aux, 0);
  EXPECT_EQ(voice.burst_remaining(), 100u);  // size 0 sets the burst up
  EXPECT_EQ(voice.string_line()[0], 0.0f);
  const uint64_t expected[] = {88, 76, 64, 52, 40, 28, 16, 4, 0, 0};
  for (uint64_t remaining : expected) {
    voice.Render(false, false, 0.8f, 0.01f, 0.25f, 0.25f, 0.5f, excitation, out, aux, 12);
    EXPECT_EQ(voice.burst_remaining(), remaining);
  }
}

TEST(StringEngine, SizeZeroSetsUpTheNoteWithoutRendering) {
  Rig a, b;
  const auto p = Params(60.0f, 0.4f, 0.6f, 0.7f);
  a.Render(WithTrigger(p, kNoteOn), nullptr, nullptr, 0);
  EXPECT_EQ(a.engine.active_voice(), 0);
  EXPECT_GT(a.engine.voice(0).burst_remaining(), 0u);
  for (int v = 0; v < 3; ++v)
    for (int i = 0; i < StringVoice::kStringLength; ++i)
      ASSERT_EQ(a.engine.voice(v).string_line()[i], 0.0f);
  // The note then plays as if it had started in the next block.
  const auto ra = RenderBlocks(a, WithTrigger(p, osc::TriggerGateHigh), 40);
  const auto rb = RenderBlocks(b, WithTrigger(p, kNoteOn), 1);
  EXPECT_GT(enginetest::Rms(ra.out.data(), ra.out.size()), 0.01f);
  EXPECT_GT(enginetest::Rms(rb.aux.data(), rb.aux.size()), 0.0f);
}

TEST(StringEngine, PluckedPitchIsTheNoteAtEveryRate) {
  // A plain string (structure 0.25), lightly damped; within 10 cents of the
  // note while the loop runs at the output rate.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (float pitch : {48.0f, 69.0f, 96.0f}) {
      const auto r = enginetest::OnFreshThread([rate, pitch] {
        Rig rig(rate);
        const auto p = Params(pitch, 0.3f, 0.9f, 0.25f);
        Pluck(rig, p, static_cast<int>(rate / 120.0f));
        return RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh),
                            static_cast<int>(rate / 24.0f));
      });
      const double expected = 13.7866675 * std::pow(2.0, (pitch - 9.0) / 12.0);
      const double cents = 1200.0 * std::log2(AutocorrelationPitch(r.out, rate) / expected);
      EXPECT_LT(std::fabs(cents), 10.0) << "rate " << rate << " pitch " << pitch;
    }
}

TEST(StringEngine, StructureNearAQuarterIsOnePlainString) {
  // Between 0.24 and 0.26 neither dispersion nor the curved bridge acts.
  std::vector<float> reference;
  for (float structure : {0.241f, 0.25f, 0.259f}) {
    const auto r = enginetest::RenderWithFlushToZero<StringEngine>(
        false, 48000.0f,
        enginetest::PluckAndRing<StringEngine>(Params(50.0f, 0.6f, 0.7f, structure), 200));
    if (reference.empty()) reference = r;
    EXPECT_EQ(r, reference) << structure;
  }
}

TEST(StringEngine, DampingSetsTheDecayAndFullDampingSustains) {
  struct Case {
    float morph;
    float min_db_per_s;
    float max_db_per_s;
  };
  // Morph 0 still gets the accent's boost (damping 0.2): a short pluck.
  const Case cases[] = {{0.0f, -80.0f, -20.0f}, {0.5f, -20.0f, -3.0f}, {1.0f, -1.0f, 1.0f}};
  for (const auto& c : cases) {
    const auto r = enginetest::OnFreshThread([&c] {
      Rig rig;
      return Pluck(rig, Params(48.0f, 0.5f, c.morph, 0.25f), 3 * 4000);
    });
    const float first = enginetest::Rms(r.out.data() + 48000, 48000);
    const float third = enginetest::Rms(r.out.data() + 2 * 48000, 48000);
    const float db_per_s = 20.0f * std::log10(third / first);
    EXPECT_GT(db_per_s, c.min_db_per_s) << c.morph;
    EXPECT_LT(db_per_s, c.max_db_per_s) << c.morph;
  }
}

TEST(StringEngine, BowingSustainsWhileFreeRunning) {
  // Dust keeps the string sounding: the level wanders with the impulses but
  // does not decay.
  const auto r = enginetest::OnFreshThread([] {
    Rig rig;
    return RenderBlocks(rig, WithTrigger(Params(55.0f, 0.6f, 0.4f, 0.5f), osc::TriggerFreeRunning),
                        4 * 4000);
  });
  const float first = enginetest::Rms(r.out.data() + 12000, 36000);
  const float last = enginetest::Rms(r.out.data() + 144000, 48000);
  EXPECT_GT(first, 0.05f);
  EXPECT_GT(last / first, 0.5f);
  EXPECT_LT(last / first, 2.0f);
}

TEST(StringEngine, TailsFallToExactSilenceAlikeWithAndWithoutFlushToZero) {
  // Damped plucks of every structure ring out within 20 s. Quiet state is
  // set to 0 before it can turn subnormal, so flush-to-zero changes nothing.
  for (float structure : {0.0f, 0.25f, 0.6f, 1.0f}) {
    const auto scenario =
        enginetest::PluckAndRing<StringEngine>(Params(48.0f, 0.5f, 0.0f, structure), 20 * 4000);
    const auto plain = enginetest::RenderWithFlushToZero<StringEngine>(false, 48000.0f, scenario);
    const auto flushed = enginetest::RenderWithFlushToZero<StringEngine>(true, 48000.0f, scenario);
    EXPECT_EQ(enginetest::CountSubnormals(plain), 0u) << structure;
    EXPECT_LT(enginetest::SoundingLength(plain), plain.size() * 3 / 4) << structure;
    EXPECT_EQ(0, std::memcmp(plain.data(), flushed.data(), plain.size() * sizeof(float)))
        << structure;
  }
}

TEST(StringEngine, ResetClearsTheSharedArena) {
  Rig rig;
  Pluck(rig, Params(60.0f, 0.5f, 0.6f, 0.8f), 50);
  std::memset(rig.arena.bytes, 0xFF, sizeof(rig.arena.bytes));  // NaN pattern
  rig.engine.Reset();
  for (int v = 0; v < 3; ++v) {
    for (int i = 0; i < StringVoice::kStringLength; ++i)
      ASSERT_EQ(rig.engine.voice(v).string_line()[i], 0.0f);
    for (int i = 0; i < StringVoice::kDispersionLength; ++i)
      ASSERT_EQ(rig.engine.voice(v).dispersion_line()[i], 0.0f);
  }
  const auto r = Pluck(rig, Params(60.0f, 0.5f, 0.6f, 0.8f), 50);
  for (size_t i = 0; i < r.out.size(); ++i)
    ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i])) << i;
}

TEST(StringEngine, LongBlockRendersAsChunks) {
  // The engine renders at most 24 samples at a time; a longer call is split.
  EXPECT_TRUE(enginetest::LongBlockRendersAsChunks<StringEngine>(
      WithTrigger(Params(60.0f, 0.7f, 0.3f, 0.8f), osc::TriggerFreeRunning), 24));
}

// Strings that are silent through and through only advance their positions
// instead of running their loops; the sound and every string's state must be
// the bits of rendering them all, for each kind of loop, from the first pluck
// to a string falling silent and being plucked again.
TEST(StringEngine, SkippingSilentStringsKeepsEveryBit) {
  struct Case {
    float pitch, morph, harmonics;
    int32_t held;    // the trigger flags between note starts
    bool rings_out;  // the first two strings fall silent before the third note
  };
  const Case cases[] = {
      {60.0f, 0.0f, 0.5f, osc::TriggerGateHigh, true},     // dispersion
      {43.0f, 0.0f, 0.1f, osc::TriggerGateHigh, true},     // curved bridge
      {50.0f, 0.0f, 0.25f, osc::TriggerGateHigh, true},    // plain string
      {70.0f, 0.0f, 0.97f, osc::TriggerGateHigh, true},    // jittering dispersion
      {-10.0f, 0.2f, 0.5f, osc::TriggerGateHigh, false},   // slow string clock
      {55.0f, 0.3f, 0.6f, osc::TriggerFreeRunning, false},
  };
  for (const Case& c : cases) {
    // Blocks in which each string was found silent: the skipping must
    // really happen, and both renders must find the same blocks.
    int idle_blocks[2][StringEngine::kNumVoices] = {};
    const auto render = [&c, &idle_blocks](bool skip) {
      return enginetest::RenderWithFlushToZero<StringEngine>(
          false, 48000.0f, [&c, skip, &idle_blocks](Rig& rig, std::vector<float>& samples) {
            rig.engine.set_skip_idle_strings(skip);
            float out[24], aux[24];
            // A note, a second one a little later, a long silence, a third.
            const int starts[] = {0, 40, 40000};
            for (int b = 0; b < 40400; ++b) {
              const bool start = b == starts[0] || b == starts[1] || b == starts[2];
              const size_t size = b % 3 == 0 ? 24 : 7;
              auto p = Params(c.pitch + static_cast<float>(b % 5), 0.6f, c.morph, c.harmonics);
              p.trigger_flags = start ? (c.held | osc::TriggerEdge) : (b < 30000 ? c.held : 0);
              rig.Render(p, out, aux, size);
              for (int v = 0; v < StringEngine::kNumVoices; ++v)
                idle_blocks[skip][v] += rig.engine.voice(v).idle() ? 1 : 0;
              if (b < 2000 || b >= 39900) {
                samples.insert(samples.end(), out, out + size);
                samples.insert(samples.end(), aux, aux + size);
              }
            }
            AppendStringStates(rig.engine, samples);
          });
    };
    const auto all = render(false);
    const auto skipping = render(true);
    ASSERT_EQ(all.size(), skipping.size());
    EXPECT_EQ(0, std::memcmp(all.data(), skipping.data(), all.size() * sizeof(float)))
        << "pitch " << c.pitch << " structure " << c.harmonics;
    for (int v = 0; v < StringEngine::kNumVoices; ++v) {
      EXPECT_EQ(idle_blocks[0][v], idle_blocks[1][v]) << "pitch " << c.pitch << " string " << v;
      if (c.rings_out && v < 2) {
        EXPECT_GT(idle_blocks[1][v], 5000) << "pitch " << c.pitch;
      }
    }
  }
}

// The shortcuts (a clock of 1 without its phase, no excitation filter once it
// can only give +0, a loop length without a noise of amount 0, the silent
// strings' advance in locals) must give the bits of the general path: the
// sound and every string's state, at every rate, for blocks of 1 sample to
// the longest, at the control extremes, with notes starting and ringing out.
TEST(StringEngine, ShortcutsKeepEveryBit) {
  struct Case {
    float rate;
    size_t block;
    float pitch, morph, harmonics;
    int32_t held;  // the trigger flags while a note is held
    bool moving;   // the controls change every block
  };
  const Case cases[] = {
      {48000.0f, 12, 60.0f, 0.0f, 0.5f, osc::TriggerGateHigh, false},    // steady dispersion
      {48000.0f, 1, 48.0f, 0.4f, 0.5f, osc::TriggerGateHigh, true},
      {22050.0f, 7, 72.0f, 0.0f, 0.97f, osc::TriggerGateHigh, false},    // jittering dispersion
      {192000.0f, 24, 43.0f, 0.0f, 0.1f, osc::TriggerGateHigh, false},   // curved bridge
      {96000.0f, 23, 50.0f, 1.0f, 0.25f, osc::TriggerGateHigh, true},    // plain, full damping
      {44100.0f, 13, -10.0f, 0.2f, 0.5f, osc::TriggerGateHigh, false},   // slow string clock
      {48000.0f, 5, 55.0f, 0.3f, 0.6f, osc::TriggerFreeRunning, true},   // bowing
      {192000.0f, 17, 120.0f, 0.0f, 1.0f, osc::TriggerGateHigh, true},   // highest note, stiffest
      {22050.0f, 24, -119.0f, 1.0f, 0.0f, osc::TriggerFreeRunning, true},
  };
  for (const Case& c : cases) {
    int quiet_blocks = 0;
    const auto render = [&c, &quiet_blocks](bool shortcuts) {
      return enginetest::RenderWithFlushToZero<StringEngine>(
          false, c.rate, [&c, shortcuts, &quiet_blocks](Rig& rig, std::vector<float>& samples) {
            rig.engine.set_shortcuts(shortcuts);
            // Without shortcuts the silent strings run their loops too.
            rig.engine.set_skip_idle_strings(shortcuts);
            float out[24], aux[24];
            const int blocks = static_cast<int>(c.rate * 0.4f) / static_cast<int>(c.block);
            const int starts[] = {0, blocks / 8, blocks * 3 / 4};
            for (int b = 0; b < blocks; ++b) {
              const bool start = b == starts[0] || b == starts[1] || b == starts[2];
              const float drift = c.moving ? static_cast<float>(b % 5) : 0.0f;
              auto p = Params(c.pitch + drift, 0.6f, c.morph,
                              c.moving ? std::min(c.harmonics + 0.01f * drift, 1.0f) : c.harmonics);
              p.trigger_flags = start ? (c.held | osc::TriggerEdge)
                                      : (b < blocks * 7 / 8 ? c.held : 0);
              rig.Render(p, out, aux, c.block);
              samples.insert(samples.end(), out, out + c.block);
              samples.insert(samples.end(), aux, aux + c.block);
              for (int v = 0; v < StringEngine::kNumVoices; ++v)
                quiet_blocks += shortcuts && rig.engine.voice(v).quiet_excitation() ? 1 : 0;
            }
            AppendStringStates(rig.engine, samples);
          });
    };
    const auto general = render(false);
    const auto shortcut = render(true);
    ASSERT_EQ(general.size(), shortcut.size());
    EXPECT_EQ(0, std::memcmp(general.data(), shortcut.data(), general.size() * sizeof(float)))
        << "rate " << c.rate << " block " << c.block << " pitch " << c.pitch << " structure "
        << c.harmonics;
    // The plucks' excitation dies away: the shortcut must really be taken.
    if (c.held == osc::TriggerGateHigh) {
      EXPECT_GT(quiet_blocks, 0) << "rate " << c.rate << " pitch " << c.pitch;
    }
  }
}
