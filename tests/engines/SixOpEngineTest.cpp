#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineHarness.h"
#include "SixOpTestBank.h"
#include "dsplib/Random.h"
#include "sixop/SixOpEngine.h"

namespace {

using osc::EngineParameters;
using osc::SixOpEngine;
using enginetest::Rig;

constexpr int32_t kEdge = osc::TriggerEdge | osc::TriggerGateHigh;
constexpr int32_t kHeld = osc::TriggerGateHigh;

EngineParameters Params(int32_t trigger, float pitch = 60.0f, float harmonics = 0.0f) {
  EngineParameters p;
  p.trigger_flags = trigger;
  p.pitch = pitch;
  p.harmonics = harmonics;
  p.timbre = 0.5f;
  p.morph = 0.5f;
  p.accent_level = 0.8f;
  return p;
}

// The voice's note-on on a six-operator slot: one size-0 free-running call.
void NoteOn(Rig<SixOpEngine>& rig, const EngineParameters& p) {
  EngineParameters start = p;
  start.trigger_flags = osc::TriggerFreeRunning;
  rig.Render(start, nullptr, nullptr, 0);
}

bool AllZero(const float* x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != 0.0f) return false;
  }
  return true;
}

TEST(SixOpEngine, PatchQuantizerHysteresis) {
  struct Case {
    float harmonics;
    int expected;
  };
  const float up = (10.5f + 0.005f + 0.5f) / 32.64f;
  const float down = (10.5f - 0.005f + 0.5f) / 32.64f;
  // Starting at index 10.
  const Case cases[] = {
      {up - 1e-4f, 10}, {up + 1e-4f, 11}, {down + 1e-4f, 11}, {down - 1e-4f, 10},
      {0.0f, 0}, {1.0f, 31}, {-3.0f, 0}, {7.5f, 31}, {1e30f, 31}, {-1e30f, 0},
  };
  SixOpEngine::PatchQuantizer q;
  q.index = 10;
  for (const auto& c : cases) {
    EXPECT_EQ(q.Process(c.harmonics), c.expected) << "harmonics " << c.harmonics;
  }
}

TEST(SixOpEngine, HarmonicsChoosesThePatch) {
  const auto bank = sixoptest::RichBank();
  Rig<SixOpEngine> rig(48000.0f, bank.data());
  float out[12], aux[12];
  const float cases[][2] = {{0.0f, 0}, {1.0f, 31}, {0.5f, 16}, {2.0f, 31}, {-1.0f, 0}};
  for (const auto& c : cases) {
    rig.Render(Params(kEdge, 60.0f, c[0]), out, aux);
    EXPECT_EQ(rig.engine.patch_index(), static_cast<int>(c[1])) << "harmonics " << c[0];
    EXPECT_EQ(rig.engine.voice(rig.engine.active_voice()).patch(),
              rig.engine.patch(static_cast<int>(c[1])));
  }
}

// Renders a held note and measures its frequency from the host's point of view.
double MeasureFrequency(float rate, float pitch) {
  const auto bank = sixoptest::SineBank();
  Rig<SixOpEngine> rig(rate, bank.data());
  const auto p = Params(kEdge, pitch);
  NoteOn(rig, p);
  float out[12], aux[12];
  std::vector<float> samples;
  const int blocks = static_cast<int>(rate / 12.0f);  // one second
  for (int b = 0; b < blocks; ++b) {
    rig.Render(Params(b == 0 ? kEdge : kHeld, pitch), out, aux);
    if (b > blocks / 4) samples.insert(samples.end(), out, out + 12);
  }
  return quorvextest::zeroCrossingFrequency(samples, rate);
}

TEST(SixOpEngine, Note69IsTheSameAtEveryRate) {
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    EXPECT_NEAR(MeasureFrequency(rate, 69.0f), 441.17, 0.05) << "rate " << rate;
  }
  EXPECT_NEAR(MeasureFrequency(48000.0f, 57.0f), 441.17 / 2.0, 0.05);
}

