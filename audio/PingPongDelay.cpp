#include "PingPongDelay.h"

#include <algorithm>
#include <cmath>

#include "EffectMath.h"

#include "dsplib/Float4.h"

#if defined(DSPLIB_FLOAT4_SSE2)
#define PING_PONG_DELAY_SSE2 1
#endif

const std::array<float, PingPongDelay::kNumDivisions> PingPongDelay::noteMultipliers = {
    0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f, 1.5f, 2.0f, 8.0f / 3.0f, 3.0f};

namespace {
// Far beyond any ring; keeps the conversion to an integer defined.
constexpr double kMaxDelaySamples = 16777216.0;
}  // namespace

void PingPongDelay::setParameters(float timeMs, float newFeedback, float newSpread, float newMix,
                                  int division, bool isSynced) noexcept {
  time.store(timeMs, std::memory_order_relaxed);
  feedback.store(newFeedback, std::memory_order_relaxed);
  spread.store(newSpread, std::memory_order_relaxed);
  mix.store(effectmath::clampUnit(newMix), std::memory_order_relaxed);
  syncedIndex.store(division < 0 ? 0 : (division >= kNumDivisions ? kNumDivisions - 1 : division),
                    std::memory_order_relaxed);
  synced.store(isSynced, std::memory_order_relaxed);
}

void PingPongDelay::setTempo(float bpm) noexcept {
  if (bpm > 0.0f && std::isfinite(bpm)) tempo.store(bpm, std::memory_order_relaxed);
}

float PingPongDelay::calculateDelayTime(int index) const noexcept {
  return 60000.0f / tempo.load(std::memory_order_relaxed) * noteMultipliers[static_cast<size_t>(index)];
}

void PingPongDelay::Ring::prepare(double rate) {
  writeIndex = 0;
  const double wanted = std::trunc(2.0 * rate + 1.0);
  size = 1 << static_cast<int>(std::ceil(std::log(wanted) / std::log(2.0)));
  mask = size - 1;
  samples = std::make_unique<float[]>(static_cast<size_t>(size));  // value-initialised: silent
}

// The four samples around the read position and a Catmull-Rom cubic between
// the middle two, in double. y1 is whole + 1 samples back and y2 whole
// samples back, so the position whole + fraction lies 1 - fraction past y1.
float PingPongDelay::Ring::read(int32_t whole, double fraction) const noexcept {
  const uint32_t base =
      static_cast<uint32_t>(size) + static_cast<uint32_t>(writeIndex) - static_cast<uint32_t>(whole);
  const uint32_t m = static_cast<uint32_t>(mask);
  const double y0 = samples[(base - 2u) & m];
  const double y1 = samples[(base - 1u) & m];
  const double y2 = samples[base & m];
  const double y3 = samples[(base + 1u) & m];
  const double c1 = 0.5 * (y2 - y0);
  const double c2 = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
  const double c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
  const double t = 1.0 - fraction;
  return static_cast<float>(y1 + t * c1 + t * t * c2 + t * t * t * c3);
}

void PingPongDelay::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  left.prepare(sampleRate);
  right.prepare(sampleRate);
  delaySmoother.reset(sampleRate, static_cast<double>(0.28f));
  effectmath::retarget(delaySmoother, time.load(std::memory_order_relaxed));
}

