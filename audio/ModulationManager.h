#pragma once

// The four LFOs of every voice and their mix onto the six modulation
// destinations. The parameter dispatch writes the LFO settings from any
// thread as relaxed atomics; the render takes them over at its next block and
// owns everything else, so the LFOs advance without a lock.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "VoiceModulation.h"

namespace tevra::modulation {

// The four LFOs of a voice.
enum class ModSource : int { Lfo1 = 0, Lfo2, Lfo3, Lfo4 };

enum LfoShape : int { Sine = 0, Triangle, RampUp, RampDown, Pulse, SampleAndHold };
enum RetriggerMode : int { ReTrig = 0, OneShot = 1, Free = 2 };

inline constexpr int kNumSources = 4;
inline constexpr int kNumVoices = 8;
inline constexpr int kNumDestinations = VoiceModulation::kNumLfoDestinations;
inline constexpr int kBlockSize = 12;
inline constexpr int kNumSyncFractions = 18;

// Note length in whole notes of each "LFO n Sync Fraction" choice. The
// triplets are not exact thirds; stored sounds were made with these.
inline constexpr float lfoSyncValues[kNumSyncFractions] = {
    8.0f,      4.0f,     2.0f,     1.3333334f, 1.0f,    0.75f,       0.5f,    0.375f,    0.33335f,
    0.25f,     0.1875f,  0.166675f, 0.125f,    0.09375f, 0.0833375f, 0.0625f, 0.03125f,  0.015625f};

// XY pad weights of the four LFOs for one destination at (x, y): the nearer
// an enabled LFO's corner, the larger its share; the shares of the enabled
// LFOs add up to 1, and all are 0 when none is enabled.
void xyWeights(float x, float y, const bool enabled[kNumSources], const float cornerX[kNumSources],
               const float cornerY[kNumSources], float weights[kNumSources]) noexcept;

// xyWeights of one pad, taken again only when its position or the set of
// enabled LFOs changed: the pad rarely moves, the exponentials cost. The
// corners must stay the same for the memo's lifetime.
class XyWeightMemo {
 public:
  const float* weights(float x, float y, const bool enabled[kNumSources], const float cornerX[kNumSources],
                       const float cornerY[kNumSources]) noexcept;

 private:
  bool valid = false;
  float lastX = 0.0f, lastY = 0.0f;
  bool lastEnabled[kNumSources] = {};
  float memo[kNumSources] = {};
};

// What the editor's LFO views show of one LFO of one voice. Written only by
// the render, once per internal block; readers may see fields of two blocks.
struct LfoDisplayState {
  std::atomic<float> phase{0.0f};
  std::atomic<float> fadeGain{0.0f};
  std::atomic<float> sampleValue{0.0f};      // the sample-and-hold level now held
  std::atomic<float> nextSampleValue{0.0f};  // the level of the next cycle
};

class ModulationManager {
 public:
  ModulationManager();
  ModulationManager(const ModulationManager&) = delete;
  ModulationManager& operator=(const ModulationManager&) = delete;

  // ---- settings, any thread: each acts on that LFO of all eight voices ----
  void setFrequency(ModSource s, float hz) noexcept;
  void setSync(ModSource s, bool on) noexcept;
  void setSyncFraction(ModSource s, int index) noexcept;
  // The running phase moves by the change, so a running LFO jumps by it.
  void setPhase(ModSource s, float startPhase) noexcept;
  void setFadeIn(ModSource s, float seconds) noexcept;
  // "Free" also restarts the LFO once; other values change nothing.
  void setRetrigger(ModSource s, int mode) noexcept;
  // 0 sine, 1 triangle, 2 ramp up, 3 ramp down, 4 pulse, 5 sample-and-hold;
  // anything else is a sine.
  void setShape(ModSource s, int shape) noexcept;
  // Overall depth of an XY destination (0..5).
  void setAmount(int destination, float amount) noexcept;

  // ---- render (audio thread, or while no render runs) ----
  void prepare(double sampleRate) noexcept;
  void setTempo(float bpm) noexcept;
  // Restarts the voice's LFOs that are set to retrigger (a note start).
  void retrigger(int voice) noexcept;
  // The destination depths from this host block's XY weights (per
  // destination, per LFO) and the amounts.
  void mix(const float weights[kNumDestinations][kNumSources]) noexcept;
  // The same from the pads' positions (x and y per destination) and the
  // enabled LFOs, the weights of an unmoved pad reused.
  void mixPads(const float x[kNumDestinations], const float y[kNumDestinations], const bool enabled[kNumSources],
               const float cornerX[kNumSources], const float cornerY[kNumSources]) noexcept;
  // MPE modulation of LFO 1's rate for one voice, -1..1 (0 for an idle voice).
  void setLfo1RateModulation(int voice, float amount) noexcept;
  // The same for every voice at once: what eight calls in voice order do.
  void setLfo1RateModulations(const float (&perVoice)[kNumVoices]) noexcept;
  // Advances all 32 LFOs by one internal block of 12 samples.
  void process() noexcept;
  // The voice's six destinations after the last process().
  void fill(int voice, VoiceModulation::Lfo (&destinations)[kNumDestinations]) const noexcept;

