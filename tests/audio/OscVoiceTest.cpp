/*
 * Checks one oscillator voice on its own: how its 24 engine slots are filled, how a user-facing
 * engine number and MPE offsets pick a slot, what an engine is told on a switch, and the gains,
 * ramps, routing and triggers that shape the output. The Rig binds the voice as entry 0 of its own
 * active-voice list and renders with denormals flushed. Probe engines swapped into slots log their
 * calls, trigger flags and last parameters, and a constant probe makes the output show the voice's
 * gains directly. Most cases build a fresh Rig, so no sticky engine choice or ramp carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "audio/ActiveVoiceList.h"
#include "audio/OscVoice.h"
#include "AudioTestRig.h"
#include "SignalMeasures.h"

namespace {

using tevra::OscVoice;
using tevra::VoiceModulation;
using tevra::VoiceParamId;
using audiotest::ProbeEngine;

// User-facing engine numbers as the Engine parameter takes them; the mapping cases put user n at
// slot n + 8 for 0 to 15 and at n − 16 above that, so these are slots 8, 13, 21 and 2.
constexpr int kUserVirtualAnalog = 0;
constexpr int kUserWavetable = 5;
constexpr int kUserBassDrum = 13;
constexpr int kUserSixOp1 = 18;

// One voice bound as voice 0 to its own active-voice list, prepared and set
// up like the processor primes it, rendering with denormals flushed.
struct Rig {
  // Parameters go in before prepareToPlay and binding, the order the processor uses to prime a
  // voice; sustain 1 keeps a held note at a steady level for the gain and routing checks.
  explicit Rig(float rate = 48000.0f, int userEngine = kUserVirtualAnalog) {
    voice->setParameter(VoiceParamId::Engine, static_cast<float>(userEngine));
    voice->setParameter(VoiceParamId::Attack, 0.001f);
    voice->setParameter(VoiceParamId::Decay, 0.1f);
    voice->setParameter(VoiceParamId::Sustain, 1.0f);
    voice->setParameter(VoiceParamId::Release, 0.05f);
    voice->setParameter(VoiceParamId::Harmonics, 0.5f);
    voice->setParameter(VoiceParamId::Timbre, 0.5f);
    voice->setParameter(VoiceParamId::Morph, 0.5f);
    voice->setParameter(VoiceParamId::LpgColor, 0.5f);
    voice->setParameter(VoiceParamId::LpgDecay, 0.5f);
    voice->setParameter(VoiceParamId::RampTime, 0.1f);
    voice->prepareToPlay(rate, 512);
    voice->bindActiveVoiceList(&list, 0);
  }

  // The rig does the processor's bookkeeping here: the voice index joins the list only once, so a
  // second noteOn on a sounding voice adds no duplicate entry.
  void noteOn(int note, int velocity = 100) {
    voice->noteOn(note, velocity);
    if (!list.contains(0)) list.append(0);
  }

  // The result says whether the voice produced output this block; several tests loop until it
  // turns false to find where a release ends.
  bool block() { return voice->renderBlock(mod, left, right); }

  // Renders n blocks, appending the left channel.
  void blocks(int n, std::vector<float>* out = nullptr) {
    for (int b = 0; b < n; ++b) {
      const bool rendered = block();
      // A block that renders nothing still adds 12 zeros, so positions in out stay tied to the
      // block count for the zero-crossing measures.
      if (out != nullptr)
        for (int i = 0; i < 12; ++i) out->push_back(rendered ? left[i] : 0.0f);
    }
  }

  // Puts a probe into a slot (all three six-operator slots share one).
  ProbeEngine* probe(int slot, ProbeEngine::Signal signal = ProbeEngine::Signal::Sine,
                     float level = 1.0f) {
    // The rig owns each probe so it stays alive while the voice points to it; UseSlotSettings
    // gives it that slot's own settings before it replaces the engine.
    probes.push_back(std::make_unique<ProbeEngine>(signal, level));
    ProbeEngine* p = probes.back().get();
    p->UseSlotSettings(slot);
    // Construction shares one engine among slots 2, 3 and 4, so the probe has to replace all three
    // or a switch among them would reach a real engine.
    if (osc::IsSixOpSlot(slot))
      for (int s = 2; s <= 4; ++s) voice->setEngine(s, p);
    else
      voice->setEngine(slot, p);
    return p;
  }

  // Declared first, so flush-to-zero is set before the voice is built and holds for every render
  // the rig does.
  juce::ScopedNoDenormals noDenormals;
  tevra::ActiveVoiceList list;
  std::unique_ptr<OscVoice> voice = std::make_unique<OscVoice>();
  VoiceModulation mod;
  float left[24] = {};
  float right[24] = {};
  std::vector<std::unique_ptr<ProbeEngine>> probes;
};

// Each slot is compared with its kEngineSlots entry, and every engine starts at 48000 Hz before
// any prepareToPlay.
TEST(OscVoice, ConstructionFillsEverySlotFromTheTable) {
  OscVoice voice;
  EXPECT_EQ(voice.getEngineCount(), 24);
  EXPECT_TRUE(voice.isIdle());
  EXPECT_EQ(voice.getNote(), -1);
  for (int slot = 0; slot < 24; ++slot) {
    const osc::Engine* e = voice.getEngine(slot);
    ASSERT_NE(e, nullptr) << slot;
    EXPECT_EQ(e->main_output_gain, osc::kEngineSlots[slot].main_gain) << slot;
    EXPECT_EQ(e->aux_output_gain, osc::kEngineSlots[slot].aux_gain) << slot;
    EXPECT_EQ(e->output_is_enveloped, osc::kEngineSlots[slot].enveloped) << slot;
    EXPECT_EQ(e->sample_rate, 48000.0f) << slot;
  }
  EXPECT_EQ(voice.getEngine(2), voice.getEngine(3));
  EXPECT_EQ(voice.getEngine(3), voice.getEngine(4));
  EXPECT_NE(voice.getEngine(1), voice.getEngine(2));
}

TEST(OscVoice, EngineParameterStoresTheInternalSlot) {
  struct Case {
    float user;
    float slot;
  };
  // User n maps to slot n + 8 up to 15 and to n − 16 from 16 on; 5.9 truncates to user 5, slot 13;
  // −3 and NaN fall back to user 0, slot 8; 99 clamps to user 23, slot 7.
  const Case cases[] = {{0, 8},  {5, 13}, {15, 23}, {16, 0},  {18, 2},   {19, 3},
                        {20, 4}, {23, 7}, {5.9f, 13}, {-3, 8}, {99, 7}, {NAN, 8}};
  OscVoice voice;
  for (const auto& c : cases) {
    voice.setParameter(VoiceParamId::Engine, c.user);
    EXPECT_EQ(voice.getParameter(VoiceParamId::Engine), c.slot) << "user " << c.user;
  }
}

TEST(OscVoice, EngineQuantizerSticksAndClamps) {
  struct Case {
    int last;
    float base;
    float value;
    int expected;
  };
  // With base 5 and value 0.5 the target is 5 + 0.5 × 23 = 16.5, exactly between two choices, so
  // the last choice decides: 16 after 10, 17 after 20. Base 23 plus 23 clamps to 23, base 0 minus
  // 23 clamps to 0, NaN gives 0, and ±1e30 clamp to the ends.
  const Case cases[] = {
      {10, 5.0f, 0.5f, 16},  // coming from below
      {20, 5.0f, 0.5f, 17},  // coming from above
      {5, 5.0f, 0.0f, 5},   {0, 23.0f, 1.0f, 23}, {0, 0.0f, -1.0f, 0},
      {7, 5.0f, NAN, 0},    {7, 5.0f, 1e30f, 23}, {7, 5.0f, -1e30f, 0},
  };
  for (const auto& c : cases) {
    tevra::StickyQuantizer q{24, 0.05f, 23.0f, 0.0f, c.last};
    EXPECT_EQ(q.Process(c.base, c.value), c.expected) << "last " << c.last << " value " << c.value;
  }
}

TEST(OscVoice, MpeEngineValueMovesTheChoice) {
  struct Case {
    float mpe;
    int slot;
  };
  // Engine 5 (wavetable, slot 13) moved by up to 23 user-facing numbers.
  const Case cases[] = {{0.0f, 13}, {0.5f, 0}, {1.0f, 7}, {-1.0f, 8}, {NAN, 8}, {1e9f, 7}};
  // A fresh rig per case leaves no earlier choice to stick to: 0.5 gives 5 + 11.5 = 16.5, chosen
  // as user 16, slot 0; 1 and 1e9 pass 23 and clamp to slot 7; −1 and NaN land on user 0, slot 8.
  for (const auto& c : cases) {
    Rig rig(48000.0f, kUserWavetable);
    rig.mod.mpe.engine = c.mpe;
    rig.noteOn(60);
    rig.block();
    EXPECT_EQ(rig.voice->getCurrentEngine(), c.slot) << "mpe " << c.mpe;
  }
}

TEST(OscVoice, EngineSwitchLoadsDataThenRateThenReset) {
  Rig rig(44100.0f, kUserWavetable);
  ProbeEngine* wavetable = rig.probe(13);
  // The first byte is 3; the probe must see the voice's copy, so later edits to bank reach it only
  // through another setUserData call.
  uint8_t bank[4096];
  for (int i = 0; i < 4096; ++i) bank[i] = static_cast<uint8_t>(i * 7 + 3);
  rig.voice->setUserData(bank, true);

  rig.noteOn(60);
  rig.block();
  // Every announcement, whether for a newly chosen engine or for new data, must be this exact
  // sequence within a single block.
  const std::vector<std::string> expected = {"LoadUserData", "SetSampleRate", "Reset", "Render"};
  EXPECT_EQ(wavetable->log, expected);
  EXPECT_EQ(wavetable->userData, rig.voice->getUserData()) << "the voice's own copy";
  EXPECT_EQ(wavetable->firstByte, 3);
  EXPECT_EQ(wavetable->sample_rate, 44100.0f);

  // New data for the same engine: announced again at the next block.
  bank[0] = 42;
  rig.voice->setUserData(bank, true);
  // Cleared so the next block's calls are compared on their own.
  wavetable->log.clear();
  rig.block();
  EXPECT_EQ(wavetable->log, expected);
  EXPECT_EQ(wavetable->firstByte, 42);

  // Without custom data the engine falls back on its built-in content.
  rig.voice->setUserData(nullptr, false);
  rig.block();
  EXPECT_EQ(wavetable->userData, nullptr);

  // Switching to another engine and back announces each in turn.
  ProbeEngine* va = rig.probe(8);
  // User 0 maps to slot 8, which now holds the va probe; the engine that stops being current must
  // receive no calls at all.
  rig.voice->setParameter(VoiceParamId::Engine, kUserVirtualAnalog);
  wavetable->log.clear();
  rig.block();
  EXPECT_EQ(va->log, expected);
  EXPECT_TRUE(wavetable->log.empty());
  EXPECT_EQ(rig.voice->getCurrentEngine(), 8);
}

TEST(OscVoice, PrepareSetsRampsAndSilencesTheVoice) {
  struct Case {
    float rate;
    int mpeRamp;
    int switchRamp;
  };
  // Switch ramps last a tenth of a second (4800 samples at 48 kHz), and MPE gain ramps 0.06 s less
  // one sample (2880 − 1 = 2879; 2646 − 1 = 2645 at 44.1 kHz); preparing also stops the note and
  // empties the list.
  const Case cases[] = {{48000.0f, 2879, 4800}, {44100.0f, 2645, 4410}, {96000.0f, 5759, 9600}};
  for (const auto& c : cases) {
    Rig rig(48000.0f);
    rig.noteOn(60);
    rig.blocks(2);
    rig.voice->prepareToPlay(c.rate, 256);
    EXPECT_EQ(rig.voice->getMpeGainRampLength(), c.mpeRamp) << c.rate;
    EXPECT_EQ(rig.voice->getSwitchRampLength(), c.switchRamp) << c.rate;
    EXPECT_TRUE(rig.voice->isIdle()) << c.rate;
    EXPECT_EQ(rig.list.size(), 0) << c.rate;
    EXPECT_EQ(rig.voice->getEngine(8)->sample_rate, c.rate) << "current engine follows the rate";
  }
}

TEST(OscVoice, VelocityGain) {
  struct Case {
    float amount;
    int velocity;
    float gain;
  };
  // The cases fit gain = 1 − a·(1 − v/127) for positive amounts and 1 + a·v/127 for negative ones:
  // 0.8 at velocity 0 gives 0.2, −0.5 at 127 gives 0.5; velocity 300 still yields 1, never more.
  const Case cases[] = {{0.8f, 127, 1.0f}, {0.8f, 0, 0.2f},        {0.0f, 10, 1.0f},
                        {1.0f, 127, 1.0f}, {1.0f, 0, 0.0f},        {-0.5f, 127, 0.5f},
                        {-0.5f, 0, 1.0f},  {0.5f, 300, 1.0f}};
  for (const auto& c : cases) {
    OscVoice voice;
    voice.setVelocityVolumeAmount(c.amount);
    voice.noteOn(60, c.velocity);
    EXPECT_NEAR(voice.getVelocityGain(), c.gain, 1e-6f) << c.amount << " / " << c.velocity;
  }
}

// Trigger flags the engine sees, block by block, around one note.
TEST(OscVoice, TriggersAroundANote) {
  struct Case {
    const char* name;
    int slot;
    bool hold;
    // Gated, the ordinary engine gets a flag only in the note-on block while the six-operator
    // engine keeps a second flag until note-off; with hold, every block, even after note-off,
    // carries the same flag.
    std::vector<int> expected;  // 3 blocks held, then note-off, then 2 blocks
  };
  const Case cases[] = {
      {"ordinary engine, gated", 8, false, {5, 0, 0, 0, 0}},
      {"six-operator, gated", 2, false, {5, 4, 4, 0, 0}},
      {"ordinary engine, hold", 8, true, {2, 2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    Rig rig(48000.0f, osc::InternalToUser(c.slot));
    ProbeEngine* p = rig.probe(c.slot);
    if (c.hold) rig.voice->setParameter(VoiceParamId::NoteHold, 1.0f);
    // A release of 1 keeps the voice rendering through the two blocks after note-off, so those
    // blocks still reach the probe and are logged.
    rig.voice->setParameter(VoiceParamId::Release, 1.0f);
    // The first note after construction also selects the engine.
    rig.noteOn(40);
    rig.blocks(4);
    rig.voice->noteOff(false);
    p->triggers.clear();

    rig.noteOn(60);
    rig.blocks(3);
    rig.voice->noteOff(true);
    rig.blocks(2);
    EXPECT_EQ(p->triggers, c.expected) << c.name;
    EXPECT_EQ(p->last.pitch, 60.0f) << c.name;
    EXPECT_EQ(p->last.accent_level, 0.8f) << c.name;
  }
}

TEST(OscVoice, NoteHoldSwitchesOnlyTheMode) {
  Rig rig;
  rig.probe(8);
  rig.voice->setParameter(VoiceParamId::NoteHold, 1.0f);
  rig.noteOn(60);
  rig.blocks(3);
  EXPECT_FALSE(rig.voice->isGatedMode());
  // Switching hold on again while the note sounds must neither stop nor retrigger it.
  rig.voice->setParameter(VoiceParamId::NoteHold, 1.0f);
  EXPECT_TRUE(rig.block()) << "hold on leaves a sounding note alone";

  // Which notes stop when hold goes off is the processor's call (keys up);
  // the voice itself keeps its note.
  rig.voice->setParameter(VoiceParamId::NoteHold, 0.0f);
  EXPECT_TRUE(rig.voice->isGatedMode());
  EXPECT_TRUE(rig.block()) << "a note whose key is down keeps sounding";
  EXPECT_FALSE(rig.voice->isIdle());
}

TEST(OscVoice, HarmonicsChangeReleasesASixOpNoteOnlyInGatedMode) {
  for (bool hold : {false, true}) {
    Rig rig(48000.0f, kUserSixOp1);
    rig.probe(2);
    rig.voice->setParameter(VoiceParamId::Release, 1.0f);
    if (hold) rig.voice->setParameter(VoiceParamId::NoteHold, 1.0f);
    rig.noteOn(60);
    rig.blocks(2);
    rig.voice->setParameter(VoiceParamId::Harmonics, 0.9f);
    rig.block();
    // Only in gated mode does the change push the amplitude envelope into release; with hold the
    // note keeps its stage.
    EXPECT_EQ(rig.voice->getAmplitudeEnvelope().getState() == CustomJuceADSR::Release, !hold)
        << (hold ? "hold" : "gated");
  }
}

TEST(OscVoice, SixOpPatchChangeWaitsForTheFade) {
  Rig rig(48000.0f, kUserSixOp1);
  ProbeEngine* p = rig.probe(2);
  rig.voice->setParameter(VoiceParamId::NoteHold, 1.0f);  // keep the note through the change
  rig.noteOn(60);
  rig.blocks(400);  // six-op envelope settles at its sustain
  EXPECT_NEAR(rig.voice->getSixOpEnvelope().getLevel(), 0.5f, 1e-6f);
  EXPECT_NEAR(p->last.harmonics, 0.5f, 1e-6f);

  rig.voice->setParameter(VoiceParamId::Harmonics, 0.9f);
  p->triggers.clear();
  // Stays −1 until the first block whose last flag is 5, the value a note-on block carries in
  // TriggersAroundANote.
  int blocksUntilNewPatch = -1;
  for (int b = 0; b < 400 && blocksUntilNewPatch < 0; ++b) {
    rig.block();
    if (p->triggers.back() == 5) blocksUntilNewPatch = b;
    else EXPECT_NEAR(p->last.harmonics, 0.5f, 1e-6f) << "old patch until faded, block " << b;
  }
  // A result above 0 shows the old patch played on for at least one block while the six-operator
  // envelope faded.
  EXPECT_GT(blocksUntilNewPatch, 0) << "not in the block of the change";
  EXPECT_NEAR(p->last.harmonics, 0.9f, 1e-6f);
  EXPECT_NEAR(rig.voice->getLatchedHarmonics(), 0.9f, 1e-6f);
}

// A self-enveloped probe on the bass-drum slot (gain 0.8, bypassed gate)
// writes a constant, so the left output shows the voice's gains directly:
// left = cos(pi/4) * 0.4 * MPE gain.
float GainOfBlock(const Rig& rig) { return rig.left[11] / (0.70710678f * 0.4f); }

TEST(OscVoice, MpeGainMapsAndNeverWrapsBack) {
  struct Case {
    float mpe;
    float gain;
  };
  // The cases fit (1 + mpe)^4 clamped to 0..1: −0.5 gives 0.5^4 = 0.0625; unclamped, −2 and −3
  // would give 1 and 16, the wrap-back these zero results rule out, and NaN reads as silence.
  const Case cases[] = {{0.0f, 1.0f},  {2.0f, 1.0f},  {-0.5f, 0.0625f}, {-1.0f, 0.0f},
                        {-1.5f, 0.0f}, {-2.0f, 0.0f}, {-3.0f, 0.0f},    {NAN, 0.0f}};
  for (const auto& c : cases) {
    Rig rig(48000.0f, kUserBassDrum);
    rig.probe(21, ProbeEngine::Signal::Constant, 0.5f);
    rig.mod.mpe.gain = c.mpe;
    rig.noteOn(60);
    rig.block();  // the note-on snaps to the value
    EXPECT_NEAR(GainOfBlock(rig), c.gain, 1e-5f) << "mpe " << c.mpe;
  }
}

TEST(OscVoice, MpeGainFallsOverSixtyMillisecondsAndRisesAtOnce) {
  Rig rig(48000.0f, kUserBassDrum);
  rig.probe(21, ProbeEngine::Signal::Constant, 0.5f);
  rig.noteOn(60);
  rig.block();
  EXPECT_NEAR(GainOfBlock(rig), 1.0f, 1e-5f);
  rig.mod.mpe.gain = -1.0f;
  // 2879 steps at 24 per block: half way after 60 blocks, silent after 120.
  rig.blocks(60);
  EXPECT_NEAR(GainOfBlock(rig), 0.5f, 0.01f);
  rig.blocks(61);
  EXPECT_NEAR(GainOfBlock(rig), 0.0f, 1e-6f);
  // Raising the value restores full gain within one block, with no ramp up.
  rig.mod.mpe.gain = 0.0f;
  rig.block();
  EXPECT_NEAR(GainOfBlock(rig), 1.0f, 1e-5f);
  // The processor's reset request puts the gain back to 1 at once; a low
  // value then ramps down from there again.
  rig.mod.mpe.gain = -1.0f;
  rig.blocks(30);
  EXPECT_LT(GainOfBlock(rig), 0.8f);
  rig.voice->requestMpeGainReset();
  rig.block();
  // left[11] is the twelfth sample, so after the reset to 1 the ramp has already taken 12 of its
  // 2879 steps down.
  EXPECT_NEAR(GainOfBlock(rig), 1.0f - 12.0f / 2879.0f, 1e-4f);
}

TEST(OscVoice, RoutingByOutputAndPan) {
  struct Case {
    float output;
    float pan;
    float left;   // in units of main (aux = -main)
    float right;
  };
  // Equal-power centre gain, cos(π/4).
  const float r = 0.70710678f;
  // Output 0 sends main to both sides, 1 sends aux, 2 sends nothing, and 3 puts main left and aux
  // right, with pan swapping them; 7 acts as 3 and pan −2 as full left, so both are clamped.
  const Case cases[] = {
      {0, 0.0f, r, r},   {1, 0.0f, -r, -r}, {2, 0.0f, 0.0f, 0.0f},
      {3, 0.0f, 1, -1},  {3, 1.0f, -1, 1},  {0, 1.0f, 0.0f, 1.0f},
      {0, -2.0f, 1, 0},  {7, 0.0f, 1, -1},
  };
  for (const auto& c : cases) {
    Rig rig(48000.0f, kUserBassDrum);
    rig.probe(21, ProbeEngine::Signal::Constant, 0.5f);
    rig.voice->setParameter(VoiceParamId::Output, c.output);
    rig.mod.lfo[VoiceModulation::LfoPan].value = c.pan;
    rig.noteOn(60);
    rig.block();
    // 0.4 is the probe's 0.5 times the bass-drum slot's 0.8 gain, so the ratio is the routing
    // factor alone.
    EXPECT_NEAR(rig.left[5] / 0.4f, c.left, 1e-5f) << "output " << c.output << " pan " << c.pan;
    EXPECT_NEAR(rig.right[5] / 0.4f, c.right, 1e-5f) << "output " << c.output << " pan " << c.pan;
  }
}

TEST(OscVoice, SwitchRampAfterTheFirstSelection) {
  struct Case {
    float rampTime;
    float firstSampleAfterSwitch;
  };
  // Ramp time 0.1 at 48 kHz gives 4800 samples, so the new engine's first sample is 1/4800 of
  // full; ramp time 0 switches at full level.
  const Case cases[] = {{0.1f, 1.0f / 4800.0f}, {0.0f, 1.0f}};
  for (const auto& c : cases) {
    Rig rig(48000.0f, kUserBassDrum);
    rig.probe(21, ProbeEngine::Signal::Constant, 0.5f);
    rig.probe(22, ProbeEngine::Signal::Constant, 0.5f);  // snare slot, same gain
    rig.voice->setParameter(VoiceParamId::RampTime, c.rampTime);
    rig.noteOn(60);
    rig.block();
    EXPECT_NEAR(rig.left[0] / (0.70710678f * 0.4f), 1.0f, 1e-5f) << "no ramp at first selection";
    // User 14 is slot 22, the snare probe.
    rig.voice->setParameter(VoiceParamId::Engine, 14);
    rig.block();
    EXPECT_NEAR(rig.left[0] / (0.70710678f * 0.4f), c.firstSampleAfterSwitch, 1e-5f)
        << "ramp " << c.rampTime;
  }
}

TEST(OscVoice, PitchIsTheSameAtEveryRate) {
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
    Rig rig(rate);
    ProbeEngine* p = rig.probe(8);
    rig.voice->setParameter(VoiceParamId::LpgColor, 1.0f);  // gate filter open wide
    rig.noteOn(69);
    std::vector<float> out;
    // At 12 samples a block, rate / 12 blocks is one second at any rate.
    rig.blocks(static_cast<int>(rate / 12.0f));  // one second to settle
    rig.blocks(static_cast<int>(rate / 12.0f), &out);
    EXPECT_EQ(p->last.pitch, 69.0f) << rate;
    // The same expected frequency within 0.05 Hz at every rate shows that the voice's pitch does
    // not depend on the sample rate.
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(out, rate), 441.17, 0.05) << rate;
  }
}

TEST(OscVoice, RealEnginePitchIsTheSameAtEveryRate) {
  // The two-operator FM engine without modulation (timbre 0) plays a pure
  // sine at the note.
  constexpr int kUserTwoOpFm = 2;
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
    Rig rig(rate, kUserTwoOpFm);
    rig.voice->setParameter(VoiceParamId::Timbre, 0.0f);
    rig.voice->setParameter(VoiceParamId::Harmonics, 0.3f);
    rig.voice->setParameter(VoiceParamId::LpgColor, 1.0f);
    rig.noteOn(69);
    std::vector<float> out;
    // Half a second to settle, then one second measured.
    rig.blocks(static_cast<int>(rate / 24.0f));
    rig.blocks(static_cast<int>(rate / 12.0f), &out);
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(out, rate), 441.17, 0.05) << rate;
  }
}

// Every slot, with its real engine and with a loud probe in its place, at
// every rate: output stays finite and bounded, and a released note ends in
// silence without denormals.
TEST(OscVoice, EverySlotRendersFiniteBoundedOutput) {
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
    for (int slot = 0; slot < 24; ++slot) {
      for (bool loudProbe : {false, true}) {
        Rig rig(rate, osc::InternalToUser(slot));
        if (loudProbe) rig.probe(slot, ProbeEngine::Signal::Noise, 2.0f);
        rig.voice->setParameter(VoiceParamId::TimbreMod, 0.7f);
        rig.voice->setParameter(VoiceParamId::FmMod, -0.6f);
        rig.voice->setParameter(VoiceParamId::MorphMod, 0.5f);
        rig.voice->setParameter(VoiceParamId::Output, 2.0f);
        rig.voice->setVelocityModAmount(0.5f);
        // Notes 30 + 3·slot spread the slots from 30 up to 99, and velocity 127 gives the largest
        // velocity modulation.
        rig.noteOn(30 + slot * 3, 127);
        float peak = 0.0f;
        bool finite = true, subnormal = false;
        auto check = [&]() {
          for (int i = 0; i < 12; ++i)
            for (float v : {rig.left[i], rig.right[i]}) {
              finite = finite && std::isfinite(v);
              peak = std::max(peak, std::fabs(v));
              subnormal = subnormal || std::fpclassify(v) == FP_SUBNORMAL;
            }
        };
        // A tenth of a second in 12-sample blocks, 400 blocks at 48 kHz; the note is held for two
        // tenths.
        const int blocksPerTenth = static_cast<int>(rate / 120.0f);
        for (int b = 0; b < 2 * blocksPerTenth; ++b) {
          rig.block();
          check();
        }
        rig.voice->noteOff(true);
        int b = 0;
        while (rig.block() && b++ < 5 * blocksPerTenth) check();
        const std::string name =
            std::to_string(slot) + (loudProbe ? " probe @ " : " @ ") + std::to_string(rate);
        EXPECT_TRUE(finite) << name;
        EXPECT_LE(peak, 4.0f) << name;
        EXPECT_FALSE(subnormal) << name;
        // Self-enveloped ordinary engines keep the voice up until it is reused;
        // so does the speech engine in its word-bank range (the rig's
        // harmonics 0.5), where it reports itself enveloped.
        const bool reportsEnveloped = slot == OscVoice::kSpeechSlot && !loudProbe;
        // Six-operator slots are left out, so they must go idle after release whatever their
        // enveloped flag says.
        const bool staysActive =
            (osc::kEngineSlots[slot].enveloped || reportsEnveloped) && !osc::IsSixOpSlot(slot);
        EXPECT_EQ(rig.voice->isIdle(), !staysActive) << name;
      }
    }
  }
}

TEST(OscVoice, DisplayRecordFollowsTheBlock) {
  Rig rig;
  rig.probe(8);
  tevra::VoiceDisplayState display;
  rig.voice->setDisplayState(&display);
  rig.mod.mpe.timbre = 0.25f;
  rig.noteOn(69);
  rig.blocks(2);
  EXPECT_NEAR(display.note.load(), (69.0f + 0.9975f * 0.0f + 119.0f) / 239.0f, 0.02f);
  // Timbre 0.5 plus the MPE timbre offset of 0.25 gives 0.75.
  EXPECT_NEAR(display.timbre.load(), 0.75f, 1e-6f);
  EXPECT_NEAR(display.harmonics.load(), 0.5f, 1e-6f);
  EXPECT_TRUE(display.active.load());
}

}  // namespace