void PingPongDelay::process(juce::AudioBuffer<float>& buffer) noexcept {
  if (left.samples == nullptr || buffer.getNumChannels() < 2) return;
  const int n = buffer.getNumSamples();

  const float wanted = synced.load(std::memory_order_relaxed)
                           ? calculateDelayTime(syncedIndex.load(std::memory_order_relaxed))
                           : time.load(std::memory_order_relaxed);
  effectmath::retarget(delaySmoother, wanted);

  const float m = mix.load(std::memory_order_relaxed);
  const float wet = std::sqrt(m);
  const float dry = std::sqrt(1.0f - m);
  const float f = feedback.load(std::memory_order_relaxed);
  const float s = spread.load(std::memory_order_relaxed);
  crossed = s > 0.5f ? 1 : 0;
  const float crossedRightInput = 1.0f - s;

  // The read position from the smoothed time; a time at rest gives the same
  // position at every sample, so it is found once for the block.
  int32_t whole = 0;
  double fraction = 0.0;
  auto findPosition = [this, &whole, &fraction](float ms) {
    double samples = static_cast<double>(ms) * sampleRate / 1000.0;
    samples = samples > 0.0 ? std::min(samples, kMaxDelaySamples) : 0.0;
    const float d = static_cast<float>(samples);
    whole = static_cast<int32_t>(d);
    fraction = static_cast<double>(d) - whole;
  };
  const bool gliding = delaySmoother.isSmoothing();
  if (!gliding) findPosition(delaySmoother.getTargetValue());

  float* l = buffer.getWritePointer(0);
  float* r = buffer.getWritePointer(1);
  // The rings are written together, so they agree on every index and both
  // reads can share them.
  const bool paired = left.writeIndex == right.writeIndex && left.mask == right.mask;
#if defined(PING_PONG_DELAY_SSE2)
  // Ring::read on both rings at once, left and right as the two lanes of a
  // double vector: the same operations in the same order, lane by lane.
  auto readBoth = [this](int32_t at, double t, double tt, double ttt, float& outL, float& outR) {
    const uint32_t base =
        static_cast<uint32_t>(left.size) + static_cast<uint32_t>(left.writeIndex) - static_cast<uint32_t>(at);
    const uint32_t ringMask = static_cast<uint32_t>(left.mask);
    const float* sl = left.samples.get();
    const float* sr = right.samples.get();
    auto pair = [sl, sr, ringMask](uint32_t k) {
      const uint32_t index = k & ringMask;
      return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(sl + index), _mm_load_ss(sr + index)));
    };
    const __m128d y0 = pair(base - 2u);
    const __m128d y1 = pair(base - 1u);
    const __m128d y2 = pair(base);
    const __m128d y3 = pair(base + 1u);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d c1 = _mm_mul_pd(half, _mm_sub_pd(y2, y0));
    const __m128d c2 = _mm_sub_pd(
        _mm_add_pd(_mm_sub_pd(y0, _mm_mul_pd(_mm_set1_pd(2.5), y1)), _mm_mul_pd(_mm_set1_pd(2.0), y2)),
        _mm_mul_pd(half, y3));
    const __m128d c3 =
        _mm_add_pd(_mm_mul_pd(half, _mm_sub_pd(y3, y0)), _mm_mul_pd(_mm_set1_pd(1.5), _mm_sub_pd(y1, y2)));
    const __m128d y = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(y1, _mm_mul_pd(_mm_set1_pd(t), c1)), _mm_mul_pd(_mm_set1_pd(tt), c2)),
        _mm_mul_pd(_mm_set1_pd(ttt), c3));
    const __m128 out = _mm_cvtpd_ps(y);
    outL = _mm_cvtss_f32(out);
    outR = _mm_cvtss_f32(_mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
  };
  // t and its powers change only with the position.
  double t = 1.0 - fraction;
  double tt = t * t;
  double ttt = t * t * t;
#endif
  for (int i = 0; i < n; ++i) {
    if (gliding) {
      findPosition(delaySmoother.getNextValue());
#if defined(PING_PONG_DELAY_SSE2)
      t = 1.0 - fraction;
      tt = t * t;
      ttt = t * t * t;
#endif
    }

    const float xL = l[i];
    const float xR = r[i];
    float outL, outR;
#if defined(PING_PONG_DELAY_SSE2)
    if (paired) {
      readBoth(whole, t, tt, ttt, outL, outR);
    } else
#endif
    {
      outL = left.read(whole, fraction);
      outR = right.read(whole, fraction);
    }
    if (crossed != 0) {
      left.write(xR + f * outR);
      right.write(crossedRightInput * xL + f * outL);
    } else {
      left.write(xL + f * outL);
      right.write(xR + f * outR);
    }
    l[i] = xL * dry + outL * wet;
    r[i] = xR * dry + outR * wet;
  }
  juce::ignoreUnused(paired);
}
