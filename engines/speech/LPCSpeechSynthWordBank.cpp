#include "speech/LPCSpeechSynthWordBank.h"

#include "dsplib/BufferAllocator.h"

namespace osc {

namespace {

// Bits leave each byte least significant first, and the first bit taken is
// the field's most significant: reversing every byte turns the stream into
// an ordinary most-significant-first one.
inline uint32_t ReverseByte(uint32_t b) {
  b = ((b & 0xF0u) >> 4) | ((b & 0x0Fu) << 4);
  b = ((b & 0xCCu) >> 2) | ((b & 0x33u) << 2);
  return ((b & 0xAAu) >> 1) | ((b & 0x55u) << 1);
}

class BitReader {
 public:
  BitReader(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  // False when the bank ends before the field does.
  bool Read(int bits, uint32_t* value) {
    while (count_ < bits) {
      if (position_ >= size_) return false;
      buffer_ = (buffer_ << 8) | ReverseByte(data_[position_++]);
      count_ += 8;
    }
    count_ -= bits;
    *value = static_cast<uint32_t>(buffer_ >> count_) & ((1u << bits) - 1u);
    return true;
  }

  // Words begin on a byte boundary.
  void SkipToByte() { count_ = 0; }
  bool AtEnd() const { return position_ >= size_ && count_ == 0; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t position_ = 0;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

constexpr LPCSpeechSynth::Frame kZeroFrame = {};

// Field widths of k0..k9; an unvoiced frame codes only the first four.
constexpr int kCoefficientBits[LPCSpeechSynth::kOrder] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
constexpr int kUnvoicedCoefficients = 4;

}  // namespace

void LPCSpeechSynthWordBank::Init(dsplib::BufferAllocator* allocator,
                                  const WordBankData* banks, int num_banks) {
  banks_ = banks;
  num_banks_ = num_banks;
  frames_ = allocator->Allocate<LPCSpeechSynth::Frame>(kMaxFrames);
  word_boundaries_ = allocator->Allocate<int32_t>(kNumBoundaries);
  Reset();
}

void LPCSpeechSynthWordBank::Reset() {
  loaded_bank_ = -1;
  num_frames_ = 0;
  num_words_ = 0;
  if (word_boundaries_ != nullptr)
    for (int w = 0; w < kNumBoundaries; ++w) word_boundaries_[w] = 0;
}

bool LPCSpeechSynthWordBank::Load(int bank) {
  if (bank == loaded_bank_ || bank < 0 || bank >= num_banks_ || !ready()) return false;
  num_frames_ = 0;
  num_words_ = 0;
  const WordBankData& source = banks_[bank];
  BitReader reader(source.data, source.size);

  // The store and the boundary table end the decoding of an oversized bank
  // at their limits.
  bool full = false;
  while (!reader.AtEnd() && !full) {
    if (num_words_ == kMaxWords) break;
    word_boundaries_[num_words_] = num_frames_;
    LPCSpeechSynth::Frame previous = kZeroFrame;
    for (;;) {
      uint32_t energy;
      if (!reader.Read(4, &energy) || energy == kStopCode) break;
      if (num_frames_ == kMaxFrames) {
        full = true;
        break;
      }
      LPCSpeechSynth::Frame frame = previous;
      frame.energy = energy_lut_[energy];
      if (energy != kSilentEnergy) {
        uint32_t repeat, period;
        if (!reader.Read(1, &repeat) || !reader.Read(6, &period)) break;
        frame.period = period_lut_[period];
        if (!repeat) {
          uint32_t k[LPCSpeechSynth::kOrder] = {};
          const int count = period == 0 ? kUnvoicedCoefficients : LPCSpeechSynth::kOrder;
          bool complete = true;
          for (int m = 0; m < count && complete; ++m)
            complete = reader.Read(kCoefficientBits[m], &k[m]);
          if (!complete) break;
          frame.k0 = k0_lut_[k[0]];
          frame.k1 = k1_lut_[k[1]];
          frame.k2 = k2_lut_[k[2]];
          frame.k3 = k3_lut_[k[3]];
          // An unvoiced frame keeps k4..k9 of the frame before it.
          if (count == LPCSpeechSynth::kOrder) {
            frame.k4 = k4_lut_[k[4]];
            frame.k5 = k5_lut_[k[5]];
            frame.k6 = k6_lut_[k[6]];
            frame.k7 = k7_lut_[k[7]];
            frame.k8 = k8_lut_[k[8]];
            frame.k9 = k9_lut_[k[9]];
          }
        }
      }
      frames_[num_frames_++] = frame;
      previous = frame;
    }
    reader.SkipToByte();
    ++num_words_;
  }
  word_boundaries_[num_words_] = num_frames_;
  loaded_bank_ = bank;
  return true;
}

}  // namespace osc
