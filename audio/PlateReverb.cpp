#include "PlateReverb.h"

#include <cstring>

#include "dsplib/Float4.h"

#if defined(DSPLIB_FLOAT4_SSE2)
#define PLATE_REVERB_SSE2 1
#endif

namespace {

struct Line {
  int base;
  int tail;
};
constexpr Line kInputAllpasses[4] = {{0, 149}, {151, 364}, {366, 684}, {686, 1212}};

float clamp01(float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

void PlateReverb::Oscillator::start(float hz, float rate) noexcept {
  float x = 32.0f * hz / rate - 0.25f;
  float sign = 16.0f;
  if (x < 0.0f)
    x = -x;
  else if (x > 0.5f)
    x -= 0.5f;
  else
    sign = -16.0f;
  coefficient = sign * x * (1.0f - 2.0f * x);
  startAmplitude = coefficient / 4.0f;
  y1 = startAmplitude;
  y0 = 0.5f;
}

void PlateReverb::clearMemory() noexcept {
  if (memory != nullptr) std::memset(memory, 0, sizeof(uint16_t) * kMemoryWords);
}

void PlateReverb::init(uint16_t* newMemory) noexcept {
  memory = newMemory;
  clearMemory();
  writePointer = 0;
  damping.store(0.7f, std::memory_order_relaxed);
  diffusion.store(0.625f, std::memory_order_relaxed);
  oscillator1.start(0.5f, sampleRate);
  oscillator2.start(0.3f, sampleRate);
}

void PlateReverb::prepare(float newSampleRate) noexcept {
  sampleRate = newSampleRate;
  oscillator1.start(0.5f, sampleRate);
  oscillator2.start(0.3f, sampleRate);
  clearMemory();
  writePointer = 0;
  wetScale.store(0.3f, std::memory_order_relaxed);
  set_mix(mix.load(std::memory_order_relaxed));
}

void PlateReverb::set_mix(float newMix) noexcept {
  mix.store(newMix, std::memory_order_relaxed);
  wetGain.store(clamp01(2.0f * newMix) * wetScale.load(std::memory_order_relaxed), std::memory_order_relaxed);
  dryGain.store(clamp01(2.0f * (1.0f - newMix)), std::memory_order_relaxed);
}

PlateReverb::Block PlateReverb::blockSettings() const noexcept {
  return {diffusion.load(std::memory_order_relaxed), reverbTime.load(std::memory_order_relaxed),
          damping.load(std::memory_order_relaxed), dryGain.load(std::memory_order_relaxed),
          wetGain.load(std::memory_order_relaxed)};
}

void PlateReverb::processOne(float* left, float* right, int i, const Block& k) noexcept {
  const float kap = k.kap, krt = k.krt, klp = k.klp;
  advance();
  const float m1 = oscillator1.value();
  const float m2 = oscillator2.value();
  const float xL = left != nullptr ? left[i] : 0.0f;
  const float xR = right != nullptr ? right[i] : 0.0f;

  float acc = xL + xR;
  for (const auto& line : kInputAllpasses) {
    const float r = read(line.tail);
    acc = acc + kap * r;
    store(line.base, acc);
    acc = r - kap * acc;
  }
  const float apout = acc;

  // First half: reads the second half's long delay, output on the left.
  acc = apout + krt * modulatedRead(writePointer, 15314, 6261.0f + 50.0f * m2);
  lowPass1 = lowPass1 + (acc - lowPass1) * klp;
  acc = lowPass1;
  float r = read(3395);
  acc = acc - kap * r;
  store(1214, acc);
  acc = kap * acc + r;
  r = read(6086);
  acc = acc + kap * r;
  store(3397, acc);
  acc = r - kap * acc;
  store(6088, acc);
  if (left != nullptr) left[i] = xL * k.dry + 2.0f * acc * k.wet;

  // Second half: reads the first half's long delay, output on the right.
  acc = apout + krt * modulatedRead(writePointer, 6088, 4460.0f + 40.0f * m1);
  lowPass2 = lowPass2 + (acc - lowPass2) * klp;
  acc = lowPass2;
  r = read(13114);
  acc = acc + kap * r;
  store(10590, acc);
  acc = r - kap * acc;
  r = read(15312);
  acc = acc - kap * r;
  store(13116, acc);
  acc = kap * acc + r;
  store(15314, acc);
  if (right != nullptr) right[i] = xR * k.dry + 2.0f * acc * k.wet;
}

#if defined(PLATE_REVERB_SSE2)

namespace {

// Four consecutive samples' words of one delay tap. The write pointer runs
// backwards, so the four words lie in memory last sample first; a group
// that wraps around the end of the memory goes word by word.
class FourTaps {
 public:
  static constexpr int kMask = PlateReverb::kMemoryWords - 1;

  FourTaps(uint16_t* memoryWords, const int32_t (&pointers)[4]) noexcept : memory(memoryWords) {
    for (int j = 0; j < 4; ++j) pointer[j] = pointers[j];
  }

  __m128 read(int offset) const noexcept {
    const int first = (pointer[3] + offset) & kMask;
    if (first <= kMask - 3) {
      __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(memory + first));
      words = _mm_shufflelo_epi16(words, _MM_SHUFFLE(0, 1, 2, 3));
      const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
      // Scaling by a power of two is exact: the same value as the division.
      return _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(1.0f / 32768.0f));
    }
    alignas(16) float values[4];
    for (int j = 0; j < 4; ++j) values[j] = PlateReverb::fromWord(memory[(pointer[j] + offset) & kMask]);
    return _mm_load_ps(values);
  }

  void store(int offset, __m128 value) noexcept {
    const int first = (pointer[3] + offset) & kMask;
    if (first <= kMask - 3) {
      // toWord's clamp: the lower bound first, so NaN lands on it; then the
      // truncation, exact within 16 bits.
      __m128 scaled = _mm_mul_ps(value, _mm_set1_ps(32768.0f));
      scaled = _mm_max_ps(scaled, _mm_set1_ps(-32768.0f));
      scaled = _mm_min_ps(scaled, _mm_set1_ps(32767.0f));
      const __m128i whole = _mm_cvttps_epi32(scaled);
      __m128i words = _mm_packs_epi32(whole, whole);
      words = _mm_shufflelo_epi16(words, _MM_SHUFFLE(0, 1, 2, 3));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(memory + first), words);
      return;
    }
    alignas(16) float values[4];
    _mm_store_ps(values, value);
    for (int j = 0; j < 4; ++j) memory[(pointer[j] + offset) & kMask] = PlateReverb::toWord(values[j]);
  }