TEST(SixOpEngine, FirstTurnAfterAPatchLoadIsSilent) {
  const auto bank = sixoptest::SineBank();
  Rig<SixOpEngine> rig(48000.0f, bank.data());
  float out[12], aux[12];
  // Turn 1: voice 1 has no patch. Turn 2: voice 0 derives its settings.
  // Turn 3: voice 1 again. Turn 4: voice 0 sounds.
  for (int call = 0; call < 3; ++call) {
    rig.Render(Params(call == 0 ? kEdge : kHeld), out, aux);
    EXPECT_TRUE(AllZero(out, 12)) << "call " << call;
    EXPECT_TRUE(AllZero(aux, 12)) << "call " << call;
  }
  rig.Render(Params(kHeld), out, aux);
  EXPECT_GT(enginetest::Rms(out, 12), 0.01f);

  // The same bank again: the records keep their addresses but count as new.
  rig.engine.LoadUserData(bank.data());
  EXPECT_EQ(rig.engine.voice(0).patch(), nullptr);
  EXPECT_EQ(rig.engine.voice(1).patch(), nullptr);
  rig.Render(Params(kEdge), out, aux);  // voice 1 takes the patch and derives at once
  EXPECT_FALSE(rig.engine.voice(1).patch_changed());
  rig.Render(Params(kHeld), out, aux);  // voice 0 has none: only the (empty) carry
  EXPECT_TRUE(AllZero(out, 12));
  rig.Render(Params(kHeld), out, aux);  // voice 1 sounds
  EXPECT_GT(enginetest::Rms(out, 12), 0.01f);
}

TEST(SixOpEngine, NoteOnCallOfSizeZero) {
  const auto bank = sixoptest::RichBank();
  Rig<SixOpEngine> rig(48000.0f, bank.data());
  float out[12], aux[12];
  for (int b = 0; b < 10; ++b) rig.Render(Params(b == 0 ? kEdge : kHeld), out, aux);
  const int turn = rig.engine.render_turn();
  // Nothing written, nothing divided by the size, the turn passes on.
  float sentinel[4] = {42.0f, 42.0f, 42.0f, 42.0f};
  NoteOn(rig, Params(kEdge, 64.0f, 0.3f));
  rig.Render(Params(osc::TriggerFreeRunning), sentinel, sentinel + 2, 0);
  rig.Render(Params(kEdge), sentinel, sentinel + 2, 0);
  rig.Render(Params(0), sentinel, sentinel + 2, 0);
  for (float s : sentinel) EXPECT_EQ(s, 42.0f);
  EXPECT_EQ(rig.engine.render_turn(), turn);  // four flips
  for (int v = 0; v < 2; ++v) {
    for (int i = 0; i < 6; ++i) {
      EXPECT_TRUE(std::isfinite(rig.engine.voice(v).op(i).amplitude)) << v << "/" << i;
    }
  }
  // A size-0 call between two regular calls makes the same voice render both.
  rig.Render(Params(kHeld), out, aux);
  const int before = rig.engine.render_turn();
  NoteOn(rig, Params(kHeld));
  rig.Render(Params(kHeld), out, aux);
  EXPECT_EQ(rig.engine.render_turn(), before);
  for (int b = 0; b < 50; ++b) {
    rig.Render(Params(kHeld), out, aux);
    for (float x : out) ASSERT_TRUE(std::isfinite(x));
  }
}

TEST(SixOpEngine, RetriggerMovesTheNoteToTheOtherVoice) {
  const auto bank = sixoptest::SineBank();
  Rig<SixOpEngine> rig(48000.0f, bank.data());
  float out[12], aux[12];
  NoteOn(rig, Params(kEdge));
  for (int b = 0; b < 20; ++b) rig.Render(Params(b == 0 ? kEdge : kHeld), out, aux);
  const int first = rig.engine.active_voice();
  rig.Render(Params(kEdge, 67.0f), out, aux);
  const int second = rig.engine.active_voice();
  EXPECT_NE(first, second);
  for (int b = 0; b < 4; ++b) rig.Render(Params(kHeld, 67.0f), out, aux);
  EXPECT_FALSE(rig.engine.voice(first).parameters().gate);
  EXPECT_TRUE(rig.engine.voice(second).parameters().gate);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(rig.engine.voice(first).operator_envelope(i).stage(), 3) << i;
    EXPECT_EQ(rig.engine.voice(second).operator_envelope(i).stage() == 3, false) << i;
  }
}

