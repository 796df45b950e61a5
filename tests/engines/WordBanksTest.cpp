/*
 * Loads each word bank in turn into one speech word bank backed by an engine-sized arena, and
 * checks its word and frame counts against the recorded contents, then checks that the word
 * boundaries cover every frame and that each word is 10 to 58 frames long, starts with energy and
 * ends silent.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EngineSlots.h"
#include "dsplib/BufferAllocator.h"
#include "speech/LPCSpeechSynthWordBank.h"
#include "speech/WordBanks.h"

using osc::LPCSpeechSynthWordBank;

namespace {

struct alignas(16) Arena {
  uint8_t bytes[osc::kEngineArenaSize];
};

}  // namespace

TEST(WordBanks, DecodeToTheirRecordedWordsAndFrames) {
  // Morph picks the word by its share of the bank, so the counts are fixed.
  const int words[osc::kNumWordBanks] = {7, 11, 26, 26, 22};
  // Allocated on the heap rather than the stack because it is a whole engine arena.
  auto arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
  LPCSpeechSynthWordBank bank;
  bank.Init(&allocator, osc::word_banks_, osc::kNumWordBanks);
  for (int b = 0; b < osc::kNumWordBanks; ++b) {
    ASSERT_TRUE(bank.Load(b)) << b;
    EXPECT_EQ(bank.num_words(), words[b]) << b;
    EXPECT_EQ(bank.num_words(), osc::word_bank_contents[b].words) << b;
    EXPECT_EQ(bank.num_frames(), osc::word_bank_contents[b].frames) << b;
    EXPECT_LE(bank.num_frames(), LPCSpeechSynthWordBank::kMaxFrames) << b;
    // Holds num_words() + 1 entries: word w spans boundary[w] up to boundary[w + 1].
    const int32_t* boundary = bank.word_boundaries();
    EXPECT_EQ(boundary[0], 0);
    EXPECT_EQ(boundary[bank.num_words()], bank.num_frames());
    for (int w = 0; w < bank.num_words(); ++w) {
      const int length = boundary[w + 1] - boundary[w];
      EXPECT_GE(length, 10) << b << "/" << w;
      EXPECT_LE(length, 58) << b << "/" << w;
      // A held final frame is silence.
      EXPECT_EQ(bank.frames()[boundary[w + 1] - 1].energy, 0) << b << "/" << w;
      EXPECT_GT(bank.frames()[boundary[w]].energy, 0) << b << "/" << w;
    }
  }
}
