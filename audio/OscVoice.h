#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>

#include "ChannelPostProcessor.h"
#include "CustomJuceADSR.h"
#include "Engine.h"
#include "EngineSlotTypes.h"
#include "EngineSlots.h"
#include "LowPassGate.h"
#include "StickyQuantizer.h"
#include "VoiceDisplayState.h"
#include "VoiceModulation.h"
#include "VoiceParamId.h"
#include "dsplib/BufferAllocator.h"

namespace tevra {

struct ActiveVoiceList;

// The engines of several voices that render together (see OscVoice::startBlock).
// Built afresh every block, not cleared: only the first fmCount entries are
// ever set or read.
struct TogetherRender {
  static constexpr int kMax = 8;
  slot_types::FMEngine* fm[kMax];
  const osc::EngineParameters* fmParameters[kMax];
  float* fmOut[kMax];
  float* fmAux[kMax];
  int fmCount = 0;
  slot_types::SixOpEngine* sixOp[kMax];
  const osc::EngineParameters* sixOpParameters[kMax];
  float* sixOpOut[kMax];
  float* sixOpAux[kMax];
  int sixOpCount = 0;
  // A voice before rendered its engine alone. The six-operator engines draw
  // from the generator every engine shares: rendered here, ahead of the
  // engines rendered alone, they would take other draws.
  bool aloneBefore = false;

  void render();
};

// One of the eight voices: every engine in its own slot over one shared
// arena, two envelopes, the low-pass gate and the state one 12-sample block
// carries into the next. The processor holds eight in a VoiceArray.
class OscVoice {
 public:
  static constexpr int kBlockSize = static_cast<int>(osc::kEngineBlockSize);
  static constexpr int kBufferSize = 24;
  static constexpr int kSpeechSlot = osc::UserToInternal(osc::user_engine::kSpeech);
  static constexpr int kChiptuneSlot = osc::UserToInternal(osc::user_engine::kChiptune);

  OscVoice();
  OscVoice(const OscVoice&) = delete;
  OscVoice& operator=(const OscVoice&) = delete;

  // ---- processor side (any thread unless noted) ----

  // Audio thread (or while no render runs).
  void prepareToPlay(float sampleRate, int blockSize);

  // Parameter thread or audio thread. The note release of a Harmonics change
  // and the ramp reset of RampTime are handed to the audio thread and take
  // effect before the voice's next block or note.
  void setParameter(VoiceParamId id, float value);
  float getParameter(VoiceParamId id) const {
    return parameters[static_cast<int>(id)].load(std::memory_order_relaxed);
  }

  // Audio thread.
  void noteOn(int note, int velocity);
  void noteOff(bool allowRelease);

  // Thread-safe variant of noteOff for callers off the audio thread.
  void requestNoteOff(bool allowRelease);

  // Copies a 4096-byte user-data block (or marks "built-in data" when
  // hasCustomData is false) and asks the render to hand it to the engine.
  void setUserData(const uint8_t* data, bool hasCustomData);
  const uint8_t* getUserData() const { return userData; }

  void setPitchBend(float semitones) { pitchBend.store(semitones, std::memory_order_relaxed); }
  void setVelocityVolumeAmount(float a) { velocityVolumeAmount.store(a, std::memory_order_relaxed); }
  void setVelocityModAmount(float a) { velocityModAmount.store(a, std::memory_order_relaxed); }
  void requestMpeGainReset() { mpeGainResetRequest.store(true); }

  // Bound by the processor's preparation.
  void bindActiveVoiceList(ActiveVoiceList* list, int voiceNumber) {
    amplitudeEnvelope.bindActiveVoiceList(list, voiceNumber);
  }
  void setDisplayState(VoiceDisplayState* display) { displayState = display; }

  // ---- render (audio thread) ----

  // Renders one 12-sample block of an active voice into left and right
  // (at least 12 floats each; cleared, then filled), after the envelopes and
  // gains and before the voice filter. An idle voice renders nothing, leaves
  // left and right alone and returns false: the caller then only advances its
  // filter's smoothing.
  bool renderBlock(const VoiceModulation& modulation, float* left, float* right);

