/*
 * Tests for the LPC speech code: how bit-packed word banks decode into frames, how the controller
 * picks and times frames, the excitation pulse table, and the synth's lattice. BankWriter builds a
 * bank's bitstream in memory. BankRig points a word bank at those bytes, with the bank's allocator
 * working in a canary-filled arena, and connects a controller to that bank. Each test loads a
 * bank, then checks the decoded frames and word boundaries, or renders blocks through the
 * controller. The synth's coefficients, frequency and energies are compared against BlendOf, which
 * applies one PlayFrame to a fresh synth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineSlots.h"
#include "dsplib/BufferAllocator.h"
#include "speech/LPCSpeechSynth.h"
#include "speech/LPCSpeechSynthController.h"
#include "speech/LPCSpeechSynthWordBank.h"
#include "speech/SpeechTables.h"

using osc::LPCSpeechSynth;
using osc::LPCSpeechSynthController;
using osc::LPCSpeechSynthWordBank;
using Frame = LPCSpeechSynth::Frame;

namespace {

// Writes fields most significant bit first into bytes filled from bit 0.
class BankWriter {
 public:
  // Writes the low `bits` bits of value and ignores any higher bits, so Field(5, 4) emits 0, 1, 0,
  // 1.
  void Field(uint32_t value, int bits) {
    for (int b = bits - 1; b >= 0; --b) Bit((value >> b) & 1u);
  }
  void Silent() { Field(0, 4); }
  // After the energy code 15, zero bits pad the stream to a whole byte, so the next word always
  // starts at a fresh byte.
  void Stop() {
    Field(15, 4);
    while (bit_count_ % 8 != 0) Bit(0);
  }
  // Energy, a set flag and a period, 11 bits in all, with no coefficient fields.
  void Repeat(uint32_t energy, uint32_t period) {
    Field(energy, 4);
    Field(1, 1);
    Field(period, 6);
  }
  // The flag is clear and the period is 0, followed by only four coefficient fields of 5, 5, 4 and
  // 4 bits, which gives 4 + 1 + 6 + 18 = 29 bits.
  void Unvoiced(uint32_t energy, const uint32_t (&k)[4]) {
    Field(energy, 4);
    Field(0, 1);
    Field(0, 6);
    Field(k[0], 5);
    Field(k[1], 5);
    Field(k[2], 4);
    Field(k[3], 4);
  }
  // 4 + 1 + 6 bits of header plus 39 coefficient bits, which gives 50 bits.
  void Voiced(uint32_t energy, uint32_t period, const uint32_t (&k)[10]) {
    static constexpr int kBits[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
    Field(energy, 4);
    Field(0, 1);
    Field(period, 6);
    for (int m = 0; m < 10; ++m) Field(k[m], kBits[m]);
  }
  // A word of n voiced frames with distinct energies, closing with silence.
  void Word(int n) {
    // Energies cycle through 1..14, which avoids 0 (written by Silent) and 15 (written by Stop).
    // Each word therefore decodes to n + 1 frames, so Word(3) gives 4.
    for (int f = 0; f < n; ++f)
      Voiced(1 + static_cast<uint32_t>(f % 14), 20, {1, 2, 3, 4, 5, 6, 7, 1, 2, 3});
    Silent();
    Stop();
  }
  size_t bits() const { return bit_count_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // A new zero byte is appended whenever the count reaches a multiple of 8, so a partial last byte
  // keeps zeros in its unwritten high bits.
  void Bit(uint32_t b) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (b << (bit_count_ % 8)));
    ++bit_count_;
  }
  std::vector<uint8_t> bytes_;
  size_t bit_count_ = 0;
};

struct alignas(16) Arena {
  uint8_t bytes[osc::kEngineArenaSize];
};

// A word bank over its own arena, the rest of which is a canary.
struct BankRig {
  static constexpr uint8_t kCanary = 0xA5;
  // Members initialise in declaration order, and the allocator reads arena->bytes, so arena must
  // stay declared before allocator, bank and controller.
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator{arena->bytes, sizeof(arena->bytes)};
  // The table holds pointers into each BankWriter's vector, so the writers must outlive the rig.
  std::vector<osc::WordBankData> table;
  LPCSpeechSynthWordBank bank;
  LPCSpeechSynthController controller;

  explicit BankRig(const std::vector<const BankWriter*>& banks) {
    // The fill comes before Init, so any byte past allocator.used() that later differs from
    // kCanary shows a write beyond what was allocated.
    std::memset(arena->bytes, kCanary, sizeof(arena->bytes));
    for (const BankWriter* w : banks) table.push_back({w->bytes().data(), w->bytes().size()});
    bank.Init(&allocator, table.data(), static_cast<int>(table.size()));
    controller.Init(&bank);
  }
  bool CanaryIntact() const {
    for (size_t i = allocator.used(); i < sizeof(arena->bytes); ++i)
      if (arena->bytes[i] != kCanary) return false;
    return true;
  }
  void Render(bool free_running, bool trigger, int b, float address, size_t size = 12,
              float prosody = 0.0f) {
    // The buffers are 24 floats long, so size must not exceed 24.
    float e[24], y[24];
    controller.Render(free_running, trigger, b, 0.01f, prosody, 0.0f, address, 0.5f, 1.0f, e,
                      y, size);
  }
};

// k must hold at least ten values, one per coefficient k0..k9.
void ExpectFrame(const Frame& f, int energy, int period, const std::vector<int>& k) {
  EXPECT_EQ(f.energy, energy);
  EXPECT_EQ(f.period, period);
  const int got[10] = {f.k0, f.k1, f.k2, f.k3, f.k4, f.k5, f.k6, f.k7, f.k8, f.k9};
  for (int m = 0; m < 10; ++m) EXPECT_EQ(got[m], k[static_cast<size_t>(m)]) << "k" << m;
}

// What PlayFrame gives for a blend of two frames, read back from the synth.
std::vector<float> BlendOf(const Frame& a, const Frame& b, float blend) {
  // The synth is fresh, so its state reflects this one PlayFrame alone. The vector layout matches
  // StateOf so the two compare element by element.
  LPCSpeechSynth synth;
  synth.Init();
  synth.PlayFrame(a, b, blend);
  std::vector<float> v(synth.k(), synth.k() + 10);
  v.push_back(synth.frequency());
  v.push_back(synth.pulse_energy());
  v.push_back(synth.noise_energy());
  return v;
}

std::vector<float> StateOf(const LPCSpeechSynth& synth) {
  std::vector<float> v(synth.k(), synth.k() + 10);
  v.push_back(synth.frequency());
  v.push_back(synth.pulse_energy());
  v.push_back(synth.noise_energy());
  return v;
}

}  // namespace

TEST(LPCWordBank, CodedFrameSizesAndHeldCoefficients) {
  // Voiced 50 bits, repeat 11, unvoiced 29, silent 4, stop 4: 98 bits, so the
  // second word starts at byte 13.
  BankWriter w;
  w.Voiced(9, 20, {3, 30, 15, 0, 14, 1, 13, 7, 0, 6});
  w.Repeat(14, 63);
  w.Unvoiced(5, {0, 31, 1, 2});
  w.Silent();
  EXPECT_EQ(w.bits(), 50u + 11u + 29u + 4u);
  w.Stop();
  EXPECT_EQ(w.bytes().size(), 13u);
  w.Unvoiced(1, {23, 9, 8, 8});  // first frame of a word: k4..k9 are zeros
  w.Voiced(2, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  w.Stop();

  BankRig rig({&w});
  ASSERT_TRUE(rig.bank.Load(0));
  ASSERT_EQ(rig.bank.num_words(), 2);
  ASSERT_EQ(rig.bank.num_frames(), 6);
  EXPECT_EQ(rig.bank.word_boundaries()[0], 0);
  EXPECT_EQ(rig.bank.word_boundaries()[1], 4);
  EXPECT_EQ(rig.bank.word_boundaries()[2], 6);
  // The repeat frame f[1] reuses f[0]'s coefficients. The unvoiced f[2] keeps k4..k9 from the
  // frame before it, and the silent f[3] holds all ten coefficients.
  const Frame* f = rig.bank.frames();
  const std::vector<int> first = {-31680, 30464, 92, -82, 81, -53, 79, 102, -64, 59};
  ExpectFrame(f[0], 32, 35, first);
  ExpectFrame(f[1], 161, 160, first);
  ExpectFrame(f[2], 7, 0, {-32064, 32384, -97, -54, 81, -53, 79, 102, -64, 59});
  ExpectFrame(f[3], 0, 0, {-32064, 32384, -97, -54, 81, -53, 79, 102, -64, 59});
  ExpectFrame(f[4], 2, 0, {0, -1088, -2, 29, 0, 0, 0, 0, 0, 0});
  ExpectFrame(f[5], 3, 16, {-32064, -20992, -110, -82, -82, -64, -77, -64, -64, -51});
}

// With no earlier frame to hold from, a silent first frame gets all-zero coefficients.
TEST(LPCWordBank, SilentFirstFrameHasZeroCoefficients) {
  BankWriter w;
  w.Silent();
  w.Stop();
  BankRig rig({&w});
  ASSERT_TRUE(rig.bank.Load(0));
  ASSERT_EQ(rig.bank.num_frames(), 1);
  ExpectFrame(rig.bank.frames()[0], 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(LPCWordBank, LoadsOnlyNewExistingBanks) {
  BankWriter a, b, empty;
  a.Word(3);
  b.Word(5);
  b.Word(2);
  BankRig rig({&a, &b, &empty});
  struct Step { int bank; bool loads; int loaded; int words; int frames; };
  // Reloading the loaded bank and asking for an index that does not exist both return false and
  // leave the state alone. The empty bank loads with no words, and -1 keeps bank 2. Bank a has 3 +
  // 1 frames; bank b has 6 + 3.
  const Step steps[] = {
      {0, true, 0, 1, 4},   {0, false, 0, 1, 4}, {5, false, 0, 1, 4},
      {1, true, 1, 2, 9},   {2, true, 2, 0, 0},  {-1, false, 2, 0, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(rig.bank.Load(s.bank), s.loads) << s.bank;
    EXPECT_EQ(rig.bank.loaded_bank(), s.loaded) << s.bank;
    EXPECT_EQ(rig.bank.num_words(), s.words) << s.bank;
    EXPECT_EQ(rig.bank.num_frames(), s.frames) << s.bank;
  }
  // Reset clears the loaded index to -1 and zeroes every boundary.
  rig.bank.Reset();
  EXPECT_EQ(rig.bank.loaded_bank(), -1);
  EXPECT_EQ(rig.bank.num_frames(), 0);
  for (int i = 0; i < LPCSpeechSynthWordBank::kNumBoundaries; ++i)
    EXPECT_EQ(rig.bank.word_boundaries()[i], 0);
}

TEST(LPCWordBank, OversizedBanksStopAtTheArenaLimits) {
  struct Case { int words; int frames_per_word; int expect_words; int expect_frames; };
  // Each Word(n) gives n + 1 frames. 31 words of 11 frames make 341. 17 words of 58 frames make
  // 986, and 38 frames of the 18th word reach 1024. 31 words of 33 frames make 1023.
  const Case cases[] = {
      {40, 10, 31, 341},   // too many words: 31 of 11 frames
      {20, 57, 18, 1024},  // too many frames: the 18th word is cut
      {31, 32, 31, 1023},  // both limits just met
  };
  for (const auto& c : cases) {
    BankWriter w;
    for (int i = 0; i < c.words; ++i) w.Word(c.frames_per_word);
    BankRig rig({&w});
    ASSERT_TRUE(rig.bank.Load(0));
    EXPECT_EQ(rig.bank.num_words(), c.expect_words) << c.words;
    EXPECT_EQ(rig.bank.num_frames(), c.expect_frames) << c.words;
    // The boundary just past the last kept word equals the frame count.
    EXPECT_EQ(rig.bank.word_boundaries()[c.expect_words], c.expect_frames);
    EXPECT_TRUE(rig.CanaryIntact()) << c.words;
    // The last word plays to its end without leaving the store.
    rig.Render(false, true, 0, 1.0f);
    EXPECT_EQ(rig.controller.last_playback_frame(), c.expect_frames - 1);
  }
}

TEST(LPCWordBank, TruncatedBankEndsItsLastWord) {
  BankWriter w;
  // Word(4) gives five frames. The complete voiced frame that follows becomes a second, one-frame
  // word, and the cut frame is dropped.
  w.Word(4);
  w.Voiced(3, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  w.Field(5, 4);  // a frame cut off after its energy
  std::vector<uint8_t> bytes = w.bytes();
  osc::WordBankData data{bytes.data(), bytes.size()};
  auto arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
  LPCSpeechSynthWordBank bank;
  bank.Init(&allocator, &data, 1);
  ASSERT_TRUE(bank.Load(0));
  EXPECT_EQ(bank.num_words(), 2);
  EXPECT_EQ(bank.num_frames(), 6);
}

TEST(LPCController, AddressBlendsNeighbouringFrames) {
  BankWriter w;
  w.Word(20);
  w.Word(8);  // 30 frames in all
  BankRig rig({&w});
  const Frame* ph = LPCSpeechSynthController::phonemes_;
  struct Case { int bank; float address; int first; float blend; };
  // Phoneme addresses are scaled by 3.9999, so 0.5 gives 1.99995: frame 1 blended 0.99995 toward
  // frame 2. A 30-frame bank scales 1.0 to 28.9999.
  const Case cases[] = {
      {-1, 0.0f, 0, 0.0f},   {-1, 1.0f, 3, 0.9999f}, {-1, 0.5f, 1, 0.99995f},
      {0, 0.0f, 0, 0.0f},    {0, 1.0f, 28, 0.9999f},
  };
  for (const auto& c : cases) {
    rig.Render(false, false, c.bank, c.address);
    const Frame* set = c.bank < 0 ? ph : rig.bank.frames();
    const auto expected = BlendOf(set[c.first], set[c.first + 1], c.blend);
    const auto got = StateOf(rig.controller.synth());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], expected[i], 2e-4f) << c.bank << " " << c.address << " " << i;
    // Without a trigger no word plays.
    EXPECT_EQ(rig.controller.playback_frame(), -1);
  }
}

TEST(LPCController, ConsonantPlaysOneFrameThenBlendingResumes) {
  BankRig rig({});
  // n = (7 * 0.01 + 3 * 0.5 + 0.3) * 8 = 14, r = 4: consonant frame 9.
  rig.Render(false, true, -1, 0.3f);
  EXPECT_EQ(rig.controller.playback_frame(), -1);
  const auto expected = BlendOf(LPCSpeechSynthController::phonemes_[9],
                                LPCSpeechSynthController::phonemes_[9], 0.0f);
  // Exact equality holds because the consonant is played against itself with blend 0.
  EXPECT_EQ(StateOf(rig.controller.synth()), expected);
  // 25 ms at 48 kHz is 1200 samples, 12 already gone; the blend returns at
  // the start of the 100th block after.
  EXPECT_EQ(rig.controller.remaining_frame_samples(), 1188u);
  for (int b = 0; b < 100; ++b) rig.Render(false, false, -1, 0.3f);
  // 0.3 × 3.9999 = 1.19997, which selects frame 1 blended 0.19997 toward frame 2.
  EXPECT_EQ(StateOf(rig.controller.synth()),
            BlendOf(LPCSpeechSynthController::phonemes_[1],
                    LPCSpeechSynthController::phonemes_[2], 0.3f * 3.9999f - 1.0f));
}

TEST(LPCController, WordHoldsItsLastFrameUnlessFreeRunning) {
  BankWriter w;
  w.Word(3);  // frames 0..3, 3 silent
  w.Word(4);
  BankRig rig({&w});
  for (bool free_running : {false, true}) {
    rig.Render(free_running, false, 0, 0.0f);  // loads the bank
    // Address 0.2 with a trigger starts the first word, frames 0..3.
    rig.Render(free_running, true, 0, 0.2f);
    EXPECT_EQ(rig.controller.last_playback_frame(), 3);
    std::vector<int> energies;
    for (int frame = 0; frame < 6; ++frame) {
      // Pulse energy is scaled by 256 and rounded so frames compare as integers. Each 100-block
      // step of 1200 samples moves on one frame.
      energies.push_back(static_cast<int>(std::lround(rig.controller.synth().pulse_energy() * 256.0f)));
      for (int b = 0; b < 100; ++b) rig.Render(free_running, false, 0, 0.2f);
    }
    // When free running, the word ends and the controller returns to blending. Otherwise it stays
    // on silent frame 3.
    if (free_running) {
      // Frames 0, 1, 2, then back to blending.
      EXPECT_EQ(energies[0], 2);
      EXPECT_EQ(energies[1], 3);
      EXPECT_EQ(energies[2], 4);
      EXPECT_EQ(rig.controller.playback_frame(), -1);
    } else {
      const std::vector<int> expected = {2, 3, 4, 0, 0, 0};
      EXPECT_EQ(energies, expected);
      EXPECT_EQ(rig.controller.playback_frame(), 3);
    }
  }
}

TEST(LPCController, PhonemesNeverReadWithAWordsFrameIndex) {
  BankWriter w;
  // Four words of 31 frames each, so the last word runs from frame 93 to 123.
  for (int i = 0; i < 4; ++i) w.Word(30);
  BankRig rig({&w});
  rig.Render(false, true, 0, 0.99f);  // the last word, frames 93..123
  // The word's frame index is larger than the phoneme table, so switching to phonemes below must
  // not index that table with it.
  ASSERT_GT(rig.controller.playback_frame(), LPCSpeechSynthController::kNumPhonemes);
  for (int b = 0; b < 300; ++b) rig.Render(false, false, -1, 0.5f);
  EXPECT_EQ(rig.controller.playback_frame(), -1);
  EXPECT_EQ(StateOf(rig.controller.synth()),
            BlendOf(LPCSpeechSynthController::phonemes_[1],
                    LPCSpeechSynthController::phonemes_[2], 0.5f * 3.9999f - 1.0f));
  // Back on the same bank the sequence does not come back.
  rig.Render(false, false, 0, 0.5f);
  EXPECT_EQ(rig.controller.playback_frame(), -1);
}

TEST(LPCController, EmptySizeStillSelectsFrames) {
  BankRig rig({});
  float e[12], y[12];
  for (float& v : e) v = 7.0f;
  for (float& v : y) v = 7.0f;
  // With size 0 the gain stays 0, no frame samples are used up (1200 remain), the consonant is
  // still chosen, and the buffers are left untouched.
  rig.controller.Render(false, true, -1, 0.01f, 0.0f, 0.0f, 0.3f, 0.5f, 1.0f, e, y, 0);
  EXPECT_EQ(rig.controller.gain(), 0.0f);
  EXPECT_EQ(rig.controller.remaining_frame_samples(), 1200u);
  EXPECT_EQ(StateOf(rig.controller.synth()),
            BlendOf(LPCSpeechSynthController::phonemes_[9],
                    LPCSpeechSynthController::phonemes_[9], 0.0f));
  for (float v : e) EXPECT_EQ(v, 7.0f);
  for (float v : y) EXPECT_EQ(v, 7.0f);
}

TEST(LPCController, GainRampsToItsTargetOverTheBlock) {
  BankRig rig({});
  float e[12], y[12];
  // The gain reaches its target of 0.6 by the end of a 12-sample block.
  rig.controller.Render(false, false, -1, 0.01f, 0.0f, 0.0f, 0.3f, 0.5f, 0.6f, e, y, 12);
  EXPECT_NEAR(rig.controller.gain(), 0.6f, 1e-6f);
}

TEST(LPCExcitationPulse, GivenValuesAndShape) {
  const int8_t* p = osc::lut_lpc_excitation_pulse;
  const int start[] = {0, 0, 0, 0, 1, 1, 1, 2};
  const int trough_tail[] = {-73, -72, -72, -71, -70, -69, -67, -66};
  const int end[] = {-1, -1, -1, 0, 0, 0, 0, 0};
  const int every32[] = {0, 48, 127, 1, -30, -35, -25, -29, -64, -19,
                         -13, 21, 13, 34, 21, 26, 11, 6, -7, -2};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p[i], start[i]) << i;
    EXPECT_EQ(p[248 + i], trough_tail[i]) << 248 + i;
    EXPECT_EQ(p[632 + i], end[i]) << 632 + i;
  }
  for (int j = 0; j < 20; ++j) EXPECT_EQ(p[32 * j], every32[j]) << 32 * j;
  int max_at = 0, min_at = 0;
  // The strict comparisons keep the first index of each extreme, so max_at 61 is where the run of
  // 127s begins.
  for (int i = 0; i < 640; ++i) {
    if (p[i] > p[max_at]) max_at = i;
    if (p[i] < p[min_at]) min_at = i;
  }
  EXPECT_EQ(max_at, 61);
  EXPECT_EQ(p[max_at], 127);
  for (int i = 61; i <= 64; ++i) EXPECT_EQ(p[i], 127);
  EXPECT_EQ(min_at, 245);
  EXPECT_EQ(p[min_at], -73);
  // Falls through zero near entry 100 and never jumps between neighbours.
  EXPECT_GT(p[96], 0);
  EXPECT_LT(p[104], 0);
  // Neighbouring entries never differ by more than 6.
  for (int i = 1; i < 640; ++i) EXPECT_LE(std::abs(p[i] - p[i - 1]), 6) << i;
}

TEST(LPCSynth, LatticeOfZeroCoefficientsPassesTheExcitation) {
  // Frame 5: unvoiced, energy 15, k4..k9 zero; with all k zero the output is
  // the excitation, +-1.5 x 15/256.
  LPCSpeechSynth synth;
  synth.Init();
  Frame noise = LPCSpeechSynthController::phonemes_[5];
  // All four coefficients are cleared, so with k4..k9 already zero the lattice has no effect.
  noise.k0 = noise.k1 = 0;
  noise.k2 = noise.k3 = 0;
  synth.PlayFrame(noise, noise, 0.0f);
  for (int i = 0; i < 200; ++i) {
    float e, y;
    synth.Tick(1.0f, 0.0f, &e, &y);
    EXPECT_FLOAT_EQ(std::fabs(y), 1.5f * 15.0f / 256.0f);
    // With every coefficient zero the output sample equals the excitation sample.
    EXPECT_EQ(e, y);
  }
}
