// Renders every word of the built-in word banks through the speech engine,
// as the voice plays it, into raw 32-bit float files <dir>/bank<b>_word<w>.f32
// at 48 kHz. Built and run by tools/check_word_banks.py.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EngineSlots.h"
#include "dsplib/BufferAllocator.h"
#include "speech/SpeechEngine.h"
#include "speech/WordBanks.h"

// For each word of each bank, a fresh engine is built in one reused arena and given fixed
// parameters that select that word. It renders two seconds in 12-sample blocks, and the output is
// written to that word's own file. Exit code 2 means wrong arguments, and 1 means a file could not
// be opened.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dir> <pitch> <timbre>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const float pitch = std::stof(argv[2]);
  const float timbre = std::stof(argv[3]);
  // Harmonics inside each bank's step of the quantiser.
  const float harmonics[osc::kNumWordBanks] = {0.49f, 0.59f, 0.69f, 0.79f, 0.95f};
  // The arena is heap-allocated, aligned to 16 bytes, and shared by every word; each word builds a
  // new allocator over it.
  struct alignas(16) Arena { uint8_t bytes[osc::kEngineArenaSize]; };
  auto arena = std::make_unique<Arena>();
  for (int b = 0; b < osc::kNumWordBanks; ++b) {
    const int words = osc::word_bank_contents[b].words;
    for (int w = 0; w < words; ++w) {
      dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
      auto engine = std::make_unique<osc::SpeechEngine>();
      engine->Init(&allocator);
      engine->SetSampleRate(48000.0f);
      engine->Reset();
      engine->setProsodyDepth(1.0f);
      engine->setWordRate(0.0f);
      osc::EngineParameters p;
      p.pitch = pitch;
      p.timbre = timbre;
      // This centres morph in word w's slot: with 4 words, word 1 gets 1.5 / 4 = 0.375.
      p.morph = (static_cast<float>(w) + 0.5f) / static_cast<float>(words);
      p.harmonics = harmonics[b];
      p.accent_level = 1.0f;
      std::vector<float> samples;
      // Two seconds at 48 kHz is 96000 samples, which is 8000 blocks of 12.
      const int blocks = 48000 * 2 / 12;
      float out[12], aux[12];
      for (int k = 0; k < blocks; ++k) {
        // Only the first block carries the edge, so the word is triggered once while the gate
        // stays held.
        p.trigger_flags = k == 0 ? (osc::TriggerEdge | osc::TriggerGateHigh) : osc::TriggerGateHigh;
        bool enveloped = false;
        engine->Render(p, out, aux, 12, &enveloped);
        samples.insert(samples.end(), out, out + 12);
      }
      const std::string path = dir + "/bank" + std::to_string(b) + "_word" + std::to_string(w) + ".f32";
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(samples.data(), sizeof(float), samples.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
