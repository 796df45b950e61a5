#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "dsplib/Pitch.h"
#include "dsplib/StateVariableFilter.h"
#include "speech/SpeechEngine.h"
#include "speech/WordBanks.h"

using osc::SpeechEngine;

// The lattice output is held to +-2 per synthesis tick and the band-limited
// hold adds at most half of the step before and after a tick: 6 at worst.
QUORVEX_STANDARD_ENGINE_TESTS(SpeechEngine, 6.0f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(SpeechEngine)

namespace {

using Rig = enginetest::Rig<SpeechEngine>;
using enginetest::Params;
using enginetest::RenderBlocks;

constexpr int32_t kNoteStart = osc::TriggerEdge | osc::TriggerGateHigh;

osc::EngineParameters Voice(float harmonics, float morph, int32_t trigger, float timbre = 0.5f,
                            float pitch = 48.0f) {
  auto p = Params(pitch, timbre, morph, harmonics);
  p.trigger_flags = trigger;
  p.accent_level = 0.8f;
  return p;
}

// Pulses per second: rises through half the peak, re-armed below zero.
double PulseRate(const std::vector<float>& x, double rate) {
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, v);
  bool armed = true;
  double first = -1.0, last = 0.0;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (armed && x[i] >= 0.5f * peak) {
      const double t = static_cast<double>(i - 1) +
                       (0.5 * peak - x[i - 1]) / static_cast<double>(x[i] - x[i - 1]);
      if (first < 0.0) first = t; else ++count;
      last = t;
      armed = false;
    } else if (!armed && x[i] < 0.0f) {
      armed = true;
    }
  }
  return count > 0 ? rate * count / (last - first) : 0.0;
}

}  // namespace

TEST(SpeechEngine, ArenaBlocksInOrder) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 14656u);
  const auto& bank = rig.engine.word_bank();
  const uint8_t* base = rig.arena.bytes;
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(bank.frames()), base);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(bank.word_boundaries()), base + 14336);
}

TEST(SpeechEngine, TooSmallArenaRendersSilence) {
  alignas(16) static uint8_t small[14000];
  dsplib::BufferAllocator allocator(small, sizeof(small));
  auto engine = std::make_unique<SpeechEngine>();
  engine->Init(&allocator);
  engine->Reset();
  float out[12], aux[12];
  bool flag = false;
  engine->Render(Voice(0.9f, 0.5f, kNoteStart), out, aux, 12, &flag);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], 0.0f);
}

TEST(SpeechEngine, BankQuantizerHysteresis) {
  // Harmonics sequences and the index each step leaves.
  struct Case { std::vector<float> harmonics; std::vector<int> index; };
  const Case cases[] = {
      {{0.34f, 0.443f, 0.446f, 0.544f, 0.547f, 0.645f, 0.648f, 0.746f, 0.749f, 0.847f, 0.85f},
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5}},
      {{1.0f, 0.83f, 0.827f, 0.73f, 0.726f, 0.628f, 0.625f, 0.527f, 0.524f, 0.426f, 0.423f},
       {5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0}},
      {{0.7f, 0.8f}, {3, 4}},
      {{1.0f, 0.8f}, {5, 4}},
      {{0.7f, 0.835f}, {3, 4}},
      {{1.0f, 0.835f}, {5, 5}},
      // Below the word-bank range the index stays where it was.
      {{0.9f, 0.2f, 0.0f, 0.335f}, {5, 5, 5, 0}},
  };
  for (const auto& c : cases) {
    Rig rig;
    for (size_t i = 0; i < c.harmonics.size(); ++i) {
      RenderBlocks(rig, Voice(c.harmonics[i], 0.5f, osc::TriggerGateHigh), 1);
      EXPECT_EQ(rig.engine.quantizer().index, c.index[i])
          << "step " << i << " harmonics " << c.harmonics[i];
    }
  }
}

TEST(SpeechEngine, EnvelopedOnlyOnAWordBankWithNotes) {
  struct Case { float harmonics; int32_t trigger; bool enveloped; int bank; };
  const Case cases[] = {
      {0.0f, kNoteStart, false, -1},
      {1.0f / 6.0f, kNoteStart, false, -1},
      {1.0f / 3.0f, kNoteStart, false, -1},
      {0.36f, kNoteStart, false, -1},  // index 0: the vowels again
      {0.5f, kNoteStart, true, 0},
      {0.9f, osc::TriggerGateHigh, true, 4},
      {0.9f, 0, true, 4},
      {0.9f, osc::TriggerFreeRunning, false, 4},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.engine.output_is_enveloped = !c.enveloped;
    RenderBlocks(rig, Voice(c.harmonics, 0.5f, c.trigger), 1);
    EXPECT_EQ(rig.enveloped_flag, c.enveloped) << c.harmonics << " " << c.trigger;
    EXPECT_EQ(rig.engine.word_bank().loaded_bank(), c.bank) << c.harmonics;
  }
}

