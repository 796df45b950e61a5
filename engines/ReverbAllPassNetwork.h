#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace dsplib { class BufferAllocator; }

namespace osc {

// Four all-passes in a chain, then a modulated delay, damping and two more
// all-passes feeding back into it, all in one circular int16 buffer that
// takes the whole arena.
class ReverbAllPassNetwork {
 public:
  static constexpr int32_t kSize = 8192;

  struct Settings {
    float feedback;
    float mix;
  };
  // amount 0..1; 0 leaves the input as it is.
  static Settings SettingsFor(float amount) {
    return {0.25f + 0.5f * amount, 0.8f * amount * amount};
  }

  void Init(dsplib::BufferAllocator* allocator);
  // Clears the buffer (other engines share the arena) and restarts the write
  // position; the modulation and damping carry over.
  void Reset();
  // Without its buffer (an arena too small) the network must not run.
  bool ready() const { return buffer_ != nullptr; }

  // Longest block ProcessBlock takes. Every slot a sample writes is read no
  // sooner than 93 samples later (the farthest modulated read is 93 slots
  // short of the first all-pass's write, around the ring), so a block this
  // short can run stage after stage instead of sample after sample, each
  // fixed all-pass four samples at a time.
  static constexpr size_t kMaxBlock = 32;

  // The same bits as size Ticks; needs ready() and size <= kMaxBlock.
  void ProcessBlock(float* in_out, size_t size, const Settings& settings);

  void Process(float amount, float* in_out, size_t size) {
    if (!ready()) return;
    const Settings settings = SettingsFor(amount);
    for (size_t i = 0; i < size; ++i) in_out[i] = Tick(in_out[i], settings);
  }

  // One sample; needs ready().
  float Tick(float x, const Settings& settings) {
    const float lfo = Step();

    float y = AllPass(0.625f, 125, 0, x);
    y = AllPass(0.625f, 306, 127, y);
    y = AllPass(0.625f, 576, 308, y);
    {
      const float d = ReadInterpolated(578, 400.0f + 43.0f * lfo);
      const float w = y + 0.625f * d;
      Write(578, w);
      y = d - 0.625f * w;
    }
    const float d5 = ReadInterpolated(4688, 3070.0f + 340.0f * lfo);
    damping_ += (settings.feedback * d5 + y - damping_) * 0.75f;
    y = AllPass(-0.625f, 2675, 1023, damping_);
    const float wet = AllPass(0.625f, 4686, 2677, y);
    Write(4688, wet);
    return x + (2.0f * wet - x) * settings.mix;
  }

  const int16_t* buffer() const { return buffer_; }
  int32_t write_position() const { return write_position_; }

 private:
  // Moves the write position one sample on; returns the modulation, 0..1.
  float Step() {
    write_position_ = (write_position_ + kSize - 1) & (kSize - 1);
    // A slow sine recurrence, stepped every 32 samples.
    if ((write_position_ & 31) == 0) {
      const float next = lfo_coefficient_ * lfo_current_ - lfo_previous_;
      lfo_previous_ = lfo_current_;
      lfo_current_ = next;
    }
    return lfo_previous_ + 0.5f;
  }
  // Slots count from the write position; any int32 wraps around the ring.
  float ReadSlot(int32_t slot) const {
    return static_cast<float>(buffer_[slot & (kSize - 1)]) * 0.000244140625f;
  }
  // Linear between slot + trunc(t) and the next one.
  float ReadInterpolatedSlot(int32_t slot, float t) const {
    const int32_t i = static_cast<int32_t>(t);
    const float a = ReadSlot(slot + i);
    return a + (ReadSlot(slot + i + 1) - a) * (t - static_cast<float>(i));
  }
  // Saturates at the int16 range; the comparison order also sends NaN to the
  // lower limit instead of into an undefined conversion.
  void WriteSlot(int32_t slot, float value) {
    const float scaled = std::max(-32768.0f, std::min(value * 4096.0f, 32767.0f));
    buffer_[slot & (kSize - 1)] = static_cast<int16_t>(scaled);
  }
  float Read(int32_t offset) const { return ReadSlot(write_position_ + offset); }
  float ReadInterpolated(int32_t offset, float t) const {
    return ReadInterpolatedSlot(write_position_ + offset, t);
  }
  void Write(int32_t offset, float value) { WriteSlot(write_position_ + offset, value); }
  // One fixed all-pass over a block whose first sample writes at slot first.
  void AllPassBlock(float c, int32_t read_offset, int32_t write_offset, int32_t first,
                    const float* x, float* y, size_t size);
  void WriteBlock(int32_t offset, int32_t first, const float* x, size_t size);
  // Reads d at read_offset, writes x + c d at write_offset, outputs d - c (x + c d).
  float AllPass(float c, int32_t read_offset, int32_t write_offset, float x) {
    const float d = Read(read_offset);
    const float w = x + c * d;
    Write(write_offset, w);
    return d - c * w;
  }

  int32_t write_position_ = 0;
  int16_t* buffer_ = nullptr;
  float lfo_previous_ = 0.499999672f;
  float lfo_current_ = 0.5f;
  float lfo_coefficient_ = 1.99999869f;
  float damping_ = 0.0f;
};

}  // namespace osc
