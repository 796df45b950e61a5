#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FreshThreadChecks.h"
#include "ParticleEngine.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"

using osc::Particle;
using osc::ParticleEngine;
using osc::ReverbAllPassNetwork;
using namespace enginetest;

// A trigger fires six impulses of height 1 into band-passes whose pre-gain
// makes up for the sparse dust of a low timbre: near the top notes the main
// output peaks near 30 (the voice limits it).
QUORVEX_STANDARD_ENGINE_TESTS(ParticleEngine, 64.0f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(ParticleEngine)

namespace {

// The shared generator restarts from a known state, so that two renders on
// this thread draw alike.
void RestartRandom() { dsplib::Random::rng_state_ = 33; }

// A reverb in an arena of its own, cleared.
struct ReverbRig {
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator{arena->bytes, sizeof(arena->bytes)};
  ReverbAllPassNetwork reverb;
  ReverbRig() {
    reverb.Init(&allocator);
    reverb.Reset();
  }
};

size_t CountNonZero(const std::vector<float>& x) {
  size_t n = 0;
  for (float v : x) n += v != 0.0f;
  return n;
}

}  // namespace

TEST(ParticleEngine, ReverbBufferTakesTheWholeArena) {
  Rig<ParticleEngine> rig;
  EXPECT_EQ(rig.allocator.used(), 16384u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.reverb().buffer()), rig.arena.bytes);

  // One byte less and the reverb gets nothing: the engine then plays dry.
  struct alignas(16) Small { uint8_t bytes[16383]; };
  auto small = std::make_unique<Small>();
  dsplib::BufferAllocator allocator(small->bytes, sizeof(small->bytes));
  auto engine = std::make_unique<ParticleEngine>();
  engine->Init(&allocator);
  engine->Reset();
  EXPECT_EQ(engine->reverb().buffer(), nullptr);
  float out[12], aux[12];
  bool flag = false;
  for (int b = 0; b < 100; ++b) {
    engine->Render(WithTrigger(Params(60, 1.0f, 0.0f, 0.5f), b == 0 ? osc::TriggerEdge : 0), out,
                   aux, 12, &flag);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(ParticleEngine, DensityResonanceAndReverbAmount) {
  struct DensityCase { float timbre, rate; double expected; };
  const DensityCase densities[] = {
      {0.0f, 48000, 4.98e-6}, {1.0f, 48000, 0.0204},
      // The rate enters squared: a quarter of the probability at twice the rate.
      {0.0f, 96000, 4.98e-6 / 4}, {1.0f, 96000, 0.0204 / 4},
      {0.5f, 48000, std::pow(NoteHz(78) / 48000, 2) / 6}};
  for (const auto& c : densities)
    EXPECT_NEAR(ParticleEngine::Density(c.timbre, c.rate), c.expected, 0.003 * c.expected)
        << c.timbre << " " << c.rate;

  struct MorphCase { float morph, q, amount; };
  const MorphCase morphs[] = {
      {0.0f, 1.5f, 1.0f},   {0.25f, 1.5f, 0.25f}, {0.5f, 1.5f, 0.0f},
      {0.75f, 32.5f, 0.0f}, {1.0f, 1024.5f, 0.0f},
      // Outside 0..1 the control is clamped.
      {-1.0f, 1.5f, 1.0f},  {2.0f, 1024.5f, 0.0f}};
  for (const auto& c : morphs) {
    EXPECT_FLOAT_EQ(ParticleEngine::Resonance(c.morph), c.q) << c.morph;
    EXPECT_FLOAT_EQ(ParticleEngine::ReverbAmount(c.morph), c.amount) << c.morph;
  }
  // Morph 0: mix 0.8, feedback 0.75; morph 0.5: no reverb at all.
  const auto full = ReverbAllPassNetwork::SettingsFor(1.0f);
  EXPECT_FLOAT_EQ(full.feedback, 0.75f);
  EXPECT_FLOAT_EQ(full.mix, 0.8f);
  EXPECT_EQ(ReverbAllPassNetwork::SettingsFor(0.0f).mix, 0.0f);
}

TEST(ParticleEngine, ParticlesPerSecondFollowTimbreAndFallWithTheRate) {
  // Samples with at least one impulse, over 4 s: six particles at
  // probability d give 1 - (1 - d)^6 per sample.
  struct Case { float timbre, rate; };
  const Case cases[] = {{1.0f, 48000}, {1.0f, 96000}, {0.5f, 48000}, {0.0f, 48000}};
  for (const auto& c : cases) {
    Rig<ParticleEngine> rig(c.rate);
    const int blocks = static_cast<int>(4 * c.rate / 12);
    const auto r = RenderBlocks(rig, Params(60, c.timbre, 0.5f, 0.5f), blocks);
    const double d = ParticleEngine::Density(c.timbre, c.rate);
    const double expected = 4 * c.rate * (1.0 - std::pow(1.0 - d, 6));
    // Poisson counts: within five standard deviations.
    EXPECT_NEAR(static_cast<double>(CountNonZero(r.aux)), expected, 5 * std::sqrt(expected) + 1)
        << c.timbre << " " << c.rate;
  }
  // About 5900 a second at timbre 1, 1.4 at timbre 0 (48 kHz).
  EXPECT_NEAR(6 * 48000 * ParticleEngine::Density(1.0f, 48000), 5900, 60);
  EXPECT_NEAR(6 * 48000 * ParticleEngine::Density(0.0f, 48000), 1.43, 0.02);
}

TEST(ParticleEngine, ATriggerFiresAllSixParticlesOnTheFirstSample) {
  for (float timbre : {0.0f, 0.5f, 1.0f}) {
    Rig<ParticleEngine> rig;
    RenderBlocks(rig, Params(60, timbre, 0.3f, 0.0f), 20);
    const auto r =
        RenderBlocks(rig, WithTrigger(Params(60, timbre, 0.3f, 0.0f), osc::TriggerEdge), 1);
    EXPECT_NEAR(r.aux[0], 6.0f, 1e-5f) << timbre;
    // Harmonics 0: every particle rings exactly at the note.
    const float g = dsplib::FastTanPiCoarse(dsplib::NoteToCyclesPerSample(60, 48000));
    for (int k = 0; k < ParticleEngine::kNumParticles; ++k)
      EXPECT_EQ(rig.engine.particle(k).filter().g, g) << timbre << " particle " << k;
  }
  // With spread the six particles scatter around the note.
  Rig<ParticleEngine> rig;
  RenderBlocks(rig, WithTrigger(Params(60, 0.0f, 0.3f, 1.0f), osc::TriggerEdge), 1);
  int distinct = 0;
  for (int k = 1; k < ParticleEngine::kNumParticles; ++k)
    distinct += rig.engine.particle(k).filter().g != rig.engine.particle(0).filter().g;
  EXPECT_EQ(distinct, 5);
}

TEST(ParticleEngine, ParticleFiltersAreRetunedAtTheFirstFiringOnly) {
  // Morph 1 (q 1024.5) and timbre 1: the pre-gain follows fp, q and density.
  Rig<ParticleEngine> rig;
  const auto p = WithTrigger(Params(48, 1.0f, 1.0f, 0.5f), osc::TriggerEdge);
  RenderBlocks(rig, p, 1);
  const float density = ParticleEngine::Density(1.0f, 48000);
  for (int k = 0; k < ParticleEngine::kNumParticles; ++k) {
    const auto& f = rig.engine.particle(k).filter();
    // Invert the coarse tangent (monotonic) for fp by bisection.
    double lo = 0.0, hi = 0.25;
    for (int n = 0; n < 60; ++n) {
      const double mid = 0.5 * (lo + hi);
      (mid * (3.14159274 + 11.5839453 * mid * mid) < f.g ? lo : hi) = mid;
    }
    const double fp = lo;
    EXPECT_NEAR(f.r, 1.0 / 1024.5, 1e-9) << k;
    const float pre_gain = rig.engine.particle(k).pre_gain();
    EXPECT_NEAR(pre_gain, 0.5 / std::sqrt(fp * 1024.5 * std::sqrt(density)), 1e-4 * pre_gain) << k;
  }
}

TEST(ParticleEngine, RendersAsSixParticlesThenThePostFilterThenTheReverb) {
  // The engine rings its six filters side by side; the result must be that
  // of the plain order: each particle over the whole block, the post filter,
  // then the reverb.
  for (float morph : {0.1f, 0.7f})
    for (size_t size : {size_t{12}, size_t{5}, size_t{30}}) {
      const float timbre = 0.8f, harmonics = 0.6f, pitch = 55.0f;
      auto rig = std::make_unique<Rig<ParticleEngine>>();
      Particle particles[6];
      for (auto& particle : particles) particle.Init();
      dsplib::StateVariableFilter post;
      post.Init();
      ReverbRig reference;
      ReverbAllPassNetwork& reverb = reference.reverb;

      std::vector<float> out(size), aux(size), ref_out(size), ref_aux(size);
      for (int b = 0; b < 300; ++b) {
        const int32_t flags = b % 50 == 0 ? osc::TriggerEdge : 0;
        const uint32_t state = dsplib::Random::rng_state_;
        rig->Render(WithTrigger(Params(pitch, timbre, morph, harmonics), flags), out.data(),
                    aux.data(), size);
        const uint32_t state_after = dsplib::Random::rng_state_;
        dsplib::Random::rng_state_ = state;
        const float f0 = dsplib::NoteToCyclesPerSample(pitch, 48000);
        const float density = ParticleEngine::Density(timbre, 48000);
        std::fill(ref_out.begin(), ref_out.end(), 0.0f);
        std::fill(ref_aux.begin(), ref_aux.end(), 0.0f);
        for (auto& particle : particles)
          particle.Render(flags != 0, density, 1.0f / density, f0, 48.0f * harmonics * harmonics,
                          ParticleEngine::Resonance(morph), ref_out.data(), ref_aux.data(), size);
        post.Set(dsplib::FastTanPiCoarse(f0), 2.0f);
        for (float& v : ref_out) v = post.Process(v).lp;
        reverb.Process(ParticleEngine::ReverbAmount(morph), ref_out.data(), size);
        ASSERT_EQ(out, ref_out) << "morph " << morph << " size " << size << " block " << b;
        ASSERT_EQ(aux, ref_aux) << "morph " << morph << " size " << size << " block " << b;
        // The generator must end where the plain order leaves it.
        ASSERT_EQ(state_after, dsplib::Random::rng_state_) << "size " << size << " block " << b;
      }
    }
}

TEST(Particle, RenderAllGivesTheBitsOfOneParticleAfterAnother) {
  // Sparse and dense dust, blocks of 1 to the longest interleaved one and
  // past it, triggers now and then: outputs (onto -0 and onto earlier
  // signal), filters, pre-gains and the generator must end as the plain
  // order leaves them, and so must a post filter run inside it. Particles
  // differ, so swapped lanes show.
  struct Case {
    float density;
    size_t size;
    int count;
    bool post;
  };
  const Case cases[] = {
      {0.0005f, 12, 6, false}, {0.02f, 12, 6, false}, {0.3f, 12, 6, true}, {1.0f, 4, 6, false},
      {0.02f, 1, 6, true},     {0.05f, 7, 3, false},  {0.02f, 13, 6, true}, {0.1f, 5, 1, false},
      {0.02f, 12, 6, true},    {0.3f, 11, 6, true},   {0.05f, 8, 5, true}};
  for (const Case& c : cases) {
    Particle fast[6], plain[6];
    dsplib::StateVariableFilter fast_post, plain_post;
    fast_post.Init();
    plain_post.Init();
    for (int k = 0; k < 6; ++k) {
      fast[k].Init();
      plain[k].Init();
    }
    for (int b = 0; b < 400; ++b) {
      const bool sync = b % 37 == 0;
      const float frequency = 0.001f + 0.0002f * static_cast<float>(b % 50);
      std::vector<float> out(c.size), aux(c.size);
      for (size_t i = 0; i < c.size; ++i) {
        out[i] = i % 3 == 0 ? -0.0f : 0.25f * static_cast<float>(i);
        aux[i] = i % 2 == 0 ? -0.0f : 0.5f;
      }
      std::vector<float> ref_out = out, ref_aux = aux;
      RestartRandom();
      dsplib::Random::rng_state_ += static_cast<uint32_t>(b) * 7919u;
      const uint32_t state = dsplib::Random::rng_state_;
      fast_post.Set(dsplib::FastTanPiCoarse(frequency), 2.0f);
      plain_post.Set(dsplib::FastTanPiCoarse(frequency), 2.0f);
      Particle::RenderAll(fast, c.count, sync, c.density, 1.0f / c.density, frequency, 24.0f, 3.0f,
                          out.data(), aux.data(), c.size, c.post ? &fast_post : nullptr);
      const uint32_t state_after = dsplib::Random::rng_state_;
      dsplib::Random::rng_state_ = state;
      for (int k = 0; k < c.count; ++k)
        plain[k].Render(sync, c.density, 1.0f / c.density, frequency, 24.0f, 3.0f, ref_out.data(),
                        ref_aux.data(), c.size);
      if (c.post)
        for (float& v : ref_out) v = plain_post.Process(v).lp;
      const std::string at = "density " + std::to_string(c.density) + " size " +
                             std::to_string(c.size) + " block " + std::to_string(b);
      ASSERT_EQ(0, std::memcmp(out.data(), ref_out.data(), c.size * sizeof(float))) << at;
      ASSERT_EQ(0, std::memcmp(aux.data(), ref_aux.data(), c.size * sizeof(float))) << at;
      ASSERT_EQ(state_after, dsplib::Random::rng_state_) << at;
      ASSERT_EQ(fast_post.s1, plain_post.s1) << at;
      ASSERT_EQ(fast_post.s2, plain_post.s2) << at;
      for (int k = 0; k < c.count; ++k) {
        ASSERT_EQ(fast[k].pre_gain(), plain[k].pre_gain()) << at << " particle " << k;
        ASSERT_EQ(fast[k].filter().g, plain[k].filter().g) << at << " particle " << k;
        ASSERT_EQ(fast[k].filter().s1, plain[k].filter().s1) << at << " particle " << k;
        ASSERT_EQ(fast[k].filter().s2, plain[k].filter().s2) << at << " particle " << k;
      }
    }
  }
}

TEST(ReverbAllPassNetwork, FirstSampleOfAnImpulseAndItsEchoes) {
  ReverbRig rig;
  ReverbAllPassNetwork& reverb = rig.reverb;
  std::vector<float> x(200, 0.0f);
  x[0] = 1.0f;
  reverb.Process(1.0f, x.data(), x.size());
  // Empty buffer: four all-passes give 0.625^4, damped by 0.75, then two
  // more all-passes: wet = -0.625 x 0.625 x 0.75 x 0.625^4; out = 0.2 + 1.6 wet.
  const double wet = -0.625 * 0.625 * 0.75 * std::pow(0.625, 4);
  EXPECT_NEAR(x[0], 0.2 + 1.6 * wet, 1e-6);
  // The write position runs backwards from 0.
  EXPECT_EQ(reverb.write_position(), ReverbAllPassNetwork::kSize - 200);
  // Until the first echo (all-pass 1 hears its own write 125 samples later)
  // only the damping low-pass rings on, losing three quarters per sample.
  for (int i = 2; i < 40; ++i) ASSERT_NEAR(x[i] / x[i - 1], 0.25f, 1e-5f) << i;
  EXPECT_LT(std::fabs(x[124]), 1e-30f);
  EXPECT_GT(std::fabs(x[125]), 1e-3f);
}

TEST(ReverbAllPassNetwork, BlocksGiveTheBitsOfSampleAfterSample) {
  // Blocks run stage after stage, fixed all-passes four samples wide; past a
  // whole turn of the modulation (3.6 s) and many turns of the ring, with the
  // stored samples saturating now and then, every output bit, stored sample
  // and the damping must match one Tick after another, also once a NaN
  // has gone in.
  struct Case {
    std::vector<size_t> sizes;  // played in turn
    float amount;
    bool nan;
  };
  const Case cases[] = {
      {{1}, 1.0f, false},  {{4}, 0.4f, false},       {{12}, 1.0f, false},
      {{5, 3, 12, 1}, 0.7f, false}, {{ReverbAllPassNetwork::kMaxBlock}, 1.0f, false},
      {{31, 2, 7}, 0.0f, false},    {{12}, 0.5f, true},
  };
  constexpr size_t kLength = 180000;
  for (const Case& c : cases) {
    ReverbRig tick_rig, block_rig;
    ReverbAllPassNetwork& ticks = tick_rig.reverb;
    ReverbAllPassNetwork& blocks = block_rig.reverb;
    uint32_t seed = 1;
    std::vector<float> x(kLength);
    for (size_t i = 0; i < kLength; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // Bursts of loud noise saturate the int16 samples.
      const float loud = (i / 5000) % 4 == 1 ? 60.0f : 0.5f;
      x[i] = loud * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    if (c.nan) x[kLength - 9000] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> expected = x, got = x;
    const auto settings = ReverbAllPassNetwork::SettingsFor(c.amount);
    for (float& v : expected) v = ticks.Tick(v, settings);
    for (size_t i = 0, k = 0; i < kLength; ++k) {
      const size_t size = std::min(c.sizes[k % c.sizes.size()], kLength - i);
      blocks.ProcessBlock(got.data() + i, size, settings);
      i += size;
    }
    ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), kLength * sizeof(float)))
        << "first block size " << c.sizes[0] << " amount " << c.amount;
    EXPECT_EQ(ticks.write_position(), blocks.write_position());
    EXPECT_EQ(0, std::memcmp(ticks.buffer(), blocks.buffer(),
                             ReverbAllPassNetwork::kSize * sizeof(int16_t)));
    // The damping carries on into the next sample.
    float a = 0.0f, b = 0.0f;
    ticks.ProcessBlock(&a, 1, settings);
    blocks.ProcessBlock(&b, 1, settings);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(float)));
  }
}

