/*
 * Generates a per-sample ADSR envelope and, once it falls idle, takes its voice out of the shared
 * active-voice list. Stage rates are per-sample phase steps derived from the parameters; fill
 * renders decay and release in chunks along a logarithmic curve, while other stages go through
 * getNextSample.
 */
#include "CustomJuceADSR.h"

#include "ActiveVoiceList.h"

CustomJuceADSR::CustomJuceADSR() {
  attackRate = rateFor(parameters.attack);
  decayRate = rateFor(parameters.decay);
  releaseRate = rateFor(parameters.release);
}

// A non-positive or NaN time gives -1, meaning the stage is skipped; otherwise the per-sample
// phase step, e.g. 0.5 s at 48000 Hz gives 1/24000.
float CustomJuceADSR::rateFor(float seconds) const {
  if (!(seconds > 0.0f)) return -1.0f;
  return static_cast<float>(1.0 / (static_cast<double>(seconds) * sampleRate));
}

void CustomJuceADSR::setParameters(const Parameters& p) {
  if (p.attack == parameters.attack && p.decay == parameters.decay &&
      p.sustain == parameters.sustain && p.release == parameters.release)
    return;

  parameters = p;
  decaySpan = 1.0f - p.sustain;
  attackRate = rateFor(p.attack);
  decayRate = rateFor(p.decay);
  releaseRate = rateFor(p.release);

  // A stage that has become instant, or a decay whose sustain already reaches the current level,
  // would never end, so it is left at once.
  if ((state == Attack && attackRate <= 0.0f) ||
      (state == Decay && (decayRate <= 0.0f || parameters.sustain >= level)) ||
      (state == Release && releaseRate <= 0.0f))
    goToNextState();
}

void CustomJuceADSR::fill(float* out, int n) {
  constexpr int kChunk = 32;
  int k = 0;
  while (k < n) {
    if (state != Decay && state != Release) {
      out[k++] = getNextSample();
      continue;
    }
    // A stretch of decay or release: the phases one by one as getNextSample
    // steps them, up to the step that ends the stage; then the curve.
    const bool decay = state == Decay;
    const float rate = decay ? decayRate : releaseRate;
    float phase = decay ? decayPhase : releasePhase;
    float curve[kChunk];
    const int limit = n - k < kChunk ? n - k : kChunk;
    int j = 0;
    bool ended = false;
    while (j < limit && !ended) {
      phase += rate;
      // log10(1 + 9 * phase) runs from 0 to 1 as phase does, e.g. phase 0.5 gives about 0.74, so a
      // decay from 1 to sustain 0.5 stands near 0.63.
      curve[j++] = 1.0f + 9.0f * phase;
      ended = phase >= 1.0f;
    }
    for (int t = 0; t < j; ++t) curve[t] = std::log10(curve[t]);
    float* const o = out + k;
    if (decay) {
      decayPhase = phase;
      const float sustain = parameters.sustain, span = decaySpan;
      for (int t = 0; t < j; ++t) o[t] = sustain + span * (1.0f - curve[t]);
      if (ended) {
        o[j - 1] = sustain;
        state = Sustain;
      }
    } else {
      releasePhase = phase;
      const float start = releaseStartLevel;
      for (int t = 0; t < j; ++t) o[t] = start * (1.0f - curve[t]);
      if (ended) {
        reset();
        o[j - 1] = 0.0f;
      }
    }
    // Keeping level at the last sample lets a later noteOff or noteOn start from where the curve
    // stopped.
    level = o[j - 1];
    k += j;
  }
}

void CustomJuceADSR::goToNextState() {
  switch (state) {
    case Attack:
      state = decayRate > 0.0f ? Decay : Sustain;
      break;
    case Decay:
      state = Sustain;
      break;
    case Release:
      reset();
      break;
    default:
      break;
  }
}

void CustomJuceADSR::noteOn() {
  attackPhase = decayPhase = releasePhase = 0.0f;
  if (attackRate > 0.0f) {
    // The attack starts from the current level, so a retrigger does not jump to zero.
    attackStartLevel = level;
    attackSpan = 1.0f - level;
    state = Attack;
  } else if (decayRate > 0.0f) {
    level = 1.0f;
    state = Decay;
  } else {
    level = parameters.sustain;
    state = Sustain;
  }
}

void CustomJuceADSR::noteOff(bool allowRelease) {
  if (state == Idle) return;
  if (allowRelease && parameters.release > 0.0f) {
    if (state != Release) {
      releaseStartLevel = level;
      releaseRate = rateFor(parameters.release);
      state = Release;
    }
  } else {
    // Without a release the voice stops at once and leaves the active-voice list.
    reset();
  }
}

void CustomJuceADSR::reset() {
  level = 0.0f;
  state = Idle;
  leaveActiveVoiceList();
}

void CustomJuceADSR::leaveActiveVoiceList() {
  // A voice not in the list leaves it unchanged.
  if (activeVoices != nullptr && voice != -1) activeVoices->remove(voice);
}
