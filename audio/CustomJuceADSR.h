#pragma once

#include <cmath>
#include <cstdint>

namespace tevra { struct ActiveVoiceList; }

// Four-stage envelope of the voices. The attack rises linearly from whatever
// level the envelope had, so a retrigger never jumps; decay and release follow
// 1 - log10(1 + 9p) of their phase. Rates are recomputed only when a parameter
// changes, and an amplitude envelope that falls idle takes its voice out of
// the processor's active-voice list.
class CustomJuceADSR {
 public:
  struct Parameters {
    float attack = 0.1f;
    float decay = 0.1f;
    float sustain = 1.0f;
    float release = 0.1f;
  };

  enum State : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

  CustomJuceADSR();

  void setParameters(const Parameters& newParameters);
  const Parameters& getParameters() const { return parameters; }

  // Stores the rate only: attack and decay keep their rates until a
  // parameter changes; the release rate follows at the next noteOff.
  void setSampleRate(double newSampleRate) { sampleRate = newSampleRate; }
  double getSampleRate() const { return sampleRate; }

  void bindActiveVoiceList(tevra::ActiveVoiceList* list, int32_t voiceNumber) {
    activeVoices = list;
    voice = voiceNumber;
  }

  // Inline: it runs per sample and channel while a stage moves. The spans
  // (1 - start) are taken when their start changes, same floats as before.
  float getNextSample() {
    switch (state) {
      case Attack:
        attackPhase += attackRate;
        level = attackSpan * attackPhase + attackStartLevel;
        if (attackPhase >= 1.0f) {
          level = 1.0f;
          goToNextState();
        }
        break;
      case Decay:
        decayPhase += decayRate;
        level = parameters.sustain + decaySpan * (1.0f - std::log10(1.0f + 9.0f * decayPhase));
        if (decayPhase >= 1.0f) {
          level = parameters.sustain;
          state = Sustain;
        }
        break;
      case Sustain:
        level = parameters.sustain;
        break;
      case Release:
        releasePhase += releaseRate;
        level = releaseStartLevel * (1.0f - std::log10(1.0f + 9.0f * releasePhase));
        if (releasePhase >= 1.0f) reset();
        break;
      default:
        return 0.0f;
    }
    return level;
  }
  // The next n levels, to the bit what n calls of getNextSample return: the
  // phases of a decay or release step one by one, then its curve in one pass.
  void fill(float* out, int n);
  void goToNextState();
  void noteOn();
  void noteOff(bool allowRelease);
  void reset();

  bool isIdle() const { return state == Idle; }
  bool isActive() const { return state != Idle; }
  int32_t getState() const { return state; }
  float getLevel() const { return level; }

 private:
  float rateFor(float seconds) const;
  void leaveActiveVoiceList();

  tevra::ActiveVoiceList* activeVoices = nullptr;
  int32_t voice = -1;
  int32_t state = Idle;
  Parameters parameters;
  double sampleRate = 44100.0;
  float level = 0.0f;
  float attackRate, decayRate, releaseRate;
  float attackStartLevel = 0.0f;
  float attackSpan = 1.0f;  // 1 - attackStartLevel
  float decaySpan = 0.0f;   // 1 - parameters.sustain
  float releaseStartLevel = 1.0f;
  float attackPhase = 0.0f, decayPhase = 0.0f, releasePhase = 0.0f;
};
