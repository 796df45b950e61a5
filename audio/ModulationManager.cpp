#include "audio/ModulationManager.h"

#include <cmath>

#include "audio/SameBits.h"

namespace tevra::modulation {

namespace {

constexpr float kTwoPi = 6.28318548f;
constexpr uint64_t kRandomMask = (uint64_t{1} << 48) - 1;

inline float clampFloat(float x, float lo, float hi) noexcept {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

inline float frac(float x) noexcept { return x - std::floor(x); }

inline int sourceIndex(ModSource s) noexcept {
  const int i = static_cast<int>(s);
  return i < 0 ? 0 : (i >= kNumSources ? kNumSources - 1 : i);
}

}  // namespace

void xyWeights(float x, float y, const bool enabled[kNumSources], const float cornerX[kNumSources],
               const float cornerY[kNumSources], float weights[kNumSources]) noexcept {
  float sum = 0.0f;
  for (int i = 0; i < kNumSources; ++i) {
    const float dx = x - cornerX[i];
    const float dy = y - cornerY[i];
    weights[i] = enabled[i] ? std::exp(-8.0f * std::sqrt(dx * dx + dy * dy)) : 0.0f;
    sum += weights[i];
  }
  for (int i = 0; i < kNumSources; ++i) weights[i] = sum > 0.0f ? weights[i] / sum : 0.0f;
}

const float* XyWeightMemo::weights(float x, float y, const bool enabled[kNumSources], const float cornerX[kNumSources],
                                   const float cornerY[kNumSources]) noexcept {
  bool same = valid && SameBits(x, lastX) && SameBits(y, lastY);
  for (int i = 0; i < kNumSources; ++i) same = same && enabled[i] == lastEnabled[i];
  if (!same) {
    xyWeights(x, y, enabled, cornerX, cornerY, memo);
    lastX = x;
    lastY = y;
    for (int i = 0; i < kNumSources; ++i) lastEnabled[i] = enabled[i];
    valid = true;
  }
  return memo;
}

ModulationManager::ModulationManager() {
  for (auto& a : amounts) a.store(0.0f, std::memory_order_relaxed);
  for (auto& voice : lfos)
    for (auto& lfo : voice) lfo.increment = incrementFor(applied[0], lfo);
}

// ---- settings (any thread) ----
// Each setter stores its value, then bumps the version the render looks at.

void ModulationManager::setFrequency(ModSource s, float hz) noexcept {
  settings[sourceIndex(s)].frequency.store(hz, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setSync(ModSource s, bool on) noexcept {
  settings[sourceIndex(s)].syncOn.store(on, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setSyncFraction(ModSource s, int index) noexcept {
  const int i = index < 0 ? 0 : (index >= kNumSyncFractions ? kNumSyncFractions - 1 : index);
  settings[sourceIndex(s)].syncFraction.store(i, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setPhase(ModSource s, float startPhase) noexcept {
  settings[sourceIndex(s)].startPhase.store(clampFloat(startPhase, 0.0f, 1.0f), std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setFadeIn(ModSource s, float seconds) noexcept {
  settings[sourceIndex(s)].fadeInSeconds.store(clampFloat(seconds, 0.0f, 3600.0f), std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setRetrigger(ModSource s, int mode) noexcept {
  if (mode != ReTrig && mode != OneShot && mode != Free) return;
  auto& in = settings[sourceIndex(s)];
  in.retrigger.store(mode, std::memory_order_relaxed);
  in.retriggerChanges.fetch_add(1, std::memory_order_relaxed);
  if (mode == Free) in.freeRestarts.fetch_add(1, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setShape(ModSource s, int shape) noexcept {
  settings[sourceIndex(s)].shape.store(shape >= Sine && shape <= SampleAndHold ? shape : Sine,
                                       std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setAmount(int destination, float amount) noexcept {
  if (destination < 0 || destination >= kNumDestinations) return;
  amounts[destination].store(amount, std::memory_order_relaxed);
}

// ---- render ----

// Takes over what the dispatch wrote since the last look. Every step
// compares with what was applied, so taking the same settings twice changes
// nothing.
void ModulationManager::takeSettings() noexcept {
  const uint32_t version = settingsVersion.load(std::memory_order_acquire);
  if (version == seenVersion) return;
  seenVersion = version;
  for (int s = 0; s < kNumSources; ++s) {
    auto& in = settings[s];
    auto& a = applied[s];

    const float frequency = in.frequency.load(std::memory_order_relaxed);
    const bool syncOn = in.syncOn.load(std::memory_order_relaxed);
    const float syncFraction = lfoSyncValues[in.syncFraction.load(std::memory_order_relaxed)];
    const bool rateChanged = frequency != a.frequency || syncOn != a.syncOn || syncFraction != a.syncFraction;
    a.frequency = frequency;
    a.syncOn = syncOn;
    a.syncFraction = syncFraction;

    const float startPhase = in.startPhase.load(std::memory_order_relaxed);
    if (startPhase != a.startPhase) {
      for (auto& voice : lfos) voice[s].phase = frac(voice[s].phase + startPhase - a.startPhase);
      a.startPhase = startPhase;
    }

    a.fadeInSeconds = in.fadeInSeconds.load(std::memory_order_relaxed);
    a.fadeInSamples = static_cast<int>(sampleRate * static_cast<double>(a.fadeInSeconds));
    a.shape = in.shape.load(std::memory_order_relaxed);

    const uint32_t changes = in.retriggerChanges.load(std::memory_order_relaxed);
    if (changes != a.retriggerChanges) {
      a.retriggerChanges = changes;
      const int mode = in.retrigger.load(std::memory_order_relaxed);
      a.retriggerOn = mode != Free;
      a.oneShot = mode == OneShot;
      for (auto& voice : lfos) voice[s].oneShotDone = false;
    }
    const uint32_t restarts = in.freeRestarts.load(std::memory_order_relaxed);
    if (restarts != a.freeRestarts) {
      a.freeRestarts = restarts;
      for (auto& voice : lfos) restart(voice[s], a);
    }

    if (rateChanged) recomputeIncrements(s);
  }
}

float ModulationManager::incrementFor(const Applied& a, const LfoState& lfo) const noexcept {
  float rate;
  if (a.syncOn) {
    // One cycle per syncFraction whole notes of four beats.
    const float factor = clampFloat(1.0f + 7.0f * lfo.syncModulation, 0.25f, 8.0f);
    rate = (tempo / 60.0f) / (a.syncFraction * 4.0f) * factor;
  } else {
    rate = clampFloat(a.frequency + lfo.frequencyOffset, 0.02f, 20.0f);
  }
  const float rateF = static_cast<float>(sampleRate);
  const float increment = rate / rateF;
  return increment > 0.0f ? increment : 0.02f / rateF;
}

void ModulationManager::recomputeIncrements(int source) noexcept {
  for (auto& voice : lfos) voice[source].increment = incrementFor(applied[source], voice[source]);
}

float ModulationManager::draw(LfoState& lfo) noexcept {
  // The linear congruential step of drand48.
  lfo.randomState = (lfo.randomState * 0x5DEECE66Dull + 0xBull) & kRandomMask;
  const auto bits = static_cast<uint32_t>(lfo.randomState >> 16);
  const float u = static_cast<float>(bits) * (1.0f / 4294967296.0f);
  return (u < 0.99999988f ? u : 0.99999988f) * 2.0f - 1.0f;
}

void ModulationManager::restart(LfoState& lfo, const Applied& a) noexcept {
  lfo.phase = a.startPhase;
  lfo.oneShotDone = false;
  lfo.wrapped = false;
  lfo.sampleValue = draw(lfo);
  lfo.smoother.setCurrentAndTargetValue(0.0f);
  lfo.smootherFresh = true;
  lfo.fadeCounter = 0;
}

void ModulationManager::prepare(double newSampleRate) noexcept {
  sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
  takeSettings();
  const int smoothing = static_cast<int>(std::floor(sampleRate * 0.01));
  for (int s = 0; s < kNumSources; ++s) {
    auto& a = applied[s];
    // The fade follows the new rate, whenever its time was set.
    a.fadeInSamples = static_cast<int>(sampleRate * static_cast<double>(a.fadeInSeconds));
    for (auto& voice : lfos) {
      auto& lfo = voice[s];
      restart(lfo, a);
      lfo.sampleValue = lfo.heldValue = draw(lfo);
      lfo.nextSampleValue = draw(lfo);
      lfo.smoother.reset(smoothing);
    }
    recomputeIncrements(s);
  }
}

void ModulationManager::setTempo(float bpm) noexcept {
  tempo = bpm;
  for (int s = 0; s < kNumSources; ++s) recomputeIncrements(s);
}

void ModulationManager::retrigger(int voice) noexcept {
  if (voice < 0 || voice >= kNumVoices) return;
  takeSettings();
  for (int s = 0; s < kNumSources; ++s)
    if (applied[s].retriggerOn) restart(lfos[voice][s], applied[s]);
}

void ModulationManager::mix(const float weights[kNumDestinations][kNumSources]) noexcept {
  for (int d = 0; d < kNumDestinations; ++d) {
    const float amount = amounts[d].load(std::memory_order_relaxed);
    bool active = false;
    for (int i = 0; i < kNumSources; ++i) {
      depths[d][i] = weights[d][i] * amount;
      active = active || depths[d][i] > 0.0f;
    }
    destinationActive[d] = active;
  }
}

void ModulationManager::mixPads(const float x[kNumDestinations], const float y[kNumDestinations],
                                const bool enabled[kNumSources], const float cornerX[kNumSources],
                                const float cornerY[kNumSources]) noexcept {
  float weights[kNumDestinations][kNumSources];
  for (int d = 0; d < kNumDestinations; ++d) {
    const float* w = padWeights[d].weights(x[d], y[d], enabled, cornerX, cornerY);
    for (int i = 0; i < kNumSources; ++i) weights[d][i] = w[i];
  }
  mix(weights);
}

void ModulationManager::setLfo1RateModulation(int voice, float amount) noexcept {
  if (voice < 0 || voice >= kNumVoices) return;
  takeSettings();
  const auto& a = applied[0];
  auto& lfo = lfos[voice][0];
  // Up to 18 Hz more on the free rate; x0.25 .. x8 on the synced one.
  const float offset = a.syncOn ? 0.0f : 18.0f * amount;
  const float syncModulation = a.syncOn ? amount : 0.0f;
  if (offset == lfo.frequencyOffset && syncModulation == lfo.syncModulation) return;
  lfo.frequencyOffset = offset;
  lfo.syncModulation = syncModulation;
  lfo.increment = incrementFor(a, lfo);
}

float ModulationManager::shapeValue(int shape, float p, float sampleValue) noexcept {
  switch (shape) {
    case Triangle: return p < 0.5f ? 4.0f * p - 1.0f : 4.0f * (1.0f - p) - 1.0f;
    case RampUp: return 2.0f * p - 1.0f;
    case RampDown: return 1.0f - 2.0f * p;
    case Pulse: return p < 0.5f ? 1.0f : -1.0f;
    case SampleAndHold: return sampleValue;
    default: return std::sin(kTwoPi * p);
  }
}

void ModulationManager::process() noexcept {
  takeSettings();
  // Source by source: the eight voices of one LFO share its settings and shape.
  for (int s = 0; s < kNumSources; ++s) {
    const Applied a = applied[s];
    float lastPhase = 0.0f, lastSampleValue = 0.0f, lastValue = 0.0f;
    for (int v = 0; v < kNumVoices; ++v) {
      auto& lfo = lfos[v][s];

      if (!lfo.oneShotDone) {
        float p = lfo.phase + static_cast<float>(kBlockSize) * lfo.increment;
        if (p >= 1.0f) {
          // Whole cycles drop out, so even a rate beyond one cycle per block
          // keeps the phase inside 0..1.
          p -= std::floor(p);
          lfo.wrapped = true;
          if (a.shape == SampleAndHold) {
            lfo.sampleValue = lfo.nextSampleValue;
            lfo.nextSampleValue = draw(lfo);
          }
        }
        lfo.phase = p;
      }

      // Voices struck together share a phase: the shape is a function of it.
      float value;
      if (v > 0 && SameBits(lfo.phase, lastPhase) && SameBits(lfo.sampleValue, lastSampleValue)) {
        value = lastValue;
      } else {
        value = shapeValue(a.shape, lfo.phase, lfo.sampleValue);
        lastPhase = lfo.phase;
        lastSampleValue = lfo.sampleValue;
        lastValue = value;
      }

      // A one-shot freezes at the value of the block before it completed.
      if (a.oneShot && lfo.wrapped && lfo.phase >= a.startPhase && !lfo.oneShotDone) lfo.oneShotDone = true;
      if (lfo.oneShotDone)
        value = lfo.heldValue;
      else
        lfo.heldValue = value;

      float gain = 1.0f;
      if (a.fadeInSamples > 0 && lfo.fadeCounter < a.fadeInSamples) {
        gain = static_cast<float>(lfo.fadeCounter) / static_cast<float>(a.fadeInSamples);
        lfo.fadeCounter = lfo.fadeCounter + kBlockSize < a.fadeInSamples ? lfo.fadeCounter + kBlockSize
                                                                       : a.fadeInSamples;
      }
      value *= gain;

      if (lfo.smootherFresh) {
        lfo.smoother.setCurrentAndTargetValue(value);
        lfo.smootherFresh = false;
      } else {
        lfo.smoother.setTargetValue(value);
      }
      lfo.smoother.skip(kBlockSize);
      lfo.out = lfo.smoother.getNextValue();

      auto& shown = displays[v][s];
      shown.phase.store(lfo.phase, std::memory_order_relaxed);
      shown.fadeGain.store(gain, std::memory_order_relaxed);
      shown.sampleValue.store(lfo.sampleValue, std::memory_order_relaxed);
      shown.nextSampleValue.store(lfo.nextSampleValue, std::memory_order_relaxed);
    }
  }
}

void ModulationManager::fill(int voice, VoiceModulation::Lfo (&destinations)[kNumDestinations]) const noexcept {
  const auto& out = lfos[voice];
  for (int d = 0; d < kNumDestinations; ++d) {
    float value = 0.0f;
    for (int s = 0; s < kNumSources; ++s) value += depths[d][s] * out[s].out;
    destinations[d].active = destinationActive[d];
    destinations[d].value = value;
  }
}

}  // namespace tevra::modulation
