#pragma once

#include <cstdint>

#include "speech/LPCSpeechSynthWordBank.h"

namespace osc {

constexpr int kNumWordBanks = 5;

// Recorded speech as packed frame bit streams, made by tools/make_word_banks.py.
extern const uint8_t bank_0[];
extern const uint8_t bank_1[];
extern const uint8_t bank_2[];
extern const uint8_t bank_3[];
extern const uint8_t bank_4[];
extern const WordBankData word_banks_[kNumWordBanks];

// What the bank maker wrote into each bank.
struct WordBankContents {
  int words;
  int frames;
};
extern const WordBankContents word_bank_contents[kNumWordBanks];

}  // namespace osc