TEST(SpeechEngine, WordGainIsTheAccentWhenEnveloped) {
  struct Case { int32_t trigger; float gain; };
  const Case cases[] = {{kNoteStart, 0.8f}, {osc::TriggerFreeRunning, 1.0f}};
  for (const auto& c : cases) {
    Rig rig;
    RenderBlocks(rig, Voice(0.7f, 0.2f, c.trigger), 1);
    EXPECT_NEAR(rig.engine.lpc().gain(), c.gain, 1e-6f) << c.trigger;
  }
}

TEST(SpeechEngine, NoteStartSaysTheAddressedWord) {
  // Bank 1 (index 2): morph 0.5 addresses word 5 of 11.
  Rig rig;
  RenderBlocks(rig, Voice(0.59f, 0.5f, kNoteStart), 1);
  const int32_t* boundary = rig.engine.word_bank().word_boundaries();
  EXPECT_EQ(rig.engine.word_bank().loaded_bank(), 1);
  EXPECT_EQ(rig.engine.lpc().playback_frame(), boundary[5] + 1);
  EXPECT_EQ(rig.engine.lpc().last_playback_frame(), boundary[6] - 1);
  // Held to its end, the word rests on its silent last frame.
  RenderBlocks(rig, Voice(0.59f, 0.5f, osc::TriggerGateHigh), 48000 * 3 / 12);
  EXPECT_EQ(rig.engine.lpc().playback_frame(), boundary[6] - 1);
  const auto r = RenderBlocks(rig, Voice(0.59f, 0.5f, osc::TriggerGateHigh), 100);
  EXPECT_LT(enginetest::Rms(r.out.data(), r.out.size()), 1e-4f);
}

TEST(SpeechEngine, HeldWordThenPhonemeRangeReturnsToBlending) {
  // The last word of the largest bank has frame indices far beyond the 16
  // phonemes; lowering harmonics to the vowels must not read them there.
  Rig rig;
  RenderBlocks(rig, Voice(1.0f, 1.0f, kNoteStart), 1);
  RenderBlocks(rig, Voice(1.0f, 1.0f, osc::TriggerGateHigh), 10);
  ASSERT_GT(rig.engine.lpc().playback_frame(), 16);
  for (float harmonics : {0.34f, 0.25f}) {
    const auto r = RenderBlocks(rig, Voice(harmonics, 1.0f, osc::TriggerGateHigh), 200);
    EXPECT_EQ(rig.engine.lpc().playback_frame(), -1) << harmonics;
    for (float v : r.out) ASSERT_TRUE(std::isfinite(v));
  }
  // Just past the table's end, where the sanitizer sees the read.
  RenderBlocks(rig, Voice(0.49f, 0.0f, kNoteStart), 1);
  for (int b = 0; b < 4000 && rig.engine.lpc().playback_frame() != 17; ++b)
    RenderBlocks(rig, Voice(0.49f, 0.0f, osc::TriggerGateHigh), 1);
  ASSERT_EQ(rig.engine.lpc().playback_frame(), 17);
  RenderBlocks(rig, Voice(0.3f, 0.0f, osc::TriggerGateHigh), 200);
  EXPECT_EQ(rig.engine.lpc().playback_frame(), -1);
  // The same after a switch away and back (Reset) while the word is held.
  RenderBlocks(rig, Voice(1.0f, 1.0f, kNoteStart), 1);
  rig.engine.Reset();
  RenderBlocks(rig, Voice(0.3f, 1.0f, osc::TriggerGateHigh), 200);
  EXPECT_EQ(rig.engine.lpc().playback_frame(), -1);
}

TEST(SpeechEngine, ResetDecodesTheBankAgain) {
  Rig rig;
  RenderBlocks(rig, Voice(0.9f, 0.3f, kNoteStart), 2);
  EXPECT_EQ(rig.engine.word_bank().loaded_bank(), 4);
  rig.engine.Reset();
  EXPECT_EQ(rig.engine.word_bank().loaded_bank(), -1);
  EXPECT_EQ(rig.engine.word_bank().num_frames(), 0);
  RenderBlocks(rig, Voice(0.9f, 0.3f, osc::TriggerGateHigh), 1);
  EXPECT_EQ(rig.engine.word_bank().loaded_bank(), 4);
  EXPECT_EQ(rig.engine.word_bank().num_frames(), osc::word_bank_contents[4].frames);
  EXPECT_EQ(rig.engine.lpc().playback_frame(), -1);
}