TEST(SixOpEngine, FreeRunningScrubsTheEnvelopes) {
  // The carrier of the sine patch has no offsets: its level is the envelope.
  // Morph 0 is the start of segment 0 (a rise from silence, held at the 6.7
  // floor); morph 1 is 1.5 s in, still inside the gate: the sustain level.
  const auto bank = sixoptest::SineBank();
  const float cases[][2] = {{0.0f, 6.7f}, {1.0f, 15.0f}};
  for (const auto& c : cases) {
    Rig<SixOpEngine> rig(48000.0f, bank.data());
    float out[12], aux[12];
    auto p = Params(osc::TriggerFreeRunning, 60.0f, 0.4f);
    p.morph = c[0];
    for (int b = 0; b < 6; ++b) rig.Render(p, out, aux);
    EXPECT_TRUE(rig.engine.voice(0).parameters().scrub);
    EXPECT_FLOAT_EQ(rig.engine.voice(0).level(5), c[1]) << "morph " << c[0];
  }
}

struct BankCase {
  const char* name;
  std::vector<uint8_t> bank;
};

std::vector<BankCase> GarbledBanks() {
  return {{"all 0xFF", sixoptest::FilledBank(0xFF)},
          {"all 0x00", sixoptest::FilledBank(0x00)},
          {"all 0x7F", sixoptest::FilledBank(0x7F)},
          {"random 1", sixoptest::RandomBank(1)},
          {"random 2", sixoptest::RandomBank(2024)},
          {"rich", sixoptest::RichBank()}};
}

TEST(SixOpEngine, GarbledBanksPlayFinite) {
  for (const auto& c : GarbledBanks()) {
    const auto r = enginetest::Sweep<SixOpEngine>(12, c.bank.data());
    EXPECT_TRUE(r.finite) << c.name << ": " << r.worst;
    EXPECT_LE(r.peak, 1.0f) << c.name;
  }
}

// Every patch of a bank through the voice's own sequence: note-on call of
// size 0, then held blocks; finite and within the saturation.
TEST(SixOpEngine, GarbledBanksEveryPatchThroughNoteOns) {
  for (const auto& c : GarbledBanks()) {
    for (float rate : {22050.0f, 48000.0f, 192000.0f}) {
      Rig<SixOpEngine> rig(rate, c.bank.data());
      float out[12], aux[12];
      bool finite = true;
      float peak = 0.0f;
      for (int k = 0; k < 32; ++k) {
        const float h = (static_cast<float>(k) + 0.5f) / 32.64f;
        const float pitch = -119.0f + 239.0f * static_cast<float>(k) / 31.0f;
        NoteOn(rig, Params(kEdge, pitch, h));
        for (int b = 0; b < 30; ++b) {
          auto p = Params(b == 0 ? kEdge : (b < 20 ? kHeld : 0), pitch, h);
          p.timbre = static_cast<float>(b % 3) * 0.5f;
          p.morph = static_cast<float>(k % 3) * 0.5f;
          rig.Render(p, out, aux);
          for (float x : out) {
            finite = finite && std::isfinite(x);
            peak = std::fmax(peak, std::fabs(x));
          }
        }
      }
      EXPECT_TRUE(finite) << c.name << " at " << rate;
      EXPECT_LE(peak, 1.0f) << c.name << " at " << rate;
    }
  }
}

TEST(SixOpEngine, LongAndEmptyRequestsStayInsideTheBuffers) {
  const auto bank = sixoptest::RichBank();
  Rig<SixOpEngine> rig(48000.0f, bank.data());
  std::vector<float> out(100, 0.0f), aux(100, 0.0f);
  for (size_t size : {size_t{0}, size_t{1}, size_t{16}, size_t{17}, size_t{100}, size_t{0}}) {
    rig.Render(Params(kEdge, 60.0f, 0.3f), out.data(), aux.data(), size);
    for (size_t i = 0; i < size; ++i) ASSERT_TRUE(std::isfinite(out[i])) << size;
  }
}

