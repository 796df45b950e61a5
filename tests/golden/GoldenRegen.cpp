// Records the fingerprints of every golden case. Run through
// tools/regen_goldens.sh, only when a change of the sound is intended.
//
//   golden_regen [fingerprint file]
//   golden_regen --save DIR     keeps every case's samples in DIR, writes nothing else
//   golden_regen --compare DIR  prints each case's difference from the samples kept
//                               in DIR, in dB of its RMS, and writes nothing else
//
// A change meant to move the sound only by rounding is measured with --save
// before it and --compare after it.

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>

#include "GoldenRender.h"

namespace {

void save(const std::string& path, const golden::Rendered& r) {
  std::ofstream out(path, std::ios::binary);
  for (const auto* channel : {&r.left, &r.right})
    out.write(reinterpret_cast<const char*>(channel->data()),
              static_cast<std::streamsize>(channel->size() * sizeof(float)));
}

// The difference's RMS over the kept samples' RMS, in dB; +inf when the
// kept file is missing or of another length.
double differenceDb(const std::string& path, const golden::Rendered& r) {
  std::ifstream in(path, std::ios::binary);
  double difference = 0.0, level = 0.0;
  for (const auto* channel : {&r.left, &r.right})
    for (float now : *channel) {
      float was = 0.0f;
      if (!in.read(reinterpret_cast<char*>(&was), sizeof(was))) return HUGE_VAL;
      difference += (static_cast<double>(now) - was) * (static_cast<double>(now) - was);
      level += static_cast<double>(was) * was;
    }
  if (in.peek() != std::char_traits<char>::eof()) return HUGE_VAL;
  if (difference == 0.0) return -HUGE_VAL;
  return 10.0 * std::log10(difference / (level > 0.0 ? level : 1e-300));
}

}  // namespace

int main(int argc, char** argv) {
  juce::ScopedJuceInitialiser_GUI juce;
  const bool saving = argc > 2 && std::strcmp(argv[1], "--save") == 0;
  const bool comparing = argc > 2 && std::strcmp(argv[1], "--compare") == 0;
  const std::string folder = saving || comparing ? argv[2] : "";
  const std::string path = !saving && !comparing && argc > 1 ? argv[1] : golden::defaultFilePath();
  const auto all = golden::cases();
  const auto before = golden::readFile(path);

  // Each case renders on its own thread anyway; four at a time.
  std::vector<golden::Fingerprint> results(all.size());
  std::vector<double> differences(all.size(), 0.0);
  for (size_t first = 0; first < all.size(); first += 4) {
    std::vector<std::future<void>> running;
    for (size_t i = first; i < std::min(all.size(), first + 4); ++i)
      running.push_back(std::async(std::launch::async, [&, i] {
        const auto rendered = golden::render(all[i]);
        const std::string kept = folder + "/" + all[i].name + ".f32";
        if (saving) save(kept, rendered);
        if (comparing) differences[i] = differenceDb(kept, rendered);
        results[i] = golden::fingerprint(rendered, all[i].sampleRate);
      }));
    for (auto& f : running) f.get();
  }
  if (saving) {
    std::printf("%zu cases kept in %s\n", all.size(), folder.c_str());
    return 0;
  }
  if (comparing) {
    double worst = -HUGE_VAL;
    for (size_t i = 0; i < all.size(); ++i) {
      std::printf("%-40s %8.1f dB\n", all[i].name.c_str(), differences[i]);
      worst = std::max(worst, differences[i]);
    }
    std::printf("%zu cases, largest difference %.1f dB of the RMS\n", all.size(), worst);
    return 0;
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
