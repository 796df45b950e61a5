// Records the fingerprints of every golden case. Run through
// tools/regen_goldens.sh, only when a change of the sound is intended.
//
//   golden_regen [fingerprint file]

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>
#include <future>

#include "GoldenRender.h"

int main(int argc, char** argv) {
  juce::ScopedJuceInitialiser_GUI juce;
  const std::string path = argc > 1 ? argv[1] : golden::defaultFilePath();
  const auto all = golden::cases();
  const auto before = golden::readFile(path);

  // Each case renders on its own thread anyway; four at a time.
  std::vector<golden::Fingerprint> results(all.size());
  for (size_t first = 0; first < all.size(); first += 4) {
    std::vector<std::future<void>> running;
    for (size_t i = first; i < std::min(all.size(), first + 4); ++i)
      running.push_back(std::async(std::launch::async, [&, i] {
        results[i] = golden::fingerprint(golden::render(all[i]), all[i].sampleRate);
      }));
    for (auto& f : running) f.get();
  }

  std::ofstream out(path);
  out << "# Golden render fingerprints, one line per case of tests/golden/GoldenCases.h:\n"
         "# case, FNV-1a hash of the output samples, samples per channel, RMS, peak,\n"
         "# spectral centroid in Hz. Written by tools/regen_goldens.sh only.\n";
  int changed = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    out << golden::formatLine(all[i].name, results[i]) << '\n';
    const auto old = before.find(all[i].name);
    if (old == before.end() || old->second.hash != results[i].hash) {
      ++changed;
      std::printf("%s\n  was %s\n  now %s\n", all[i].name.c_str(),
                  old == before.end() ? "(not recorded)" : golden::describe(old->second).c_str(),
                  golden::describe(results[i]).c_str());
    }
  }
  std::printf("%zu cases, %d new or changed, written to %s\n", all.size(), changed, path.c_str());
  return out ? 0 : 1;
}