TEST(SixOpEngine, ThreeSlotsInitialiseTheSameObject) {
  // The voice initialises the object once per slot, each time from the start
  // of the arena that another engine may have scribbled over in between.
  auto arena = std::make_unique<enginetest::Arena>();
  dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
  auto engine = std::make_unique<SixOpEngine>();
  for (int slot = 0; slot < 3; ++slot) {
    std::memset(arena->bytes, 0xA5 + slot, sizeof(arena->bytes));
    allocator.Reset();
    engine->Init(&allocator);
    EXPECT_EQ(allocator.used(), 5568u);
  }
  std::memset(arena->bytes, 0xFF, sizeof(arena->bytes));
  const auto bank = sixoptest::RichBank();
  engine->LoadUserData(bank.data());
  engine->SetSampleRate(44100.0f);
  float out[12], aux[12];
  bool flag = true;
  engine->Render(Params(osc::TriggerFreeRunning), out, aux, 0, &flag);
  for (int b = 0; b < 100; ++b) {
    engine->Render(Params(b == 0 ? kEdge : kHeld), out, aux, 12, &flag);
    for (float x : out) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) <= 1.0f) << b;
    if (b < 1) {
      EXPECT_TRUE(AllZero(out, 12)) << "stale carry from another engine";
    }
  }
  EXPECT_TRUE(flag);  // the engine leaves the enveloped flag alone
}

// The standard engine checks, played from a hand-made bank passed as user data.
TEST(SixOpEngineStandardWithBank, EveryArenaRequestIsGranted) {
  const auto bank = sixoptest::RichBank();
  auto rig = std::make_unique<Rig<SixOpEngine>>(48000.0f, bank.data());
  EXPECT_EQ(rig->arena_refused, 0u);
}

TEST(SixOpEngineStandardWithBank, SweepStaysFiniteAndBounded) {
  const auto bank = sixoptest::RichBank();
  const auto r = enginetest::Sweep<SixOpEngine>(40, bank.data());
  EXPECT_TRUE(r.finite) << r.worst;
  EXPECT_LE(r.peak, 1.0f);
  EXPECT_GT(r.peak, 0.1f);
}

std::vector<float> RenderBankScenario(const std::vector<uint8_t>& bank, int predraws = 0) {
  std::vector<float> samples;
  std::thread worker([&] {
    for (int i = 0; i < predraws; ++i) dsplib::DrawWord();
    Rig<SixOpEngine> rig(48000.0f, bank.data());
    float out[12], aux[12];
    for (int b = 0; b < 600; ++b) {
      const float t = static_cast<float>(b);
      auto p = Params(b % 100 == 0 ? kEdge : (b % 100 < 60 ? kHeld : 0),
                      48.0f + 24.0f * std::sin(t * 0.01f),
                      0.5f + 0.5f * std::sin(t * 0.007f));
      p.timbre = 0.5f + 0.5f * std::sin(t * 0.013f);
      p.morph = 0.5f + 0.5f * std::sin(t * 0.017f);
      if (b % 100 == 0) NoteOn(rig, p);
      if (b % 250 == 125) p.trigger_flags = osc::TriggerFreeRunning;
      rig.Render(p, out, aux);
      samples.insert(samples.end(), out, out + 12);
      samples.insert(samples.end(), aux, aux + 12);
    }
  });
  worker.join();
  return samples;
}

// Every patch's LFO a sample-and-hold that bends the pitch: the sound
// depends on the random generator.
TEST(SixOpEngineStandardWithBank, DeterministicInFreshThread) {
  const auto bank = sixoptest::MakeBank([](int k) {
    auto p = sixoptest::RichPatch(k);
    p.modulations.waveform = 5;
    p.modulations.rate = 90;
    p.modulations.delay = 0;
    p.modulations.pitch_mod_depth = 99;
    p.modulations.pitch_mod_sensitivity = 7;
    return p;
  });
  const auto a = RenderBankScenario(bank);
  const auto shifted = RenderBankScenario(bank, 1);
  ASSERT_NE(0, std::memcmp(a.data(), shifted.data(), a.size() * sizeof(float)))
      << "the scenario does not depend on the random generator";
  const auto b = RenderBankScenario(bank);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));
  EXPECT_GT(enginetest::Rms(a.data(), a.size()), 0.01f);
}

}  // namespace

