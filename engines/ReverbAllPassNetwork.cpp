/*
 * Runs a mono all-pass reverb on one ring of 16-bit slots stored at 4096 per unit, with each delay
 * line a fixed offset from slot first - t for sample t. ProcessBlock steps the LFO for every
 * sample, then passes the whole block through each stage in turn: three all-passes, a modulated
 * all-pass joined by a modulated feedback tap and damped, two more all-passes, and a write of the
 * loop's end. Finally it mixes the result into the input.
 */
#include "ReverbAllPassNetwork.h"

#include <cstring>

#include "Float4Select.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Float4.h"

namespace osc {

namespace {

// Masking wraps slots, so kSize must be a power of two.
constexpr int32_t kMask = ReverbAllPassNetwork::kSize - 1;

#if defined(DSPLIB_FLOAT4_SSE2)
using dsplib::Float4;

// Four samples from slot - 3 .. slot, the last slot first: the write
// position runs backwards, so sample t + k sits at slot - k.
Float4 LoadBackwards(const int16_t* buffer, int32_t slot) {
  __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(buffer + slot - 3));
  raw = _mm_shufflelo_epi16(raw, _MM_SHUFFLE(0, 1, 2, 3));
  // Pairing each word with itself and shifting right by 16 sign-extends it; the scale undoes the
  // 4096 storage scale.
  const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
  return Float4{_mm_cvtepi32_ps(wide)} * Float4::Fill(0.000244140625f);
}

void StoreBackwards(int16_t* buffer, int32_t slot, Float4 value) {
  // Values are clamped to the 16-bit range before truncation, so stored values saturate near 8.
  const Float4 scaled =
      Max(Float4::Fill(-32768.0f), Min(value * Float4::Fill(4096.0f), Float4::Fill(32767.0f)));
  __m128i words = _mm_cvttps_epi32(scaled.v);
  words = _mm_packs_epi32(words, words);
  words = _mm_shufflelo_epi16(words, _MM_SHUFFLE(0, 1, 2, 3));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(buffer + slot - 3), words);
}

// Sample t + k read between slot - k + trunc(position[k]) and the next slot,
// as ReadInterpolatedSlot does.
Float4 GatherInterpolated(const int16_t* buffer, int32_t slot, Float4 position) {
  // Each lane masks its own two slots, so wrapping is handled per sample; the fractional remainder
  // interpolates between them.
  const __m128i whole = _mm_cvttps_epi32(position.v);
  alignas(16) int32_t offsets[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(offsets), whole);
  int32_t at[4], next[4];
  for (int k = 0; k < 4; ++k) {
    const int32_t s = slot - k + offsets[k];
    at[k] = buffer[s & kMask];
    next[k] = buffer[(s + 1) & kMask];
  }
  const Float4 scale = Float4::Fill(0.000244140625f);
  const Float4 a = Float4{_mm_cvtepi32_ps(_mm_setr_epi32(at[0], at[1], at[2], at[3]))} * scale;
  const Float4 b =
      Float4{_mm_cvtepi32_ps(_mm_setr_epi32(next[0], next[1], next[2], next[3]))} * scale;
  return a + (b - a) * (position - Float4{_mm_cvtepi32_ps(whole)});
}
#endif

}  // namespace

void ReverbAllPassNetwork::Init(dsplib::BufferAllocator* allocator) {
  buffer_ = allocator->Allocate<int16_t>(kSize);
  write_position_ = 0;
  lfo_previous_ = 0.499999672f;
  lfo_current_ = 0.5f;
  lfo_coefficient_ = 1.99999869f;
  damping_ = 0.0f;
}

void ReverbAllPassNetwork::Reset() {
  // Clears the delay memory only once Init has allocated it.
  if (buffer_ != nullptr) std::memset(buffer_, 0, kSize * sizeof(int16_t));
  write_position_ = 0;
}

void ReverbAllPassNetwork::AllPassBlock(float c, int32_t read_offset, int32_t write_offset,
                                        int32_t first, const float* x, float* y, size_t size) {
  size_t t = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  const Float4 vc = Float4::Fill(c);
  const int32_t read = (first + read_offset) & kMask;
  const int32_t write = (first + write_offset) & kMask;
  // A block whose slots wrap around the ring's end goes one sample at a time.
  const int32_t last = static_cast<int32_t>(size) - 1;
  // Requiring both slots to be at least size - 1 keeps every backwards slot of the block in range;
  // size 8 with read at 5 goes scalar.
  if (read >= last && write >= last) {
    for (; t + 4 <= size; t += 4) {
      const int32_t back = static_cast<int32_t>(t);
      const Float4 d = LoadBackwards(buffer_, read - back);
      const Float4 w = Float4::Load(x + t) + vc * d;
      StoreBackwards(buffer_, write - back, w);
      (d - vc * w).Store(y + t);
    }
  }
#endif
  for (; t < size; ++t) {
    // Sample t uses slot first - t: d is the delayed value, w goes back into the line, and d - c w
    // is the all-pass output.
    const int32_t slot = first - static_cast<int32_t>(t);
    const float d = ReadSlot(slot + read_offset);
    const float w = x[t] + c * d;
    WriteSlot(slot + write_offset, w);
    y[t] = d - c * w;
  }
}