TEST(SpeechEngine, VowelsSingAtTheNoteAtEveryFormantShiftAndRate) {
  // Prosody 0: the pulse sounds at 0.997 x the note whatever the frames'
  // periods and the synthesis clock.
  const double note = 13.7866675 * std::pow(2.0, (57.0 - 9.0) / 12.0);  // 220.6 Hz
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (float timbre : {0.1f, 0.5f, 0.9f}) {
      Rig rig(rate);
      const auto p = Voice(1.0f / 3.0f, 0.4f, osc::TriggerGateHigh, timbre, 57.0f);
      RenderBlocks(rig, p, 200);
      const auto r = RenderBlocks(rig, p, static_cast<int>(rate / 12.0f / 2.0f));
      EXPECT_NEAR(PulseRate(r.aux, rate), 0.997 * note, 0.002 * note) << rate << " " << timbre;
    }
}

TEST(SpeechEngine, PeriodEightyPlaysAtTheNoteWithAnyProsody) {
  // Above 1/3 the voice's prosody depth applies: at 1 a vowel frame of
  // period 80 sounds at the note, at 0 every frame does.
  const double note = 13.7866675 * std::pow(2.0, (57.0 - 9.0) / 12.0);
  for (float prosody : {0.0f, 1.0f}) {
    Rig rig;
    rig.engine.setProsodyDepth(prosody);
    const auto p = Voice(0.36f, 0.0f, osc::TriggerGateHigh, 0.5f, 57.0f);
    RenderBlocks(rig, p, 200);
    const auto r = RenderBlocks(rig, p, 2000);
    EXPECT_NEAR(PulseRate(r.aux, 48000.0), 0.997 * note, 0.002 * note) << prosody;
  }
}

namespace {

// The three models of the vowel range, built and fed as the engine feeds them,
// each rendered on its own.
struct Models {
  struct alignas(16) Arena {
    uint8_t bytes[osc::kEngineArenaSize];
  };
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator{arena->bytes, sizeof(arena->bytes)};
  osc::NaiveSpeechSynth naive;
  osc::SAMSpeechSynth sam;
  osc::LPCSpeechSynthWordBank bank;
  osc::LPCSpeechSynthController lpc;

  explicit Models(float rate) {
    naive.Init();
    sam.Init();
    bank.Init(&allocator, osc::word_banks_, osc::kNumWordBanks);
    lpc.Init(&bank);
    naive.SetSampleRate(rate);
    sam.SetSampleRate(rate);
    lpc.SetSampleRate(rate);
    bank.Reset();
  }
};

struct ModelRenders {
  enginetest::Rendered formant, sam, lpc;
};

// Blocks of 12 samples with the gate held: the formant-filter model or the
// LPC vowels as `first`, and the SAM model, each advanced as the engine
// advances them in that range.
ModelRenders RenderModels(bool lpcRange, const osc::EngineParameters& p, int blocks) {
  return enginetest::OnFreshThread([&] {
    Models m(48000.0f);
    ModelRenders r;
    const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, 48000.0f);
    float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
    for (int b = 0; b < blocks; ++b) {
      auto& first = lpcRange ? r.lpc : r.formant;
      if (lpcRange)
        m.lpc.Render(false, false, -1, f0, 0.0f, 0.0f, p.morph, p.timbre, 1.0f, aux, out, osc::kEngineBlockSize);
      else
        m.naive.Render(false, f0, p.morph, p.timbre, out, aux, osc::kEngineBlockSize);
      first.out.insert(first.out.end(), out, out + osc::kEngineBlockSize);
      first.aux.insert(first.aux.end(), aux, aux + osc::kEngineBlockSize);
      m.sam.Render(false, f0, p.morph, p.timbre, aux, out, osc::kEngineBlockSize);
      r.sam.out.insert(r.sam.out.end(), out, out + osc::kEngineBlockSize);
      r.sam.aux.insert(r.sam.aux.end(), aux, aux + osc::kEngineBlockSize);
    }
    return r;
  });
}

float Difference(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> d(a.size());
  for (size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return enginetest::Rms(d.data(), d.size());
}

}  // namespace

