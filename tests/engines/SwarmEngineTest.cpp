/*
 * Tests SwarmEngine and its SwarmVoice grains: arena use and the empty-arena fallback, the state
 * after Reset, the static Density and SizeRatio maps, grain timing under free running, bursts and
 * triggers, pitch, sine normalisation and output bounds. Several tests build eight scalar
 * SwarmVoice objects of rank (v − 3)/3 and feed them the same per-voice inputs the engine derives.
 * Around each engine render they save and restore the shared dsplib::Random state, so both sides
 * draw the same numbers. They then require identical output, and sometimes identical voice fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FreshThreadChecks.h"
#include "SwarmEngine.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"

using osc::SwarmEngine;
using osc::SwarmVoice;
using namespace enginetest;

// Eight saws of gain at most 1/8 each; the sines are quieter.
QUORVEX_STANDARD_ENGINE_TESTS(SwarmEngine, 1.05f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(SwarmEngine)

namespace {

// Renders one voice alone for the given number of blocks.
void RenderVoice(SwarmVoice& v, float f0, float density, bool burst, bool start, float spread,
                 float size_ratio, int blocks = 1) {
  // The 12-sample output buffers are thrown away; callers look only at the voice's state. The
  // start flag reaches the first block alone.
  float saw[12] = {}, sine[12] = {};
  for (int b = 0; b < blocks; ++b)
    v.Render(f0, density, burst, start && b == 0, spread, size_ratio, saw, sine, 12);
}

}  // namespace

TEST(SwarmEngine, VoicesTakeExactly512BytesAtTheStartOfTheArena) {
  Rig<SwarmEngine> rig;
  // 512 bytes over eight voices is 64 bytes per voice.
  EXPECT_EQ(rig.allocator.used(), 512u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.voices()), rig.arena.bytes);

  // With less room the engine gets no voices and renders silence.
  alignas(16) uint8_t small[511];
  dsplib::BufferAllocator allocator(small, sizeof(small));
  SwarmEngine engine;
  engine.Init(&allocator);
  engine.Reset();
  EXPECT_EQ(engine.voices(), nullptr);
  float out[12], aux[12];
  bool flag = false;
  engine.Render(Params(60, 0.5f, 0.5f, 0.5f), out, aux, 12, &flag);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i] + aux[i], 0.0f);
}

TEST(SwarmEngine, ResetRestoresEveryVoice) {
  Rig<SwarmEngine> rig;
  // 300 free-running blocks scatter the voices' state before Reset is checked.
  RenderBlocks(rig, WithTrigger(Params(60, 0.8f, 0.2f, 0.9f), osc::TriggerFreeRunning), 300);
  rig.engine.Reset();
  // Voice i has rank (i − 3)/3, from −1 to 4/3.
  const float ranks[] = {-1.0f, -2.0f / 3, -1.0f / 3, 0.0f, 1.0f / 3, 2.0f / 3, 1.0f, 4.0f / 3};
  for (int i = 0; i < SwarmEngine::kNumVoices; ++i) {
    const SwarmVoice& v = rig.engine.voices()[i];
    EXPECT_FLOAT_EQ(v.rank(), ranks[i]) << i;
    EXPECT_EQ(v.phase(), 1.0f) << i;
    EXPECT_EQ(v.rate_multiplier(), 0.0f) << i;
    EXPECT_EQ(v.amplitude(), 0.5f) << i;
    EXPECT_EQ(v.from(), 0.0f) << i;
    EXPECT_EQ(v.saw_frequency(), 0.01f) << i;
    EXPECT_EQ(v.sine_magnitude_squared(), 1.0f) << i;
  }
}

TEST(SwarmEngine, DensityAndSizeRatio) {
  struct DensityCase { float timbre, rate; size_t size; double expected; };
  // Density is NoteHz(120 × timbre) / rate scaled by 0.025 per sample of block, so doubling the
  // block from 12 to 24 doubles it.
  const DensityCase densities[] = {
      // About 0.0525 per block (210 grains a second) at timbre 1.
      {1.0f, 48000, 12, NoteHz(120) / 48000 * 0.3},
      {0.0f, 48000, 12, NoteHz(0) / 48000 * 0.3},
      {0.5f, 96000, 12, NoteHz(60) / 96000 * 0.3},
      {1.0f, 48000, 24, NoteHz(120) / 48000 * 0.6},
  };
  for (const auto& c : densities)
    EXPECT_NEAR(SwarmEngine::Density(c.timbre, c.size, c.rate), c.expected, 1e-5 * c.expected)
        << c.timbre << " " << c.rate;
  // Absolute checks fix the scale: about 0.0525 at timbre 1 and 0.00005 at timbre 0, at 48 kHz
  // with 12-sample blocks.
  EXPECT_NEAR(SwarmEngine::Density(1.0f, 12, 48000), 0.0525, 0.0005);
  EXPECT_NEAR(SwarmEngine::Density(0.0f, 12, 48000), 0.00005, 0.000002);

  struct SizeCase { float morph; float ratio; };
  // SizeRatio falls geometrically from 32 at morph 0 to 0.25 at morph 1, as 32 × 128^(−morph), so
  // morph 0.5 gives 32/√128 = 2√2; morph −1 and 2 land on the ends.
  const SizeCase sizes[] = {{1.0f, 0.25f}, {0.0f, 32.0f}, {0.5f, 2.0f * std::sqrt(2.0f)},
                            {-1.0f, 32.0f}, {2.0f, 0.25f}};
  for (const auto& c : sizes)
    EXPECT_NEAR(SwarmEngine::SizeRatio(c.morph), c.ratio, 1e-4f * c.ratio) << c.morph;

  // Each voice gets 0.97 times the previous one's ratio.
  Rig<SwarmEngine> rig;
  RenderBlocks(rig, Params(60, 0.5f, 0.3f, 0.5f), 1);
  // Exact equality requires the engine to build each voice's ratio by the same repeated float
  // multiply by 0.97, starting from SizeRatio(0.3).
  float ratio = SwarmEngine::SizeRatio(0.3f);
  for (int i = 0; i < SwarmEngine::kNumVoices; ++i, ratio *= 0.97f)
    EXPECT_EQ(rig.engine.voices()[i].size_ratio(), ratio) << i;
}

TEST(SwarmEngine, FreeRunningGrainsPickARateBetweenHalfAndTwiceTheDensity) {
  Rig<SwarmEngine> rig;
  float lowest = 100.0f, highest = 0.0f;
  float out[12], aux[12];
  // At top density, 4000 free-running blocks give enough grain starts for the observed multipliers
  // to approach both bounds.
  for (int b = 0; b < 4000; ++b) {
    rig.Render(WithTrigger(Params(60, 1.0f, 0.5f, 0.5f), osc::TriggerFreeRunning), out, aux);
    for (int i = 0; i < SwarmEngine::kNumVoices; ++i) {
      lowest = std::min(lowest, rig.engine.voices()[i].rate_multiplier());
      highest = std::max(highest, rig.engine.voices()[i].rate_multiplier());
    }
  }
  EXPECT_GE(lowest, 0.5f);
  EXPECT_LE(highest, 2.0f);
  // Besides staying inside [0.5, 2], the extremes must come within 0.1 of each bound, showing the
  // whole range is drawn.
  EXPECT_LT(lowest, 0.6f);
  EXPECT_GT(highest, 1.9f);
}

TEST(SwarmEngine, WithoutATriggerBurstModeHoldsTheGrainAtPhaseZero) {
  // Both no flags and a gate held high without an edge must leave burst mode waiting.
  for (int32_t flags : {0, int32_t{osc::TriggerGateHigh}}) {
    Rig<SwarmEngine> rig;
    RenderBlocks(rig, WithTrigger(Params(60, 1.0f, 0.0f, 0.5f), flags), 200);
    for (int i = 0; i < SwarmEngine::kNumVoices; ++i) {
      EXPECT_EQ(rig.engine.voices()[i].phase(), 0.0f) << i;
      EXPECT_EQ(rig.engine.voices()[i].rate_multiplier(), 0.0f) << i;
    }
    // Morph 0: every ratio is above 25, so the window at phase 0 is shut.
    const auto r = RenderBlocks(rig, WithTrigger(Params(60, 1.0f, 0.0f, 0.5f), flags), 10);
    EXPECT_LT(Rms(r.out.data(), r.out.size()), 1e-6f);
    EXPECT_LT(Rms(r.aux.data(), r.aux.size()), 1e-6f);
  }
}

TEST(SwarmVoice, AtPhaseZeroTheWindowFollowsTheSizeRatio) {
  // Silent from ratio 2, half level at 1, full level below 1.
  struct Case { float ratio, amplitude; };
  const Case cases[] = {{32.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 0.5f}, {0.99f, 1.0f}, {0.25f, 1.0f}};
  for (const auto& c : cases) {
    // Rank 1; burst mode without a start holds the grain at phase 0 for all 600 blocks.
    SwarmVoice v(1.0f);
    RenderVoice(v, 0.01f, 0.05f, true, false, 0.5f, c.ratio, 600);
    EXPECT_EQ(v.phase(), 0.0f) << c.ratio;
    EXPECT_NEAR(v.amplitude(), c.amplitude, 1e-6f) << c.ratio;
  }
}

TEST(SwarmVoice, PitchOffsetAtPhaseZeroIsPlusOneForLongGrains) {
  // Spread 1, rank 1: offset +1 is +48 semitones (0.25 x 1.01 on top).
  SwarmVoice v(1.0f);
  RenderVoice(v, 0.001f, 0.05f, true, false, 1.0f, 0.5f, 2);
  EXPECT_NEAR(v.saw_frequency(), 0.001f * 16.0f * 1.2525f, 1e-6f);
}

TEST(SwarmVoice, ATriggerRestartsTheGrainMidwayAndTheBurstSlowsDown) {
  SwarmVoice v(0.0f);
  // Ten untriggered blocks hold the grain at phase 0; the next one carries the start flag.
  RenderVoice(v, 0.01f, 0.0525f, true, false, 0.0f, 4.0f, 10);
  RenderVoice(v, 0.01f, 0.0525f, true, true, 0.0f, 4.0f, 1);
  EXPECT_EQ(v.phase(), 0.5f);
  // With size ratio 4, the start sets the multiplier between 0.8 × 16 and 16.
  EXPECT_GE(v.rate_multiplier(), 16.0f * 0.8f);
  EXPECT_LE(v.rate_multiplier(), 16.0f);
  float previous = v.rate_multiplier();
  int grains = 0;
  // Runs until the multiplier drops below 0.05 or 20,000 blocks pass. The multiplier must never
  // rise, and each drop counts as one more grain.
  for (int b = 0; b < 20000 && v.rate_multiplier() > 0.05f; ++b) {
    RenderVoice(v, 0.01f, 0.0525f, true, false, 0.0f, 4.0f, 1);
    EXPECT_LE(v.rate_multiplier(), previous);
    if (v.rate_multiplier() < previous) ++grains;
    previous = v.rate_multiplier();
  }
  EXPECT_GT(grains, 30);
  EXPECT_LT(v.rate_multiplier(), 0.05f) << "the burst dies away";
}

TEST(SwarmEngine, HarmonicsZeroPutsEveryVoiceOnTheNote) {
  for (float morph : {0.0f, 1.0f}) {
    Rig<SwarmEngine> rig;
    RenderBlocks(rig, WithTrigger(Params(50, 0.7f, morph, 0.0f), osc::TriggerFreeRunning), 30);
    // Harmonics 0 makes the spread 0³ = 0, so every saw must sit within 2e-5 of the note's
    // frequency, relative.
    const float f0 = static_cast<float>(NoteHz(50) / 48000.0);
    for (int i = 0; i < SwarmEngine::kNumVoices; ++i)
      EXPECT_NEAR(rig.engine.voices()[i].saw_frequency(), f0, 2e-5f * f0) << i;
  }
}

TEST(SwarmEngine, VeryHighVoicesKeepTheSawAtAQuarterAndSilenceTheSine) {
  // Pitch 120 at 22.05 kHz is 0.38 cycles per sample.
  Rig<SwarmEngine> rig(22050.0f);
  // Pitch 120 here is above a quarter cycle per sample, so the saw is held at 0.25 and the sine is
  // silenced. The aux output carries the sines, so it must be exactly zero while out stays loud.
  const auto p = WithTrigger(Params(120, 0.5f, 1.0f, 0.0f), osc::TriggerFreeRunning);
  RenderBlocks(rig, p, 1);
  const auto r = RenderBlocks(rig, p, 50);
  for (int i = 0; i < SwarmEngine::kNumVoices; ++i) {
    EXPECT_FLOAT_EQ(rig.engine.voices()[i].saw_frequency(), 0.25f) << i;
    EXPECT_EQ(rig.engine.voices()[i].sine_amplitude(), 0.0f) << i;
  }
  for (float v : r.aux) ASSERT_EQ(v, 0.0f);
  EXPECT_GT(Rms(r.out.data(), r.out.size()), 0.1f);
}

TEST(SwarmEngine, QuadratureSineStaysNormalised) {
  // A fast sine drifts most; its squared magnitude is pulled back into
  // [0.5, 2] before each block.
  for (float pitch : {20.0f, 100.0f, 115.0f}) {
    Rig<SwarmEngine> rig;
    const auto p = WithTrigger(Params(pitch, 0.5f, 1.0f, 1.0f), osc::TriggerFreeRunning);
    float peak = 0.0f;
    // 20,000 blocks give the quadrature recurrence time to drift; its squared magnitude must stay
    // under 8 and aux under 1 throughout.
    for (int b = 0; b < 20000; ++b) {
      const auto r = RenderBlocks(rig, p, 1);
      for (float v : r.aux) peak = std::max(peak, std::fabs(v));
      for (int i = 0; i < SwarmEngine::kNumVoices; ++i)
        ASSERT_LT(rig.engine.voices()[i].sine_magnitude_squared(), 8.0f) << pitch;
    }
    EXPECT_LT(peak, 1.0f) << pitch;
  }
}

TEST(SwarmEngine, RendersAsEightVoicesOneAfterAnother) {
  // The engine runs its voices' oscillators side by side; the result must be
  // that of each voice rendering its whole block in turn.
  for (size_t size : {size_t{12}, size_t{1}, size_t{7}, size_t{17}, size_t{40}}) {
    auto rig = std::make_unique<Rig<SwarmEngine>>();
    std::vector<SwarmVoice> voices;
    for (int v = 0; v < SwarmEngine::kNumVoices; ++v)
      voices.emplace_back(static_cast<float>(v - 3) / 3.0f);
    std::vector<float> out(size), aux(size), ref_out(size), ref_aux(size);
    for (int b = 0; b < 2000; ++b) {
      const float x = static_cast<float>(b) / 2000.0f;
      // Bursts first, then free running.
      const int32_t flags =
          b % 300 == 0 ? osc::TriggerEdge : (b < 1000 ? 0 : osc::TriggerFreeRunning);
      const auto p = WithTrigger(Params(30.0f + 60.0f * x, x, 1.0f - x, 0.3f + 0.7f * x), flags);
      // The engine and the scalar voices share dsplib::Random. Restoring the state after the
      // engine's render makes the voices see the same draws.
      const uint32_t state = dsplib::Random::rng_state_;
      rig->Render(p, out.data(), aux.data(), size);
      dsplib::Random::rng_state_ = state;
      // All eight voices write into the same reference buffers, so these start each block at zero.
      std::fill(ref_out.begin(), ref_out.end(), 0.0f);
      std::fill(ref_aux.begin(), ref_aux.end(), 0.0f);
      const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, 48000.0f);
      float ratio = SwarmEngine::SizeRatio(p.morph);
      for (auto& voice : voices) {
        // Burst mode is on whenever the free-running flag is clear, the edge flag starts grains,
        // and spread is harmonics cubed.
        voice.Render(f0, SwarmEngine::Density(p.timbre, size, 48000.0f),
                     (p.trigger_flags & osc::TriggerFreeRunning) == 0,
                     (p.trigger_flags & osc::TriggerEdge) != 0,
                     p.harmonics * p.harmonics * p.harmonics, ratio, ref_out.data(),
                     ref_aux.data(), size);
        ratio *= 0.97f;
      }
      ASSERT_EQ(out, ref_out) << "size " << size << " block " << b;
      ASSERT_EQ(aux, ref_aux) << "size " << size << " block " << b;
    }
  }
}

TEST(SwarmEngine, GrainStepsFourVoicesAtATimeMatchVoiceAfterVoice) {
  // The grain steps run four voices side by side. Morph near 0.71 puts the
  // size ratio across 1 inside the eight voices, so lanes mix short and long
  // grains and cross between them; pitch 120 silences the upper voices' sines.
  struct Case {
    float pitch, timbre, morph_from, morph_to, harmonics;
    int32_t flags;  // -1: a trigger on every fifth block, bursts otherwise
    size_t size;
  };
  // Pitches −119 and 120 probe the ends of the range; the fifth case sets the edge and
  // free-running flags together.
  const Case cases[] = {
      {60.0f, 0.5f, 0.68f, 0.74f, 1.0f, -1, 12},
      {60.0f, 0.9f, 0.74f, 0.68f, 0.8f, osc::TriggerFreeRunning, 1},
      {120.0f, 1.0f, 0.0f, 1.0f, 1.0f, osc::TriggerFreeRunning, 17},
      {-119.0f, 0.0f, 1.0f, 0.0f, 1.0f, -1, 7},
      {90.0f, 0.7f, 0.7f, 0.72f, 0.0f, osc::TriggerFreeRunning | osc::TriggerEdge, 12},
      {30.0f, 1.0f, 0.69f, 0.73f, 0.6f, osc::TriggerFreeRunning, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " size " << c.size);
    auto rig = std::make_unique<Rig<SwarmEngine>>();
    std::vector<SwarmVoice> voices;
    for (int v = 0; v < SwarmEngine::kNumVoices; ++v)
      voices.emplace_back(static_cast<float>(v - 3) / 3.0f);
    std::vector<float> out(c.size), aux(c.size), ref_out(c.size), ref_aux(c.size);
    for (int b = 0; b < 600; ++b) {
      const float x = static_cast<float>(b) / 600.0f;
      const int32_t flags = c.flags >= 0 ? c.flags : (b % 5 == 0 ? osc::TriggerEdge : 0);
      const auto p = WithTrigger(
          Params(c.pitch, c.timbre, c.morph_from + (c.morph_to - c.morph_from) * x, c.harmonics),
          flags);
      const uint32_t state = dsplib::Random::rng_state_;
      rig->Render(p, out.data(), aux.data(), c.size);
      dsplib::Random::rng_state_ = state;
      std::fill(ref_out.begin(), ref_out.end(), 0.0f);
      std::fill(ref_aux.begin(), ref_aux.end(), 0.0f);
      float ratio = SwarmEngine::SizeRatio(p.morph);
      for (auto& voice : voices) {
        voice.Render(dsplib::NoteToCyclesPerSample(p.pitch, 48000.0f),
                     SwarmEngine::Density(p.timbre, c.size, 48000.0f),
                     (flags & osc::TriggerFreeRunning) == 0, (flags & osc::TriggerEdge) != 0,
                     c.harmonics * c.harmonics * c.harmonics, ratio, ref_out.data(),
                     ref_aux.data(), c.size);
        ratio *= 0.97f;
      }
      ASSERT_EQ(out, ref_out) << "block " << b;
      ASSERT_EQ(aux, ref_aux) << "block " << b;
      // Beyond the outputs, each voice's amplitude, size ratio, phase and sine magnitude must
      // match exactly.
      for (int v = 0; v < SwarmEngine::kNumVoices; ++v) {
        const SwarmVoice& got = rig->engine.voices()[v];
        const SwarmVoice& want = voices[static_cast<size_t>(v)];
        ASSERT_EQ(got.amplitude(), want.amplitude()) << "block " << b << " voice " << v;
        ASSERT_EQ(got.size_ratio(), want.size_ratio()) << "block " << b << " voice " << v;
        ASSERT_EQ(got.phase(), want.phase()) << "block " << b << " voice " << v;
        ASSERT_EQ(got.sine_magnitude_squared(), want.sine_magnitude_squared())
            << "block " << b << " voice " << v;
      }
    }
  }
}

TEST(SwarmEngine, Note69SoundsAt441HzAtEveryRate) {
  // Harmonics 0 and long grains: eight identical voices on the note.
  const auto p = WithTrigger(Params(69, 0.5f, 1.0f, 0.0f), osc::TriggerFreeRunning);
  // Both outputs at five rates must read within 0.05 Hz of 441.17.
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
    for (Output which : {Output::kMain, Output::kAux})
      EXPECT_NEAR(MeasureFrequency<SwarmEngine>(rate, p, which), 441.17, 0.05)
          << rate << (which == Output::kMain ? " main" : " aux");
}

TEST(SwarmEngine, SizeZeroRenderChangesNothing) {
  // Grain steps and triggers happen once per block, so an empty one must skip
  // them.
  const BlockParams bursts = [](int b) {
    return WithTrigger(Params(60, 0.7f, 0.1f, 0.9f), b % 10 == 0 ? osc::TriggerEdge : 0);
  };
  const BlockParams free_running = [](int b) {
    // Free running, with trigger flags 3 on blocks 5, 15, 25 and so on.
    return WithTrigger(Params(60, 0.9f, 0.3f, 0.9f) , b % 10 == 5 ? 3 : osc::TriggerFreeRunning);
  };
  EXPECT_TRUE(SizeZeroRenderChangesNothingInFreshThreads<SwarmEngine>(bursts, 40));
  EXPECT_TRUE(SizeZeroRenderChangesNothingInFreshThreads<SwarmEngine>(free_running, 40));
}

TEST(SwarmEngine, BoundedAt22And192kHz) { EXPECT_LE(PeakAtExtremeRates<SwarmEngine>(), 1.05f); }

TEST(SwarmEngine, FlushToZeroChangesNothingAudible) {
  // Bursts that die away, with grains that shut their windows.
  const BlockParams bursts = [](int b) {
    // Integer division raises the pitch one semitone every 1000 blocks, with an edge at each step,
    // over the 4000 blocks.
    return WithTrigger(Params(40.0f + static_cast<float>(b / 1000), 0.6f, 0.1f, 0.7f),
                       b % 1000 == 0 ? osc::TriggerEdge : 0);
  };
  EXPECT_LT(FlushToZeroDifference<SwarmEngine>(bursts, 4000), 1e-30f);
}

TEST(SwarmEngine, LanesMatchTheScalarVoicesBitForBitAtEveryRateAndBlockSize) {
  // The engine runs four voices to a vector, skips the saw's wrap arithmetic
  // where no lane wraps (proved for a whole chunk or seen per sample) and
  // steps the grains side by side until one starts. Outputs and every field
  // of every voice must keep the scalar voices' bits, signs of zero too.
  // Pitches from saws that wrap every few samples to ones that wrap once in
  // many blocks; blocks across the 16-sample chunk; controls moving.
  struct Case {
    float rate;
    size_t size;
    float pitch_from, pitch_to, morph_from, morph_to, harmonics;
    int32_t flags;  // -1: a trigger on every 37th block, bursts otherwise
  };
  const Case cases[] = {
      {22050.0f, 1, 60.0f, 127.0f, 0.0f, 1.0f, 1.0f, osc::TriggerFreeRunning},
      {44100.0f, 3, 20.0f, 90.0f, 1.0f, 0.6f, 0.7f, -1},
      {48000.0f, 12, 0.0f, 120.0f, 0.3f, 0.9f, 1.0f, osc::TriggerFreeRunning},
      {48000.0f, 12, 100.0f, 127.0f, 0.7f, 0.72f, 0.5f, -1},
      {96000.0f, 16, 40.0f, 127.0f, 0.0f, 1.0f, 0.9f, osc::TriggerFreeRunning},
      {192000.0f, 17, 30.0f, 127.0f, 1.0f, 0.0f, 1.0f, -1},
      {48000.0f, 64, 50.0f, 110.0f, 0.2f, 0.8f, 0.8f, osc::TriggerFreeRunning},
      {22050.0f, 100, 10.0f, 100.0f, 0.9f, 0.1f, 0.6f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << " size " << c.size);
    auto rig = std::make_unique<Rig<SwarmEngine>>(c.rate);
    std::vector<SwarmVoice> voices;
    for (int v = 0; v < SwarmEngine::kNumVoices; ++v)
      voices.emplace_back(static_cast<float>(v - 3) / 3.0f);
    std::vector<float> out(c.size), aux(c.size), ref_out(c.size), ref_aux(c.size);
    // About 24,000 samples plus 300 blocks: size 1 runs 24,300 blocks and size 100 runs 540.
    const int blocks = 24000 / static_cast<int>(c.size) + 300;
    for (int b = 0; b < blocks; ++b) {
      const float x = static_cast<float>(b) / static_cast<float>(blocks);
      const int32_t flags = c.flags >= 0 ? c.flags : (b % 37 == 0 ? osc::TriggerEdge : 0);
      // Timbre is x itself, so density sweeps from timbre 0 toward 1 in every case, while
      // harmonics rise from half to all of c.harmonics.
      const auto p = WithTrigger(Params(c.pitch_from + (c.pitch_to - c.pitch_from) * x, x,
                                        c.morph_from + (c.morph_to - c.morph_from) * x,
                                        c.harmonics * (0.5f + 0.5f * x)),
                                 flags);
      const uint32_t state = dsplib::Random::rng_state_;
      rig->Render(p, out.data(), aux.data(), c.size);
      dsplib::Random::rng_state_ = state;
      std::fill(ref_out.begin(), ref_out.end(), 0.0f);
      std::fill(ref_aux.begin(), ref_aux.end(), 0.0f);
      const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, c.rate);
      const float spread = p.harmonics * p.harmonics * p.harmonics;
      float ratio = SwarmEngine::SizeRatio(p.morph);
      for (auto& voice : voices) {
        voice.Render(f0, SwarmEngine::Density(p.timbre, c.size, c.rate),
                     (flags & osc::TriggerFreeRunning) == 0, (flags & osc::TriggerEdge) != 0,
                     spread, ratio, ref_out.data(), ref_aux.data(), c.size);
        ratio *= 0.97f;
      }
      ASSERT_EQ(std::memcmp(out.data(), ref_out.data(), c.size * sizeof(float)), 0)
          << "block " << b;
      ASSERT_EQ(std::memcmp(aux.data(), ref_aux.data(), c.size * sizeof(float)), 0)
          << "block " << b;
      // memcmp over the eight voices compares every field's bits, signs of zero included, which
      // float == would not tell apart.
      ASSERT_EQ(std::memcmp(rig->engine.voices(), voices.data(),
                            SwarmEngine::kNumVoices * sizeof(SwarmVoice)),
                0)
          << "block " << b;
    }
  }
}
