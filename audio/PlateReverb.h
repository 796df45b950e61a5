#pragma once

#include <atomic>
#include <cstdint>

// Plate reverb: four input diffusers, then a figure-eight loop of two halves
// (modulated read of the other half's long delay, one-pole low-pass, two
// allpasses, long delay). All delay lines share one circular memory of 16-bit
// words, so the tail is stored in fixed point and truncation takes it to
// exact silence. The line lengths are sample counts at any rate.
class PlateReverb {
 public:
  static constexpr int kMemoryWords = 32768;

  // Fixed-point storage of the delay memory.
  static float fromWord(uint16_t word) noexcept {
    return static_cast<float>(static_cast<int16_t>(word)) / 32768.0f;
  }
  static uint16_t toWord(float value) noexcept {
    float scaled = value * 32768.0f;
    // NaN lands on the lower bound rather than in an undefined conversion.
    scaled = scaled > -32768.0f ? (scaled < 32767.0f ? scaled : 32767.0f) : -32768.0f;
    return static_cast<uint16_t>(static_cast<int16_t>(scaled));
  }

  // Takes the memory (kMemoryWords words, not owned) and clears it.
  void init(uint16_t* memory) noexcept;
  // Clears the memory (the tail is lost) and restarts the oscillators for
  // the rate; keeps the loop low-pass states.
  void prepare(float sampleRate) noexcept;
  // In place; a null channel counts as silence and gets no output.
  void process(float* left, float* right, int numSamples) noexcept;
  // process() one sample at a time: the arithmetic whose bits process()
  // keeps when it works on four samples at once.
  void processSampleBySample(float* left, float* right, int numSamples) noexcept;

  // Setters may run on any thread, the audio thread included.
  // Loop gain, 0.9 x "Reverb Time".
  void setReverbTime(float loopGain) noexcept { reverbTime.store(loopGain, std::memory_order_relaxed); }
  // Loop low-pass coefficient, 0.05 + 0.95 x "Reverb Damping".
  void setDamping(float coefficient) noexcept { damping.store(coefficient, std::memory_order_relaxed); }
  // Allpass coefficient, "Reverb Diffusion".
  void setDiffusion(float coefficient) noexcept { diffusion.store(coefficient, std::memory_order_relaxed); }
  // "Reverb Mix": dry and wet gains of an equal-loudness-ish crossfade.
  void set_mix(float newMix) noexcept;

  float getMix() const noexcept { return mix.load(std::memory_order_relaxed); }
  float getDryGain() const noexcept { return dryGain.load(std::memory_order_relaxed); }
  float getWetGain() const noexcept { return wetGain.load(std::memory_order_relaxed); }

 private:
  // Slow cosine, stepped every 32 samples.
  struct Oscillator {
    float y1 = 0.0f, y0 = 0.0f, coefficient = 0.0f, startAmplitude = 0.0f;
    void start(float hz, float rate) noexcept;
    void step() noexcept {
      const float t = y0;
      y0 = coefficient * y0 - y1;
      y1 = t;
    }
    float value() const noexcept { return y1 + 0.5f; }
  };

  // This block's settings, read once.
  struct Block {
    float kap, krt, klp, dry, wet;
  };
  Block blockSettings() const noexcept;
  void processOne(float* left, float* right, int i, const Block& k) noexcept;
  void processFour(float* left, float* right, int i, const Block& k) noexcept;

  float readAt(int32_t pointer, int offset) const noexcept {
    return fromWord(memory[(pointer + offset) & (kMemoryWords - 1)]);
  }
  float read(int offset) const noexcept { return readAt(writePointer, offset); }
  void store(int offset, float value) noexcept {
    memory[(writePointer + offset) & (kMemoryWords - 1)] = toWord(value);
  }
  // A read between two words of a long delay, the offset moving with the
  // oscillators.
  float modulatedRead(int32_t pointer, int line, float offset) const noexcept {
    const int whole = static_cast<int>(offset);
    const float fraction = offset - static_cast<float>(whole);
    const float a = readAt(pointer, line + whole);
    const float b = readAt(pointer, line + whole + 1);
    return a + (b - a) * fraction;
  }
  // Moves the write pointer one word back and the oscillators with it.
  void advance() noexcept {
    writePointer = writePointer == 0 ? kMemoryWords - 1 : writePointer - 1;
    if ((writePointer & 31) == 0) {
      oscillator1.step();
      oscillator2.step();
    }
  }
  void clearMemory() noexcept;

  int32_t writePointer = 0;
  uint16_t* memory = nullptr;
  Oscillator oscillator1, oscillator2;
  std::atomic<float> mix{0.0f};
  std::atomic<float> dryGain{1.0f};
  std::atomic<float> wetGain{0.0f};
  std::atomic<float> wetScale{1.0f};
  std::atomic<float> reverbTime{0.0f};
  std::atomic<float> diffusion{0.625f};
  std::atomic<float> damping{0.7f};
  float lowPass1 = 0.0f;
  float lowPass2 = 0.0f;
  float sampleRate = 48000.0f;
};