  // ---- queries (render thread) ----
  float output(int voice, int lfo) const noexcept { return ramps[lfo].out[voice]; }
  float depth(int destination, int lfo) const noexcept { return depths[destination][lfo]; }
  // Phase step per sample now in use.
  float increment(int voice, int lfo) const noexcept { return lfos[lfo].increment[voice]; }
  // Any thread: what the editor shows.
  const LfoDisplayState& display(int voice, int lfo) const noexcept { return displays[voice][lfo]; }

 private:
  // What the dispatch writes for one LFO of all voices.
  struct Settings {
    std::atomic<float> frequency{1.0f};
    std::atomic<bool> syncOn{false};
    std::atomic<int> syncFraction{4};  // index; 1/1 until the dispatch says otherwise
    std::atomic<float> startPhase{0.0f};
    std::atomic<float> fadeInSeconds{0.0f};
    std::atomic<int> shape{Sine};
    std::atomic<int> retrigger{ReTrig};
    std::atomic<uint32_t> retriggerChanges{0};  // every setRetrigger with a valid mode
    std::atomic<uint32_t> freeRestarts{0};      // every switch to "Free"
  };

  // The same, as the render last took it over.
  struct Applied {
    float frequency = 1.0f;
    bool syncOn = false;
    float syncFraction = 1.0f;
    float startPhase = 0.0f;
    int fadeInSamples = 0;
    float fadeInSeconds = 0.0f;
    int shape = Sine;
    bool retriggerOn = true;
    bool oneShot = false;
    uint32_t retriggerChanges = 0;
    uint32_t freeRestarts = 0;
  };

  // One LFO in the eight voices, the render's own: a row per field, so that
  // a block advances the voices side by side.
  struct alignas(32) LfoRows {
    float phase[kNumVoices] = {};
    float increment[kNumVoices] = {};
    float heldValue[kNumVoices] = {};
    float sampleValue[kNumVoices] = {};
    float nextSampleValue[kNumVoices] = {};
    int32_t fadeCounter[kNumVoices] = {};
    int32_t oneShotDone[kNumVoices] = {};  // 0 or 1
    int32_t wrapped[kNumVoices] = {};      // 0 or 1
    float frequencyOffset[kNumVoices] = {};  // Hz, LFO 1 only (MPE)
    float syncModulation[kNumVoices] = {};   // LFO 1 only (MPE)
    uint64_t randomState[kNumVoices] = {42, 42, 42, 42, 42, 42, 42, 42};
  };
  static_assert(kNumVoices == 8, "the random states start as eight");

  // The outputs' linear ramps of one LFO in the eight voices, side by side:
  // per voice the steps of juce::SmoothedValue<float, Linear> (same
  // operations, same bits), in rows that advance four voices to a vector.
  struct alignas(32) Ramps {
    float current[kNumVoices] = {};
    float target[kNumVoices] = {};
    float step[kNumVoices] = {};
    int32_t countdown[kNumVoices] = {};
    int32_t fresh[kNumVoices] = {};  // the next value is taken at once
    float out[kNumVoices] = {};
  };

  void takeSettings() noexcept;
  void rateModulation(int voice, float amount) noexcept;
  void mixDestinations() noexcept;
  void restart(int voice, int source) noexcept;
  static void advanceRamps(Ramps& r, const float (&values)[kNumVoices], int steps) noexcept;
  void recomputeIncrements(int source) noexcept;
  float incrementFor(const Applied& a, float frequencyOffset, float syncModulation) const noexcept;
  static float draw(uint64_t& randomState) noexcept;
  static void advanceLfos(const Applied& a, LfoRows& l, float (&values)[kNumVoices],
                          float (&gains)[kNumVoices]) noexcept;

  Settings settings[kNumSources];
  std::atomic<uint32_t> settingsVersion{0};
  std::atomic<float> amounts[kNumDestinations] = {};

  // Render side.
  Applied applied[kNumSources];
  uint32_t seenVersion = 0;
  double sampleRate = 44100.0;
  float tempo = 120.0f;
  LfoRows lfos[kNumSources];
  Ramps ramps[kNumSources];
  int rampSteps = 0;  // 10 ms at the rate, from prepare() on
  float depths[kNumDestinations][kNumSources] = {};
  bool destinationActive[kNumDestinations] = {};
  alignas(32) float mixed[kNumDestinations][kNumVoices] = {};
  XyWeightMemo padWeights[kNumDestinations];
  LfoDisplayState displays[kNumVoices][kNumSources];
};

}  // namespace tevra::modulation
