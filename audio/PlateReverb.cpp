#include "audio/PlateReverb.h"

#include <cstring>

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

void PlateReverb::process(float* left, float* right, int numSamples) noexcept {
  if (memory == nullptr) return;
  const float kap = diffusion.load(std::memory_order_relaxed);
  const float krt = reverbTime.load(std::memory_order_relaxed);
  const float klp = damping.load(std::memory_order_relaxed);
  const float dry = dryGain.load(std::memory_order_relaxed);
  const float wet = wetGain.load(std::memory_order_relaxed);

  // A modulated read between two words of a long delay.
  auto modulatedRead = [this](int line, float offset) {
    const int whole = static_cast<int>(offset);
    const float fraction = offset - static_cast<float>(whole);
    const float a = read(line + whole);
    const float b = read(line + whole + 1);
    return a + (b - a) * fraction;
  };

  for (int i = 0; i < numSamples; ++i) {
    writePointer = writePointer == 0 ? kMemoryWords - 1 : writePointer - 1;
    if ((writePointer & 31) == 0) {
      oscillator1.step();
      oscillator2.step();
    }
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
    acc = apout + krt * modulatedRead(15314, 6261.0f + 50.0f * m2);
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
    if (left != nullptr) left[i] = xL * dry + 2.0f * acc * wet;

    // Second half: reads the first half's long delay, output on the right.
    acc = apout + krt * modulatedRead(6088, 4460.0f + 40.0f * m1);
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
    if (right != nullptr) right[i] = xR * dry + 2.0f * acc * wet;
  }
}