  // renderBlock in steps, so that the processor can run the engines that
  // render faster together, and the gate filters of all voices, side by
  // side: startBlock (false: idle, nothing more to do); the engine, either
  // through joinTogether (true: it renders with TogetherRender::render) or
  // renderEngine; afterEngine, which writes the gate lanes it leaves (0..2,
  // returned; valid until finishBlock) to `gates`, for
  // ChannelPostProcessor::ProcessGates; finishBlock.
  bool startBlock(const VoiceModulation& modulation);
  bool joinTogether(TogetherRender& together);
  void renderEngine();
  int afterEngine(ChannelPostProcessor::GateLane* gates);
  void finishBlock(float* left, float* right);
  static constexpr int kTogether = TogetherRender::kMax;

  // The voice filter's modulation for this block, and whether it should jump
  // to its target (the gate is up).
  static float filterModulation(const VoiceModulation& m) {
    const float v = m.lfo[VoiceModulation::LfoCutoff].value + m.mpe.filter;
    return !(v >= -1.0f) ? -1.0f : (v > 1.0f ? 1.0f : v);
  }
  bool isGateHigh() const { return gate; }
  // The same modulation as the last renderBlock took it: what the voice
  // filter gets after that block (JuceDJFilter::setModulation).
  float getFilterModulation() const { return filterModulationValue; }

  // ---- queries ----
  int getNote() const { return note.load(std::memory_order_relaxed); }
  bool isActive() const { return !amplitudeEnvelope.isIdle(); }
  bool isIdle() const { return amplitudeEnvelope.isIdle(); }
  bool isGatedMode() const { return gatedMode.load(std::memory_order_relaxed); }
  bool isKeyDown() const { return keyDown; }
  int getCurrentEngine() const { return currentEngine; }
  float getSampleRate() const { return sampleRate; }
  float getVelocityGain() const { return velocityGain; }
  float getLatchedHarmonics() const { return latchedHarmonics; }
  const CustomJuceADSR& getAmplitudeEnvelope() const { return amplitudeEnvelope; }
  const CustomJuceADSR& getSixOpEnvelope() const { return sixOpEnvelope; }
  int getSwitchRampLength() const { return switchRampLength; }
  int getMpeGainRampLength() const { return mpeGainRampLength; }
  float getMpeGain() const { return mpeGain.getCurrentValue(); }
  int getEngineCount() const { return engineCount; }
  osc::Engine* getEngine(int slot) const { return engines[osc::ClampEngineIndex(slot)]; }

  // Puts another engine into a slot (tests, benches). The engine keeps its
  // own gains and flag and is not given the arena.
  void setEngine(int slot, osc::Engine* engine) { engines[osc::ClampEngineIndex(slot)] = engine; }

 private:
  enum PendingRequest : int {
    RequestRelease = 1,
    RequestStop = 2,
    RequestSixOpRelease = 4,
    RequestRampReset = 8,
  };

  void applyPendingRequests();
  void releaseNote(bool allowRelease);
  int getMPEEngineIndex(float engineParameter);
  int chooseEngine(int32_t user);
  void switchEngine(int slot, int userNumber, float baseNote);
  float velocityGainFor(float v) const;
  float param(VoiceParamId id) const { return getParameter(id); }

  std::atomic<bool> reloadPending{false};
  std::atomic<bool> customData{false};
  bool gate = false;
  std::atomic<float> parameters[kNumVoiceParams];
  std::atomic<int32_t> note{-1};  // also read by the parameter thread's note-hold release
  float velocity = 0.0f;
  float velocityGain = 0.0f;
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mpeGain{1.0f};
  bool mpeGainSnap = false;
  std::atomic<bool> mpeGainResetRequest{false};
  std::atomic<bool> gatedMode{true};
  bool keyDown = false;
  CustomJuceADSR amplitudeEnvelope;
  CustomJuceADSR sixOpEnvelope;
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> switchRamp{1.0f};
  bool patchChangePending = false;
  bool noteStartPending = false;
  float workLeft[kBufferSize] = {};
  float workRight[kBufferSize] = {};
  float sampleRate = dsplib::kBaseSampleRate;