 private:
  uint16_t* memory;
  int32_t pointer[4];
};

}  // namespace

// Four samples at once. Every delay is longer than four samples, so each
// read of the group finds the word the sample-by-sample order finds; where a
// tap is written two samples after another reads it (the neighbouring
// lines), the group reads before it writes, as that order does. Only the loop
// low-passes are recurrences from sample to sample, and they run one by one.
void PlateReverb::processFour(float* left, float* right, int i, const Block& k) noexcept {
  int32_t pointers[4];
  float m1[4], m2[4];
  for (int j = 0; j < 4; ++j) {
    advance();
    pointers[j] = writePointer;
    m1[j] = oscillator1.value();
    m2[j] = oscillator2.value();
  }
  FourTaps taps(memory, pointers);
  const __m128 kap = _mm_set1_ps(k.kap);
  const __m128 krt = _mm_set1_ps(k.krt);
  const __m128 zero = _mm_setzero_ps();
  const __m128 xL = left != nullptr ? _mm_loadu_ps(left + i) : zero;
  const __m128 xR = right != nullptr ? _mm_loadu_ps(right + i) : zero;

  __m128 acc = _mm_add_ps(xL, xR);
  for (const auto& line : kInputAllpasses) {
    const __m128 r = taps.read(line.tail);
    acc = _mm_add_ps(acc, _mm_mul_ps(kap, r));
    taps.store(line.base, acc);
    acc = _mm_sub_ps(r, _mm_mul_ps(kap, acc));
  }
  const __m128 apout = acc;

  // Both long-delay reads before any write of the group: the second half's
  // can reach the word its own first write replaces a sample later.
  alignas(16) float long1[4], long2[4];
  for (int j = 0; j < 4; ++j) {
    long1[j] = modulatedRead(pointers[j], 15314, 6261.0f + 50.0f * m2[j]);
    long2[j] = modulatedRead(pointers[j], 6088, 4460.0f + 40.0f * m1[j]);
  }
  const __m128 dry = _mm_set1_ps(k.dry);
  const __m128 wet = _mm_set1_ps(k.wet);
  const __m128 two = _mm_set1_ps(2.0f);
  alignas(16) float smoothed[4];

  acc = _mm_add_ps(apout, _mm_mul_ps(krt, _mm_load_ps(long1)));
  _mm_store_ps(smoothed, acc);
  for (float& s : smoothed) s = lowPass1 = lowPass1 + (s - lowPass1) * k.klp;
  acc = _mm_load_ps(smoothed);
  __m128 r = taps.read(3395);
  acc = _mm_sub_ps(acc, _mm_mul_ps(kap, r));
  taps.store(1214, acc);
  acc = _mm_add_ps(_mm_mul_ps(kap, acc), r);
  r = taps.read(6086);
  acc = _mm_add_ps(acc, _mm_mul_ps(kap, r));
  taps.store(3397, acc);
  acc = _mm_sub_ps(r, _mm_mul_ps(kap, acc));
  taps.store(6088, acc);
  const __m128 outL = _mm_add_ps(_mm_mul_ps(xL, dry), _mm_mul_ps(_mm_mul_ps(two, acc), wet));

  acc = _mm_add_ps(apout, _mm_mul_ps(krt, _mm_load_ps(long2)));
  _mm_store_ps(smoothed, acc);
  for (float& s : smoothed) s = lowPass2 = lowPass2 + (s - lowPass2) * k.klp;
  acc = _mm_load_ps(smoothed);
  r = taps.read(13114);
  acc = _mm_add_ps(acc, _mm_mul_ps(kap, r));
  taps.store(10590, acc);
  acc = _mm_sub_ps(r, _mm_mul_ps(kap, acc));
  r = taps.read(15312);
  acc = _mm_sub_ps(acc, _mm_mul_ps(kap, r));
  taps.store(13116, acc);
  acc = _mm_add_ps(_mm_mul_ps(kap, acc), r);
  taps.store(15314, acc);
  const __m128 outR = _mm_add_ps(_mm_mul_ps(xR, dry), _mm_mul_ps(_mm_mul_ps(two, acc), wet));

  // Left first: with both pointers on one buffer the right's output stays,
  // as it does sample by sample.
  if (left != nullptr) _mm_storeu_ps(left + i, outL);
  if (right != nullptr) _mm_storeu_ps(right + i, outR);
}

#endif

void PlateReverb::process(float* left, float* right, int numSamples) noexcept {
  if (memory == nullptr) return;
  const Block k = blockSettings();
  int i = 0;
#if defined(PLATE_REVERB_SSE2)
  for (; i + 4 <= numSamples; i += 4) processFour(left, right, i, k);
#endif
  for (; i < numSamples; ++i) processOne(left, right, i, k);
}

void PlateReverb::processSampleBySample(float* left, float* right, int numSamples) noexcept {
  if (memory == nullptr) return;
  const Block k = blockSettings();
  for (int i = 0; i < numSamples; ++i) processOne(left, right, i, k);
}
