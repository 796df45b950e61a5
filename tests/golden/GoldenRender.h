#pragma once

// Renders a golden case through PluginProcessor::processBlock and reduces the
// output to a fingerprint: an exact hash of the float samples plus figures a
// person can read when the hash moves.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GoldenCases.h"

namespace golden {

struct Rendered {
  std::vector<float> left, right;
};

// Builds a fresh processor and renders the case on a fresh thread, so the
// engines' per-thread random generator starts where it does in a new host.
Rendered render(const Case& c);

struct Fingerprint {
  uint64_t hash = 0;  // FNV-1a over the samples' bits, left then right
  long long samples = 0;
  double rms = 0.0;   // both channels
  double peak = 0.0;
  double centroidHz = 0.0;  // of the mid signal's average magnitude spectrum
};

Fingerprint fingerprint(const Rendered& r, double sampleRate);

// One line of the fingerprint file: "name hash samples rms peak centroid".
std::string formatLine(const std::string& name, const Fingerprint& f);
// The figures alone, for messages.
std::string describe(const Fingerprint& f);

// name -> fingerprint; empty when the file is missing. Lines starting with
// '#' are comments.
std::map<std::string, Fingerprint> readFile(const std::string& path);

// The committed fingerprint file.
std::string defaultFilePath();

}  // namespace golden