  StickyQuantizer engineQuantizer{osc::kNumEngineSlots, 0.05f, static_cast<float>(osc::kNumEngineSlots - 1), 0.0f, 0};
  // The quantiser is a function of its inputs and its last step: while
  // those hold, so does the slot.
  bool engineChoiceValid = false;
  float engineChoiceBase = 0.0f, engineChoiceOffset = 0.0f;
  int32_t engineChoiceLast = 0;
  bool firstSelection = true;
  int32_t currentEngine = -1;
  float mpeEngineOffset = 0.0f;
  float previousFrequency = 0.0f;
  bool sixOpCurrent = false;
  float mpeNoteOffset = 0.0f, mpeHarmonicsOffset = 0.0f, mpeTimbreOffset = 0.0f,
        mpeMorphOffset = 0.0f;
  bool waveTerrain = false;
  std::atomic<float> pitchBend{0.0f};
  std::atomic<float> velocityVolumeAmount{0.0f};
  std::atomic<float> velocityModAmount{0.0f};
  float decayEnvelope = 0.0f;
  // The gate's short decay, taken again only when its control or the rate moves.
  bool shortDecayValid = false;
  float shortDecayControl = 0.0f, shortDecayRate = 0.0f, shortDecayValue = 0.0f;
  LowPassGate lowPassGate;
  ChannelPostProcessor mainPost;
  ChannelPostProcessor auxPost;
  osc::Engine* engines[osc::kNumEngineSlots] = {};
  int32_t engineCount = osc::kNumEngineSlots;
  float mainOut[kBufferSize] = {};
  float auxOut[kBufferSize] = {};
  float panOffset = 0.0f;
  // Carried from startBlock to finishBlock.
  osc::EngineParameters blockEngineParameters;
  bool blockSelfEnveloped = false;
  float blockShortDecay = 0.0f, blockVelocityFactor = 1.0f, blockLpgDecay = 0.0f, blockLpgColor = 0.0f;
  int blockOutput = 0;
  bool blockFreeAmplitude = false;
  float blockHeldLevel = 0.0f;
  // The pan law of the last pan seen.
  bool panLawValid = false;
  float panLawPan = 0.0f, panLawCos = 1.0f, panLawSin = 0.0f;
  float filterModulationValue = 0.0f;
  VoiceDisplayState* displayState = nullptr;
  float latchedHarmonics = 0.0f;
  float harmonicsLfoOffsetAtLatch = 0.0f;
  StickyQuantizer patchQuantizer{32, 0.005f, 32.0f, -0.5f, 0};

  std::atomic<int> pendingRequests{0};
  int switchRampLength = 0;
  int mpeGainRampLength = 0;

  // What a block does not touch, after all that it does: the voice's state
  // per block then shares a few cache lines and pages. The engine playing is
  // reached through engines[].
  // Engines in the order of the user-facing numbers; one six-operator object
  // serves three slots.
  slot_types::VirtualAnalogEngine virtualAnalog;
  slot_types::WaveshapingEngine waveshaping;
  slot_types::FMEngine fm;
  slot_types::GrainEngine grain;
  slot_types::AdditiveEngine additive;
  slot_types::WavetableEngine wavetable;
  slot_types::ChordEngine chord;
  slot_types::SpeechEngine speech;
  slot_types::SwarmEngine swarm;
  slot_types::NoiseEngine noise;
  slot_types::ParticleEngine particle;
  slot_types::StringEngine string;
  slot_types::ModalEngine modal;
  slot_types::BassDrumEngine bassDrum;
  slot_types::SnareDrumEngine snareDrum;
  slot_types::HiHatEngine hiHat;
  slot_types::VirtualAnalogVCFEngine virtualAnalogVcf;
  slot_types::PhaseDistortionEngine phaseDistortion;
  slot_types::SixOpEngine sixOp;
  slot_types::WaveTerrainEngine waveTerrainEngine;
  slot_types::StringMachineEngine stringMachine;
  slot_types::ChiptuneEngine chiptune;
  alignas(16) uint8_t arena[osc::kEngineArenaSize] = {};
  std::unique_ptr<dsplib::BufferAllocator> allocator;
  uint8_t userData[4096] = {};
};

}  // namespace tevra