void ReverbAllPassNetwork::WriteBlock(int32_t offset, int32_t first, const float* x,
                                      size_t size) {
  size_t t = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  const int32_t write = (first + offset) & kMask;
  if (write >= static_cast<int32_t>(size) - 1)
    for (; t + 4 <= size; t += 4)
      StoreBackwards(buffer_, write - static_cast<int32_t>(t), Float4::Load(x + t));
#endif
  for (; t < size; ++t) WriteSlot(first - static_cast<int32_t>(t) + offset, x[t]);
}

void ReverbAllPassNetwork::ProcessBlock(float* in_out, size_t size, const Settings& settings) {
  float lfo[kMaxBlock], a[kMaxBlock], b[kMaxBlock];
  const int32_t first = (write_position_ + kSize - 1) & kMask;
  // Stepping the LFO up front lets each stage below take the whole block.
  for (size_t t = 0; t < size; ++t) lfo[t] = Step();

  // Each stage writes two slots past the previous stage's read: the first reads 125 behind its
  // write at 0 and the second writes at 127, so the lines do not overlap.
  AllPassBlock(0.625f, 125, 0, first, in_out, a, size);
  AllPassBlock(0.625f, 306, 127, first, a, b, size);
  AllPassBlock(0.625f, 576, 308, first, b, a, size);
  // The modulated reads land anywhere: gathered four at a time, with no
  // chain between samples except the damping.
  float damping = damping_;
  size_t t = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  for (; t + 4 <= size; t += 4) {
    const int32_t slot = first - static_cast<int32_t>(t);
    const int32_t write = (slot + 578) & kMask;
    // A write below 3 would put the backwards store across the ring's start, so the rest of the
    // block goes scalar.
    if (write < 3) break;
    const Float4 modulation = Float4::Load(lfo + t);
    const Float4 d = GatherInterpolated(
        buffer_, slot + 578, Float4::Fill(400.0f) + Float4::Fill(43.0f) * modulation);
    const Float4 w = Float4::Load(a + t) + Float4::Fill(0.625f) * d;
    StoreBackwards(buffer_, write, w);
    const Float4 y = d - Float4::Fill(0.625f) * w;
    // The feedback tap reads about 3070 ± 340 slots behind the loop's end, which WriteBlock writes
    // at 4688.
    const Float4 d5 = GatherInterpolated(
        buffer_, slot + 4688, Float4::Fill(3070.0f) + Float4::Fill(340.0f) * modulation);
    (Float4::Fill(settings.feedback) * d5 + y).Store(b + t);
  }
  // The damping one-pole is a serial chain, so it runs afterwards over the vector samples, taking
  // the same steps as the scalar loop.
  for (size_t k = 0; k < t; ++k) {
    damping += (b[k] - damping) * 0.75f;
    b[k] = damping;
  }
#endif
  for (; t < size; ++t) {
    const int32_t slot = first - static_cast<int32_t>(t);
    const float d = ReadInterpolatedSlot(slot + 578, 400.0f + 43.0f * lfo[t]);
    const float w = a[t] + 0.625f * d;
    WriteSlot(slot + 578, w);
    const float y = d - 0.625f * w;
    const float d5 = ReadInterpolatedSlot(slot + 4688, 3070.0f + 340.0f * lfo[t]);
    // Each sample moves damping three quarters of the way: from 0 toward 1 it goes to 0.75, then
    // 0.9375.
    damping += (settings.feedback * d5 + y - damping) * 0.75f;
    b[t] = damping;
  }
  damping_ = damping;
  AllPassBlock(-0.625f, 2675, 1023, first, b, a, size);
  AllPassBlock(0.625f, 4686, 2677, first, a, b, size);
  WriteBlock(4688, first, b, size);

  t = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  const Float4 mix = Float4::Fill(settings.mix);
  for (; t + 4 <= size; t += 4) {
    const Float4 x = Float4::Load(in_out + t);
    (x + (Float4::Fill(2.0f) * Float4::Load(b + t) - x) * mix).Store(in_out + t);
  }
#endif
  // Mix 0 keeps the dry input; mix 1 gives twice the wet signal.
  for (; t < size; ++t) in_out[t] = in_out[t] + (2.0f * b[t] - in_out[t]) * settings.mix;
}

}  // namespace osc