// Harmonics 0 to 1/6 crossfades from the formant-filter model to the SAM
// model, 1/6 to 1/3 from the SAM model to the LPC vowels, with the weight
// w = s^2 (3 - 2s), s = p^2 (3 - 2p) of the position p within each part.
TEST(SpeechEngine, HarmonicsCrossfadeTheVowelModelsAlongASmoothCurve) {
  struct Case {
    float x;   // six times harmonics
    float w;   // weight of the SAM model
  };
  const Case cases[] = {{0.0f, 0.0f},  {0.25f, 0.0656128f}, {0.5f, 0.5f}, {0.75f, 0.9343872f},
                        {1.0f, 1.0f},  {1.25f, 0.9343872f}, {1.5f, 0.5f}, {1.75f, 0.0656128f},
                        {2.0f, 0.0f}};
  constexpr int kBlocks = 200;
  const auto formantRange = RenderModels(false, Voice(0.0f, 0.5f, osc::TriggerGateHigh), kBlocks);
  const auto lpcRange = RenderModels(true, Voice(0.0f, 0.5f, osc::TriggerGateHigh), kBlocks);
  // Three voices that differ, or the weights could not be told apart.
  ASSERT_GT(Difference(formantRange.formant.out, formantRange.sam.out), 0.01f);
  ASSERT_GT(Difference(lpcRange.lpc.out, lpcRange.sam.out), 0.01f);
  for (const auto& c : cases) {
    SCOPED_TRACE("harmonics " + std::to_string(c.x) + "/6");
    const auto p = Voice(c.x / 6.0f, 0.5f, osc::TriggerGateHigh);
    const auto engine = enginetest::OnFreshThread([&] {
      Rig rig;
      return RenderBlocks(rig, p, kBlocks);
    });
    const auto& models = c.x <= 1.0f ? formantRange : lpcRange;
    const auto& other = c.x <= 1.0f ? models.formant : models.lpc;
    for (size_t i = 0; i < engine.out.size(); ++i) {
      const float out = other.out[i] + (models.sam.out[i] - other.out[i]) * c.w;
      const float aux = other.aux[i] + (models.sam.aux[i] - other.aux[i]) * c.w;
      ASSERT_NEAR(engine.out[i], out, 1e-5f) << i;
      ASSERT_NEAR(engine.aux[i], aux, 1e-5f) << i;
    }
    // Where one model plays alone, it plays exactly.
    if (c.w == 0.0f) {
      EXPECT_EQ(engine.out, other.out);
      EXPECT_EQ(engine.aux, other.aux);
    }
  }
}

TEST(SpeechEngine, SampleRateSetsThePulseColoration) {
  for (float rate : {22050.0f, 48000.0f, 192000.0f}) {
    Rig rig(rate);
    const auto& f = rig.engine.naive().pulse_coloration_filter();
    const float g = dsplib::FastTanPiCoarse(800.0f / rate);
    EXPECT_FLOAT_EQ(f.g, g) << rate;
    EXPECT_FLOAT_EQ(f.r, 2.0f) << rate;
    EXPECT_FLOAT_EQ(f.h, 1.0f / (1.0f + 2.0f * g + g * g)) << rate;
  }
}

TEST(SpeechEngine, LongBlocksRenderInChunks) {
  const auto p = Voice(0.25f, 0.6f, 0);
  EXPECT_TRUE(enginetest::LongBlockRendersAsChunks<SpeechEngine>(p, 24));
}

TEST(SpeechEngine, EmptyBlockChangesNothing) {
  EXPECT_TRUE(enginetest::SizeZeroRenderChangesNothing<SpeechEngine>(Voice(0.7f, 0.4f, 0)));
}

TEST(SpeechEngine, ExtremeRatesStayFiniteAndBounded) {
  EXPECT_LE(enginetest::PeakAtExtremeRates<SpeechEngine>(), 6.0f);
}

TEST(SpeechEngine, SilenceAfterAWordNeverTurnsSubnormal) {
#if defined(__x86_64__)
  const unsigned csr = _mm_getcsr();
  for (bool flush : {false, true}) {
    _mm_setcsr(flush ? (csr | 0x8040u) : (csr & ~0x8040u));
#else
  for (bool flush : {false}) {
#endif
    Rig rig;
    RenderBlocks(rig, Voice(0.9f, 0.1f, kNoteStart), 1);
    const auto r = RenderBlocks(rig, Voice(0.9f, 0.1f, osc::TriggerGateHigh), 48000 * 20 / 12);
    for (size_t i = 0; i < r.out.size(); ++i) {
      ASSERT_NE(std::fpclassify(r.out[i]), FP_SUBNORMAL) << i << " flush " << flush;
      ASSERT_NE(std::fpclassify(r.aux[i]), FP_SUBNORMAL) << i << " flush " << flush;
    }
    for (int m = 0; m < 10; ++m) EXPECT_EQ(rig.engine.lpc().synth().s()[m], 0.0f) << m;
  }
#if defined(__x86_64__)
  _mm_setcsr(csr);
#endif
}
