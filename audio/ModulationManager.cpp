/*
 * Runs a bank of per-voice LFOs in blocks of kBlockSize samples, smooths each LFO's output with a
 * linear ramp, and sums the ramps times per-destination depths into a table that fill() reads per
 * voice. The setters, on any thread, store relaxed atomics and bump settingsVersion. On the
 * render, takeSettings copies that version's values into applied and recomputes phase steps,
 * shifts or restarts where needed. prepare() must run before process(): it fixes the sample rate
 * and rampSteps. mix() and mixPads() change depths and remix at once.
 */
#include "ModulationManager.h"

#include <cmath>

#include "SameBits.h"

#include "dsplib/Float4.h"

namespace tevra::modulation {

namespace {

constexpr float kTwoPi = 6.28318548f;
// The generator state is kept to 48 bits by masking it with this after every step in draw().
constexpr uint64_t kRandomMask = (uint64_t{1} << 48) - 1;

// A NaN fails the first test and comes back as lo, so the setters that clamp never store a NaN.
inline float clampFloat(float x, float lo, float hi) noexcept {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// Brings any finite phase into 0..1, including negative ones: frac(-0.25) is 0.75.
inline float frac(float x) noexcept { return x - std::floor(x); }

// Out-of-range enum values are folded onto the first or last LFO, so the settings arrays are never
// indexed outside their bounds.
inline int sourceIndex(ModSource s) noexcept {
  const int i = static_cast<int>(s);
  return i < 0 ? 0 : (i >= kNumSources ? kNumSources - 1 : i);
}

}  // namespace

// Each enabled corner gets exp(-8 * distance), and the weights are then divided by their sum. For
// example, with corners at distances 0 and 0.5 the raw weights are 1 and about 0.018, which
// normalise to about 0.982 and 0.018.
void xyWeights(float x, float y, const bool enabled[kNumSources], const float cornerX[kNumSources],
               const float cornerY[kNumSources], float weights[kNumSources]) noexcept {
  float sum = 0.0f;
  for (int i = 0; i < kNumSources; ++i) {
    const float dx = x - cornerX[i];
    const float dy = y - cornerY[i];
    weights[i] = enabled[i] ? std::exp(-8.0f * std::sqrt(dx * dx + dy * dy)) : 0.0f;
    sum += weights[i];
  }
  // With no LFO enabled the sum stays 0 and every weight is set to 0 rather than divided by zero.
  for (int i = 0; i < kNumSources; ++i) weights[i] = sum > 0.0f ? weights[i] / sum : 0.0f;
}

const float* XyWeightMemo::weights(float x, float y, const bool enabled[kNumSources], const float cornerX[kNumSources],
                                   const float cornerY[kNumSources]) noexcept {
  // The memo is reused only when it holds a result, SameBits holds for both coordinates, and every
  // enabled flag matches the last call. The corners are not compared.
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
  // Depths start at 0, so no destination moves until setAmount and a mix.
  for (auto& a : amounts) a.store(0.0f, std::memory_order_relaxed);
  for (auto& l : lfos)
    for (int v = 0; v < kNumVoices; ++v) l.increment[v] = incrementFor(applied[0], 0.0f, 0.0f);
}

// ---- settings (any thread) ----
// Each setter stores its value, then bumps the version the render looks at.

void ModulationManager::setFrequency(ModSource s, float hz) noexcept {
  // The relaxed store comes before the release increment, so a render that acquires the new
  // version also sees this value.
  settings[sourceIndex(s)].frequency.store(hz, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setSync(ModSource s, bool on) noexcept {
  settings[sourceIndex(s)].syncOn.store(on, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setSyncFraction(ModSource s, int index) noexcept {
  // Clamped here because takeSettings uses the stored index directly into lfoSyncValues.
  const int i = index < 0 ? 0 : (index >= kNumSyncFractions ? kNumSyncFractions - 1 : index);
  settings[sourceIndex(s)].syncFraction.store(i, std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setPhase(ModSource s, float startPhase) noexcept {
  settings[sourceIndex(s)].startPhase.store(clampFloat(startPhase, 0.0f, 1.0f), std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setFadeIn(ModSource s, float seconds) noexcept {
  // The 3600 s cap keeps fadeInSamples inside int range: even at 192000 Hz it is 691,200,000
  // samples.
  settings[sourceIndex(s)].fadeInSeconds.store(clampFloat(seconds, 0.0f, 3600.0f), std::memory_order_relaxed);
  settingsVersion.fetch_add(1, std::memory_order_release);
}

void ModulationManager::setRetrigger(ModSource s, int mode) noexcept {
  // An unknown mode returns before any counter or the version moves.
  if (mode != ReTrig && mode != OneShot && mode != Free) return;
  auto& in = settings[sourceIndex(s)];
  in.retrigger.store(mode, std::memory_order_relaxed);
  // The counter grows on every valid call, even when the mode is repeated. Setting the same mode
  // again therefore still clears the one-shot flags in takeSettings.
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
  // Amounts bypass settingsVersion and are read in each mix(), so a new amount reaches the depths
  // only at the next mix, not at process().
  if (destination < 0 || destination >= kNumDestinations) return;
  amounts[destination].store(amount, std::memory_order_relaxed);
}

// ---- render ----

// Takes over what the dispatch wrote since the last look. Every step
// compares with what was applied, so taking the same settings twice changes
// nothing.
void ModulationManager::takeSettings() noexcept {
  const uint32_t version = settingsVersion.load(std::memory_order_acquire);
  // Only equality is tested, so the counter's wrap-around does no harm.
  if (version == seenVersion) return;
  seenVersion = version;
  for (int s = 0; s < kNumSources; ++s) {
    auto& in = settings[s];
    auto& a = applied[s];

    const float frequency = in.frequency.load(std::memory_order_relaxed);
    const bool syncOn = in.syncOn.load(std::memory_order_relaxed);
    const float syncFraction = lfoSyncValues[in.syncFraction.load(std::memory_order_relaxed)];
    // The increments are recomputed at the end of the loop only when one of these three inputs
    // moved, because the recomputation resets nothing else.
    const bool rateChanged = frequency != a.frequency || syncOn != a.syncOn || syncFraction != a.syncFraction;
    a.frequency = frequency;
    a.syncOn = syncOn;
    a.syncFraction = syncFraction;

    const float startPhase = in.startPhase.load(std::memory_order_relaxed);
    if (startPhase != a.startPhase) {
      // The phase shifts by the change of start phase. For example, a phase of 0.9 and a start
      // moving from 0 to 0.25 gives frac(1.15) = 0.15.
      for (float& phase : lfos[s].phase) phase = frac(phase + startPhase - a.startPhase);
      a.startPhase = startPhase;
    }

    a.fadeInSeconds = in.fadeInSeconds.load(std::memory_order_relaxed);
    // Recomputed on each take, so the fade length in samples follows the current rate. For
    // example, 0.5 s at 48000 Hz is 24000 samples.
    a.fadeInSamples = static_cast<int>(sampleRate * static_cast<double>(a.fadeInSeconds));
    a.shape = in.shape.load(std::memory_order_relaxed);

    const uint32_t changes = in.retriggerChanges.load(std::memory_order_relaxed);
    if (changes != a.retriggerChanges) {
      a.retriggerChanges = changes;
      const int mode = in.retrigger.load(std::memory_order_relaxed);
      a.retriggerOn = mode != Free;
      a.oneShot = mode == OneShot;
      // Clearing the done flags lets a one-shot that already finished run again from its next
      // retrigger.
      for (int32_t& done : lfos[s].oneShotDone) done = 0;
    }
    const uint32_t restarts = in.freeRestarts.load(std::memory_order_relaxed);
    if (restarts != a.freeRestarts) {
      a.freeRestarts = restarts;
      // A switch to Free restarts every voice once, because later notes no longer restart it.
      for (int v = 0; v < kNumVoices; ++v) restart(v, s);
    }

    if (rateChanged) recomputeIncrements(s);
  }
}

float ModulationManager::incrementFor(const Applied& a, float frequencyOffset, float syncModulation) const noexcept {
  float rate;
  // When syncModulation is 0 the factor is 1; -1 clamps to 0.25 and +1 gives 8.
  if (a.syncOn) {
    // One cycle per syncFraction whole notes of four beats.
    const float factor = clampFloat(1.0f + 7.0f * syncModulation, 0.25f, 8.0f);
    // For example, at 120 bpm a quarter note (0.25) gives 2 / 1 = 2 Hz, and a whole note gives 0.5
    // Hz.
    rate = (tempo / 60.0f) / (a.syncFraction * 4.0f) * factor;
  } else {
    rate = clampFloat(a.frequency + frequencyOffset, 0.02f, 20.0f);
  }
  const float rateF = static_cast<float>(sampleRate);
  const float increment = rate / rateF;
  // A tempo of zero or less, or a NaN, on a synced LFO leaves no positive step, so the LFO falls
  // back to 0.02 Hz.
  return increment > 0.0f ? increment : 0.02f / rateF;
}

void ModulationManager::recomputeIncrements(int source) noexcept {
  LfoRows& l = lfos[source];
  // Each voice keeps its stored LFO 1 offsets, so a settings change does not drop the MPE rate
  // modulation.
  for (int v = 0; v < kNumVoices; ++v)
    l.increment[v] = incrementFor(applied[source], l.frequencyOffset[v], l.syncModulation[v]);
}

float ModulationManager::draw(uint64_t& randomState) noexcept {
  // The linear congruential step of drand48.
  randomState = (randomState * 0x5DEECE66Dull + 0xBull) & kRandomMask;
  // These are the top 32 of the 48 state bits, scaled by 2^-32.
  const auto bits = static_cast<uint32_t>(randomState >> 16);
  const float u = static_cast<float>(bits) * (1.0f / 4294967296.0f);
  // The float conversion can round up to 1, so the value is capped just below 1. The result lies
  // from -1 to just under 1.
  return (u < 0.99999988f ? u : 0.99999988f) * 2.0f - 1.0f;
}

void ModulationManager::restart(int voice, int source) noexcept {
  LfoRows& l = lfos[source];
  l.phase[voice] = applied[source].startPhase;
  l.oneShotDone[voice] = 0;
  l.wrapped[voice] = 0;
  // Each restart uses up one draw, so the random sequence of a voice depends on how often it was
  // restarted.
  l.sampleValue[voice] = draw(l.randomState[voice]);
  Ramps& r = ramps[source];
  r.current[voice] = r.target[voice] = 0.0f;
  r.countdown[voice] = 0;
  // A fresh ramp jumps to the next value instead of gliding there from the old output.
  r.fresh[voice] = 1;
  // A zero counter restarts the fade-in, so with a fade set the first block after a restart has
  // gain 0.
  l.fadeCounter[voice] = 0;
}

void ModulationManager::prepare(double newSampleRate) noexcept {
  // A NaN also fails the test and gets 44100 Hz.
  sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
  takeSettings();
  // At 48000 Hz this is 480 samples, or 40 blocks of 12. Before prepare() it is 0, and changes
  // jump instead of gliding.
  rampSteps = static_cast<int>(std::floor(sampleRate * 0.01));
  for (int s = 0; s < kNumSources; ++s) {
    auto& a = applied[s];
    // The fade follows the new rate, whenever its time was set.
    a.fadeInSamples = static_cast<int>(sampleRate * static_cast<double>(a.fadeInSeconds));
    for (int v = 0; v < kNumVoices; ++v) {
      LfoRows& l = lfos[s];
      restart(v, s);
      // Restart already drew a value; these two draws replace it so that the held level and the
      // upcoming level both exist before the first wrap.
      l.sampleValue[v] = l.heldValue[v] = draw(l.randomState[v]);
      l.nextSampleValue[v] = draw(l.randomState[v]);
      ramps[s].current[v] = ramps[s].target[v];
      ramps[s].countdown[v] = 0;
    }
    // takeSettings recomputes only on rate changes, and a new sample rate also changes every step.
    recomputeIncrements(s);
  }
}

void ModulationManager::setTempo(float bpm) noexcept {
  tempo = bpm;
  // Synced LFOs depend on the tempo. Free ones come out unchanged but are recomputed anyway.
  for (int s = 0; s < kNumSources; ++s) recomputeIncrements(s);
}

void ModulationManager::retrigger(int voice) noexcept {
  if (voice < 0 || voice >= kNumVoices) return;
  // Taken first so that a retrigger mode set just before this note start is honoured.
  takeSettings();
  for (int s = 0; s < kNumSources; ++s)
    if (applied[s].retriggerOn) restart(voice, s);
}

void ModulationManager::mix(const float weights[kNumDestinations][kNumSources]) noexcept {
  for (int d = 0; d < kNumDestinations; ++d) {
    const float amount = amounts[d].load(std::memory_order_relaxed);
    bool active = false;
    for (int i = 0; i < kNumSources; ++i) {
      depths[d][i] = weights[d][i] * amount;
      // Only a positive depth counts, so a destination whose depths are all zero or negative
      // reports inactive.
      active = active || depths[d][i] > 0.0f;
    }
    destinationActive[d] = active;
  }
  // Remixed at once so fill() sees the new depths without waiting for the next process().
  mixDestinations();
}

void ModulationManager::mixPads(const float x[kNumDestinations], const float y[kNumDestinations],
                                const bool enabled[kNumSources], const float cornerX[kNumSources],
                                const float cornerY[kNumSources]) noexcept {
  float weights[kNumDestinations][kNumSources];
  for (int d = 0; d < kNumDestinations; ++d) {
    // Each destination has its own memo, so only pads that moved pay for the exponentials.
    const float* w = padWeights[d].weights(x[d], y[d], enabled, cornerX, cornerY);
    for (int i = 0; i < kNumSources; ++i) weights[d][i] = w[i];
  }
  mix(weights);
}

// LFO 1's rate offsets of one voice, with the settings already taken.
void ModulationManager::rateModulation(int voice, float amount) noexcept {
  const auto& a = applied[0];
  LfoRows& l = lfos[0];
  // Up to 18 Hz more on the free rate; x0.25 .. x8 on the synced one.
  const float offset = a.syncOn ? 0.0f : 18.0f * amount;
  const float syncModulation = a.syncOn ? amount : 0.0f;
  // An unchanged voice skips the division in incrementFor.
  if (offset == l.frequencyOffset[voice] && syncModulation == l.syncModulation[voice]) return;
  l.frequencyOffset[voice] = offset;
  l.syncModulation[voice] = syncModulation;
  l.increment[voice] = incrementFor(a, offset, syncModulation);
}

void ModulationManager::setLfo1RateModulation(int voice, float amount) noexcept {
  if (voice < 0 || voice >= kNumVoices) return;
  takeSettings();
  rateModulation(voice, amount);
}

// The settings are looked at once for all eight voices, as process() does.
void ModulationManager::setLfo1RateModulations(const float (&perVoice)[kNumVoices]) noexcept {
  takeSettings();
  // The settings are taken once for the whole array, instead of once per voice as separate
  // setLfo1RateModulation calls would.
  for (int v = 0; v < kNumVoices; ++v) rateModulation(v, perVoice[v]);
}

// For every voice: setTargetValue (setCurrentAndTargetValue on a fresh
// ramp), skip(kBlockSize), getNextValue; selects instead of branches, four
// voices to a vector where SSE2 is there.
[[gnu::always_inline]] inline void ModulationManager::advanceRamps(Ramps& r, const float (&values)[kNumVoices],
                                                                    int steps) noexcept {
  // When steps is 0 or less, changes jump; stepsF stays at least 1 so the unused glide step never
  // divides by zero.
  const auto stepsF = static_cast<float>(steps > 0 ? steps : 1);
#if defined(__SSE2__) && defined(DSPLIB_FLOAT4_SSE2)
  static_assert(kNumVoices % 4 == 0, "four voices to a vector");
  auto select = [](__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); };
  auto selectI = [](__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
  };
  const __m128i zeroI = _mm_setzero_si128();
  const __m128i stepsI = _mm_set1_epi32(steps);
  const __m128i blockI = _mm_set1_epi32(kBlockSize);
  const __m128 ramping = _mm_castsi128_ps(_mm_set1_epi32(steps > 0 ? -1 : 0));
  const __m128 stepsV = _mm_set1_ps(stepsF);
  const __m128 blockV = _mm_set1_ps(static_cast<float>(kBlockSize));
  for (int v = 0; v < kNumVoices; v += 4) {
    const __m128 x = _mm_loadu_ps(values + v);
    // The aligned loads rely on the 32-byte alignment of Ramps and on v being a multiple of 4. The
    // caller's values are loaded unaligned.
    __m128 current = _mm_load_ps(r.current + v);
    __m128 target = _mm_load_ps(r.target + v);
    __m128 step = _mm_load_ps(r.step + v);
    auto* const countdownAt = reinterpret_cast<__m128i*>(r.countdown + v);
    __m128i countdown = _mm_load_si128(countdownAt);
    const __m128 fresh =
        _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(r.fresh + v)), zeroI));
    const __m128 moved = _mm_cmpneq_ps(x, target);  // !(x == target), NaN included
    const __m128 jump = _mm_or_ps(fresh, _mm_andnot_ps(ramping, moved));
    const __m128 glide = _mm_andnot_ps(fresh, _mm_and_ps(moved, ramping));
    const __m128 glideStep = _mm_div_ps(_mm_sub_ps(x, current), stepsV);
    current = select(jump, x, current);
    target = select(_mm_or_ps(jump, glide), x, target);
    // The countdown becomes 0 where the ramp jumps, becomes steps where a glide starts, and is
    // kept otherwise.
    countdown = _mm_andnot_si128(_mm_castps_si128(jump), selectI(_mm_castps_si128(glide), stepsI, countdown));
    step = select(glide, glideStep, step);
    // skip
    const __m128i runs = _mm_cmpgt_epi32(countdown, blockI);
    current = select(_mm_castsi128_ps(runs), _mm_add_ps(current, _mm_mul_ps(step, blockV)), target);
    countdown = _mm_and_si128(runs, _mm_sub_epi32(countdown, blockI));
    // getNextValue
    const __m128i smoothing = _mm_cmpgt_epi32(countdown, zeroI);
    countdown = _mm_add_epi32(countdown, smoothing);  // -1 where smoothing
    const __m128 moving = _mm_castsi128_ps(_mm_cmpgt_epi32(countdown, zeroI));
    current = select(_mm_castsi128_ps(smoothing), select(moving, _mm_add_ps(current, step), target), current);
    _mm_store_ps(r.out + v, select(_mm_castsi128_ps(smoothing), current, target));
    _mm_store_ps(r.current + v, current);
    _mm_store_ps(r.target + v, target);
    _mm_store_ps(r.step + v, step);
    _mm_store_si128(countdownAt, countdown);
    // The fresh flag lasts one call, so later changes on the same voice glide.
    _mm_store_si128(reinterpret_cast<__m128i*>(r.fresh + v), zeroI);
  }
#else
  for (int v = 0; v < kNumVoices; ++v) {
    const float x = values[v];
    float current = r.current[v], target = r.target[v], step = r.step[v];
    int32_t countdown = r.countdown[v];
    const bool fresh = r.fresh[v] != 0;
    const bool moved = !(x == target);
    // Mirrors the vector path above lane by lane.
    const bool jump = fresh || (moved && steps <= 0);
    const bool glide = !fresh && moved && steps > 0;
    const float glideStep = (x - current) / stepsF;
    current = jump ? x : current;
    target = jump || glide ? x : target;
    countdown = jump ? 0 : (glide ? steps : countdown);
    step = glide ? glideStep : step;
    // skip
    const bool runs = countdown > kBlockSize;
    current = runs ? current + step * static_cast<float>(kBlockSize) : target;
    countdown = runs ? countdown - kBlockSize : 0;
    // getNextValue
    const bool smoothing = countdown > 0;
    countdown = smoothing ? countdown - 1 : countdown;
    current = smoothing ? (countdown > 0 ? current + step : target) : current;
    r.out[v] = smoothing ? current : target;
    r.current[v] = current;
    r.target[v] = target;
    r.step[v] = step;
    r.countdown[v] = countdown;
    r.fresh[v] = 0;
  }
#endif
}

// One block of one LFO in every voice, in rows: the phase step, the shape,
// the one-shot hold and the fade-in of each voice, with the operations (and
// so the bits) of a voice stepped alone. The phase step and the straight
// shapes the compiler takes to vectors, the hold and fade go by hand; only
// the rare wrap of a phase and the sine go voice by voice.
void ModulationManager::advanceLfos(const Applied& a, LfoRows& l, float (&values)[kNumVoices],
                                    float (&gains)[kNumVoices]) noexcept {
  int32_t wraps[kNumVoices];
  int32_t anyWrap = 0;
  for (int v = 0; v < kNumVoices; ++v) {
    // The phase moves a whole block at once, and the shape is sampled once per block at the
    // block's end phase. A finished one-shot no longer moves.
    const float p = l.phase[v] + static_cast<float>(kBlockSize) * l.increment[v];
    const int32_t running = l.oneShotDone[v] == 0;
    wraps[v] = running & (p >= 1.0f);
    anyWrap |= wraps[v];
    l.phase[v] = running ? p : l.phase[v];
  }
  if (anyWrap != 0)
    for (int v = 0; v < kNumVoices; ++v) {
      if (wraps[v] == 0) continue;
      // Whole cycles drop out, so even a rate beyond one cycle per block
      // keeps the phase inside 0..1.
      l.phase[v] -= std::floor(l.phase[v]);
      // The wrap flag stays set until a restart clears it. A one-shot finishes only after it has
      // wrapped and then reached its start phase again, which is one full cycle.
      l.wrapped[v] = 1;
      if (a.shape == SampleAndHold) {
        // The level drawn ahead becomes the held one, which lets the display show the upcoming
        // level a cycle early.
        l.sampleValue[v] = l.nextSampleValue[v];
        l.nextSampleValue[v] = draw(l.randomState[v]);
      }
    }

  float shaped[kNumVoices];
  const float* const phase = l.phase;
  switch (a.shape) {
    case Triangle:
      for (int v = 0; v < kNumVoices; ++v)
        shaped[v] = phase[v] < 0.5f ? 4.0f * phase[v] - 1.0f : 4.0f * (1.0f - phase[v]) - 1.0f;
      break;
    case RampUp:
      for (int v = 0; v < kNumVoices; ++v) shaped[v] = 2.0f * phase[v] - 1.0f;
      break;
    case RampDown:
      for (int v = 0; v < kNumVoices; ++v) shaped[v] = 1.0f - 2.0f * phase[v];
      break;
    case Pulse:
      for (int v = 0; v < kNumVoices; ++v) shaped[v] = phase[v] < 0.5f ? 1.0f : -1.0f;
      break;
    case SampleAndHold:
      for (int v = 0; v < kNumVoices; ++v) shaped[v] = l.sampleValue[v];
      break;
    default:
      // Voices struck together share a phase, and so a sine value.
      for (int v = 0; v < kNumVoices; ++v)
        shaped[v] = v > 0 && SameBits(phase[v], phase[v - 1]) ? shaped[v - 1] : std::sin(kTwoPi * phase[v]);
      break;
  }

  // A one-shot freezes at the value of the block before it completed.
  const int32_t oneShot = a.oneShot ? 1 : 0;
  const float startPhase = a.startPhase;
  const int32_t fadeSamples = a.fadeInSamples;
  const float fadeSamplesF = static_cast<float>(fadeSamples);
#if defined(__SSE2__) && defined(DSPLIB_FLOAT4_SSE2)
  // The loop below, four voices to a vector (the compiler leaves it scalar).
  auto select = [](__m128 m, __m128 x, __m128 y) { return _mm_or_ps(_mm_and_ps(m, x), _mm_andnot_ps(m, y)); };
  auto selectI = [](__m128i m, __m128i x, __m128i y) {
    return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y));
  };
  const __m128i oneI = _mm_set1_epi32(1), zeroI = _mm_setzero_si128(), blockI = _mm_set1_epi32(kBlockSize);
  const __m128i oneShotI = _mm_set1_epi32(oneShot), fadeI = _mm_set1_epi32(fadeSamples);
  const __m128 startV = _mm_set1_ps(startPhase), fadeV = _mm_set1_ps(fadeSamplesF), oneV = _mm_set1_ps(1.0f);
  for (int v = 0; v < kNumVoices; v += 4) {
    auto* const doneAt = reinterpret_cast<__m128i*>(l.oneShotDone + v);
    auto* const counterAt = reinterpret_cast<__m128i*>(l.fadeCounter + v);
    // The compare mask is reduced to 0 or 1 so the flags match the scalar path's values.
    const __m128i reached = _mm_and_si128(_mm_castps_si128(_mm_cmpge_ps(_mm_load_ps(phase + v), startV)), oneI);
    const __m128i done = _mm_or_si128(
        _mm_load_si128(doneAt),
        _mm_and_si128(_mm_and_si128(oneShotI, _mm_load_si128(reinterpret_cast<const __m128i*>(l.wrapped + v))),
                      reached));
    const __m128 value =
        select(_mm_castsi128_ps(_mm_cmpgt_epi32(done, zeroI)), _mm_load_ps(l.heldValue + v), _mm_loadu_ps(shaped + v));
    _mm_store_si128(doneAt, done);
    _mm_store_ps(l.heldValue + v, value);
    const __m128i counter = _mm_load_si128(counterAt);
    const __m128i fading = _mm_cmplt_epi32(counter, fadeI);
    // For example, with 24000 fade samples the gain is 0, then 12/24000, and so on, reaching 1
    // after 2000 blocks. With no fade the counter is never below 0, so the gain is 1 from the
    // start.
    const __m128 gain = select(_mm_castsi128_ps(fading), _mm_div_ps(_mm_cvtepi32_ps(counter), fadeV), oneV);
    const __m128i stepped = _mm_add_epi32(counter, blockI);
    // The counter stops exactly at fadeSamples, so the gain ends at exactly 1 rather than
    // overshooting.
    const __m128i next = selectI(_mm_cmplt_epi32(stepped, fadeI), stepped, fadeI);
    _mm_store_si128(counterAt, selectI(fading, next, counter));
    _mm_storeu_ps(gains + v, gain);
    _mm_storeu_ps(values + v, _mm_mul_ps(value, gain));
  }
#else
  for (int v = 0; v < kNumVoices; ++v) {
    // heldValue is overwritten every block before the test passes, so it holds the last value
    // shown before completion.
    const int32_t done = l.oneShotDone[v] | (oneShot & l.wrapped[v] & (phase[v] >= startPhase));
    const float value = done != 0 ? l.heldValue[v] : shaped[v];
    l.oneShotDone[v] = done;
    l.heldValue[v] = value;
    const int32_t counter = l.fadeCounter[v];
    const bool fading = counter < fadeSamples;
    const float gain = fading ? static_cast<float>(counter) / fadeSamplesF : 1.0f;
    const int32_t next = counter + kBlockSize < fadeSamples ? counter + kBlockSize : fadeSamples;
    l.fadeCounter[v] = fading ? next : counter;
    gains[v] = gain;
    values[v] = value * gain;
  }
#endif
}

void ModulationManager::process() noexcept {
  // Taken before advancing, so a shape or rate change applies to this very block.
  takeSettings();
  for (int s = 0; s < kNumSources; ++s) {
    LfoRows& l = lfos[s];
    float values[kNumVoices], gains[kNumVoices];
    // The values come out already scaled by the fade gain, so the ramps smooth the faded output.
    advanceLfos(applied[s], l, values, gains);
    for (int v = 0; v < kNumVoices; ++v) {
      auto& shown = displays[v][s];
      // Stored after the advance, so the editor sees this block's phase and levels.
      shown.phase.store(l.phase[v], std::memory_order_relaxed);
      shown.fadeGain.store(gains[v], std::memory_order_relaxed);
      shown.sampleValue.store(l.sampleValue[v], std::memory_order_relaxed);
      shown.nextSampleValue.store(l.nextSampleValue[v], std::memory_order_relaxed);
    }
    advanceRamps(ramps[s], values, rampSteps);
  }
  mixDestinations();
}

// Each destination's value in every voice: the sum over the LFOs in their
// order, from +0, all voices side by side. Taken again whenever the depths
// or the outputs move, so fill only copies.
void ModulationManager::mixDestinations() noexcept {
  // The sums in a local row: the compiler then need not fear that a store
  // into a member row changes an output it reads next.
  for (int d = 0; d < kNumDestinations; ++d) {
    // Starting from +0 and adding in LFO order keeps the same result no matter where the mix is
    // triggered.
    float sum[kNumVoices] = {};
    for (int s = 0; s < kNumSources; ++s) {
      const float depth = depths[d][s];
      const float* const out = ramps[s].out;
      for (int v = 0; v < kNumVoices; ++v) sum[v] += depth * out[v];
    }
    for (int v = 0; v < kNumVoices; ++v) mixed[d][v] = sum[v];
  }
}

void ModulationManager::fill(int voice, VoiceModulation::Lfo (&destinations)[kNumDestinations]) const noexcept {
  for (int d = 0; d < kNumDestinations; ++d) {
    // Reads the table left by the last process() or mix(), whichever ran later.
    destinations[d].active = destinationActive[d];
    destinations[d].value = mixed[d][voice];
  }
}

}  // namespace tevra::modulation