// With no data the engine plays its built-in initial voice.
using SixOpEngine = osc::SixOpEngine;
QUORVEX_STANDARD_ENGINE_TESTS(SixOpEngine, 1.0f)

TEST(SixOpEngine, RenderedTogetherEachEngineGetsWhatItGetsAlone) {
  // Every algorithm (chains closed by feedback of one, two and three
  // operators), a patch and a pitch of its own per engine, patch changes,
  // retriggers and free-running turns; block sizes that fit one turn and one
  // that does not (rendered alone inside the call).
  const auto bank = sixoptest::RichBank();
  // Patch k is wired by algorithm k: chains of three (3), two (5), one
  // operator (31, 0, 16), and with other patches beside them.
  constexpr int kPatches[] = {3, 5, 31, 0, 16, 13, 3, 6};
  for (int count : {1, 2, 3, 4, 5, 6, 7, 8, SixOpEngine::kMaxTogether + 3}) {
    for (size_t size : {size_t{12}, size_t{5}, size_t{1}, size_t{20}}) {
      std::vector<std::unique_ptr<Rig<SixOpEngine>>> alone, together;
      for (int e = 0; e < count; ++e) {
        alone.push_back(std::make_unique<Rig<SixOpEngine>>(48000.0f, bank.data()));
        together.push_back(std::make_unique<Rig<SixOpEngine>>(48000.0f, bank.data()));
      }
      std::vector<EngineParameters> p(static_cast<size_t>(count));
      std::vector<const EngineParameters*> pointers(static_cast<size_t>(count));
      std::vector<SixOpEngine*> engines(static_cast<size_t>(count));
      std::vector<std::vector<float>> out(static_cast<size_t>(count), std::vector<float>(size)),
          aux = out;
      std::vector<float*> outs(static_cast<size_t>(count)), auxs(static_cast<size_t>(count));
      std::vector<float> expected_out(size), expected_aux(size);
      for (int block = 0; block < 160; ++block) {
        for (int e = 0; e < count; ++e) {
          const auto k = static_cast<size_t>(e);
          const int patch = (kPatches[e % 8] + 8 * (block / 80)) % 32;
          const int phase = (block + 11 * e) % 40;
          const int32_t trigger = e % 5 == 4 && block % 60 < 20 ? osc::TriggerFreeRunning
                                  : phase == 0                   ? kEdge
                                  : phase < 30                   ? kHeld
                                                                 : 0;
          p[k] = Params(trigger, 36.0f + 5.0f * static_cast<float>(e) + 0.1f * static_cast<float>(block),
                        (static_cast<float>(patch) + 0.5f) / 32.64f);
          p[k].timbre = static_cast<float>((block + e) % 9) / 8.0f;
          p[k].morph = static_cast<float>((block / 7 + 2 * e) % 5) / 4.0f;
          pointers[k] = &p[k];
          engines[k] = &together[k]->engine;
          outs[k] = out[k].data();
          auxs[k] = aux[k].data();
        }
        // The engines draw from one shared generator: the same draws in the
        // same order for both.
        const uint32_t rng = dsplib::Random::rng_state_;
        SixOpEngine::RenderTogether(engines.data(), pointers.data(), outs.data(), auxs.data(),
                                    count, size);
        const uint32_t rng_after = dsplib::Random::rng_state_;
        dsplib::Random::rng_state_ = rng;
        for (int e = 0; e < count; ++e) {
          const auto k = static_cast<size_t>(e);
          alone[k]->Render(p[k], expected_out.data(), expected_aux.data(), size);
          for (size_t i = 0; i < size; ++i) {
            ASSERT_EQ(out[k][i], expected_out[i])
                << count << " engines, size " << size << ", engine " << e << " block " << block;
            ASSERT_EQ(aux[k][i], expected_aux[i])
                << count << " engines, size " << size << ", engine " << e << " block " << block;
          }
        }
        ASSERT_EQ(dsplib::Random::rng_state_, rng_after);
      }
      // The sound is there: some engine is not silent.
      float peak = 0.0f;
      for (const auto& o : out)
        for (float v : o) peak = std::max(peak, std::fabs(v));
      EXPECT_GT(peak, 0.01f) << count << " engines, size " << size;
    }
  }
}