TEST(ReverbAllPassNetwork, StoredSamplesSaturateAtTheInt16Range) {
  ReverbRig rig;
  ReverbAllPassNetwork& reverb = rig.reverb;
  std::vector<float> x(20000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (i / 300) % 2 ? 100.0f : -100.0f;
  reverb.Process(1.0f, x.data(), x.size());
  int16_t lowest = 0, highest = 0;
  for (int i = 0; i < ReverbAllPassNetwork::kSize; ++i) {
    lowest = std::min(lowest, reverb.buffer()[i]);
    highest = std::max(highest, reverb.buffer()[i]);
  }
  EXPECT_EQ(lowest, -32768);
  EXPECT_EQ(highest, 32767);
  for (float v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 200.0f);
}

TEST(ParticleEngine, ResetClearsWhatOtherEnginesLeftInTheArena) {
  auto render = [](bool dirty, float morph) {
    RestartRandom();
    auto rig = std::make_unique<Rig<ParticleEngine>>();
    if (dirty) {
      std::memset(rig->arena.bytes, 0x35, sizeof(rig->arena.bytes));
      rig->engine.Reset();
    }
    return RenderBlocks(*rig, Params(50, 0.7f, morph, 0.5f), 400).out;
  };
  EXPECT_EQ(render(true, 0.2f), render(false, 0.2f));

  // Without the reset, old contents would be heard at morph below 0.5 and
  // not at 0.5, where the reverb is out of the output.
  auto render_unreset = [](float morph) {
    RestartRandom();
    auto rig = std::make_unique<Rig<ParticleEngine>>();
    std::memset(rig->arena.bytes, 0x35, sizeof(rig->arena.bytes));
    return RenderBlocks(*rig, Params(50, 0.7f, morph, 0.5f), 400).out;
  };
  EXPECT_NE(render_unreset(0.2f), render(false, 0.2f));
  EXPECT_EQ(render_unreset(0.5f), render(false, 0.5f));
}

TEST(ParticleEngine, HighResonanceRingsAtTheNoteAtEveryRate) {
  // Morph 1 (q 1024.5), harmonics 0: a band about 0.4 Hz wide around the
  // note. The random impulses jitter its phase, so the count of crossings
  // over a second wanders by about a hertz.
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
    EXPECT_NEAR(MeasureFrequency<ParticleEngine>(rate, Params(69, 1.0f, 1.0f, 0.0f), Output::kMain),
                441.17, 2.0)
        << rate;
}

TEST(ParticleEngine, SizeZeroRenderChangesNothing) {
  const BlockParams params = [](int b) {
    return WithTrigger(Params(60, 0.7f, 0.1f, 0.9f), b % 10 == 0 ? osc::TriggerEdge : 0);
  };
  EXPECT_TRUE(SizeZeroRenderChangesNothingInFreshThreads<ParticleEngine>(params, 40));
}

TEST(ParticleEngine, OutOfRangeControlsStayFinite) {
  for (float c : {-1.0f, 2.0f}) {
    Rig<ParticleEngine> rig;
    RenderBlocks(rig, WithTrigger(Params(60, c, c, c), osc::TriggerEdge), 1);
    const auto r = RenderBlocks(rig, Params(60, c, c, c), 2000);
    for (size_t i = 0; i < r.out.size(); ++i)
      ASSERT_TRUE(std::isfinite(r.out[i]) && std::fabs(r.out[i]) < 64.0f) << c;
  }
}

TEST(ParticleEngine, BoundedAt22And192kHz) {
  EXPECT_LE(PeakAtExtremeRates<ParticleEngine>(), 64.0f);
}

TEST(ParticleEngine, DecayingTailSoundsTheSameWithFlushToZero) {
  // One trigger, then the sparsest dust into the longest reverb at a low
  // note: filters and reverb decay towards zero between rare particles.
  for (float pitch : {24.0f, 60.0f}) {
    const BlockParams tail = [pitch](int b) {
      return WithTrigger(Params(pitch, 0.0f, 0.0f, 0.3f), b == 0 ? osc::TriggerEdge : 0);
    };
    EXPECT_LT(FlushToZeroDifference<ParticleEngine>(tail, 4 * 48000 / 12), 1e-6f) << pitch;
  }
}
