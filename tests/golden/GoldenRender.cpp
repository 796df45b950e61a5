/*
 * Renders one golden case through a fresh PluginProcessor, block by block, and reduces its output
 * to a fingerprint that the fingerprint file stores as text. renderHere applies the row's settings
 * before preparing, then walks the time-sorted events alongside the blocks, applying each one
 * before the block that holds its sample. fingerprint chains an FNV-1a hash over left then right,
 * and adds RMS, peak and a spectral centroid. formatLine and readFile write and read the same
 * six-field line.
 */
#include "GoldenRender.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "ProcessorInternals.h"
#include "processor/PluginProcessor.h"

namespace golden {

namespace {

// Takes the value in the parameter's own units and converts it to the 0–1 range before setting it,
// so the tables can list dB, seconds or choice indices.
void setPlain(PluginProcessor& p, const char* id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  if (parameter == nullptr) {
    std::fprintf(stderr, "golden: no parameter \"%s\"\n", id);
    std::abort();  // a table naming an unknown parameter is a broken table
  }
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

Rendered renderHere(const Case& c) {
  auto processor = std::make_unique<PluginProcessor>();
  auto& p = *processor;
  // The arpeggiator's random mode draws the same notes in every render.
  internals(p).arpeggiator.seed(kArpeggiatorSeed);
  // Every setting is applied before prepareToPlay, so preparation already sees the row's values.
  setPlain(p, "Osc Engine", static_cast<float>(c.row->userEngine));
  for (const auto& s : phraseSettings()) setPlain(p, s.id, s.plain);
  for (const auto& s : c.row->settings) setPlain(p, s.id, s.plain);
  p.setPlayConfigDetails(0, 2, c.sampleRate, c.blockSize);
  p.prepareToPlay(c.sampleRate, c.blockSize);

  auto events = phraseEvents();
  events.insert(events.end(), c.row->events.begin(), c.row->events.end());
  // Stable: equal times keep the order in which the table lists them.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.seconds < b.seconds; });
  // Rounds to the nearest sample: 0.15 s at 44100 Hz gives sample 6615.
  auto sampleOf = [&c](const Event& e) { return static_cast<long long>(std::llround(e.seconds * c.sampleRate)); };

  const auto total = static_cast<long long>(std::llround(kPhraseSeconds * c.sampleRate));
  Rendered r;
  r.left.reserve(static_cast<size_t>(total));
  r.right.reserve(static_cast<size_t>(total));
  juce::AudioBuffer<float> buffer(2, c.blockSize);
  juce::MidiBuffer midiBuffer;
  size_t next = 0;
  // At 44100 Hz the phrase is 97020 samples, so with 512-sample blocks that is 189 full blocks
  // followed by one block of 252 samples.
  for (long long start = 0; start < total; start += c.blockSize) {
    const int n = static_cast<int>(std::min<long long>(c.blockSize, total - start));
    midiBuffer.clear();
    // Consumes every event whose sample falls before the end of this block. A parameter change
    // takes effect for the whole block, because it is applied before processBlock runs. A MIDI
    // event keeps its exact offset within the block.
    for (; next < events.size() && sampleOf(events[next]) < start + n; ++next) {
      const auto& e = events[next];
      if (e.id != nullptr) {
        setPlain(p, e.id, e.plain);
      } else {
        const int offset = static_cast<int>(std::max<long long>(0, sampleOf(e) - start));
        midiBuffer.addEvent(e.bytes, e.numBytes, offset);
      }
    }
    // Wraps the same channel memory with n samples, so the last, shorter block is processed at its
    // true length without a second allocation.
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
    p.processBlock(view, midiBuffer);
    r.left.insert(r.left.end(), view.getReadPointer(0), view.getReadPointer(0) + n);
    r.right.insert(r.right.end(), view.getReadPointer(1), view.getReadPointer(1) + n);
  }
  p.releaseResources();
  return r;
}

uint64_t fnv1a(uint64_t h, const std::vector<float>& x) {
  for (float v : x) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; ++k) {  // little-endian byte order on every platform
      h ^= (bits >> (8 * k)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// Averages the magnitude spectra of non-overlapping 2048-sample Hann-windowed frames of
// (left+right)/2. A tail shorter than 2048 samples is dropped. Bin b stands for b·rate/2048 Hz,
// which is about 23.4 Hz per bin at 48000 Hz. The result is 0 when nothing is measured.
double spectralCentroid(const Rendered& r, double sampleRate) {
  constexpr int kOrder = 11;
  constexpr int kSize = 1 << kOrder;
  juce::dsp::FFT fft(kOrder);
  std::vector<float> frame(2 * kSize);
  std::vector<double> magnitude(kSize / 2 + 1, 0.0);
  const size_t n = r.left.size();
  for (size_t start = 0; start + kSize <= n; start += kSize) {
    for (int i = 0; i < kSize; ++i) {
      const double window = 0.5 - 0.5 * std::cos(2.0 * juce::MathConstants<double>::pi * i / kSize);
      const size_t k = start + static_cast<size_t>(i);
      frame[static_cast<size_t>(i)] = static_cast<float>(window * 0.5 * (r.left[k] + r.right[k]));
    }
    // The upper half is workspace for the frequency-only transform, which needs an array of twice
    // the FFT size.
    std::fill(frame.begin() + kSize, frame.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform(frame.data(), true);
    for (size_t b = 0; b < magnitude.size(); ++b) magnitude[b] += frame[b];
  }
  double weighted = 0.0, sum = 0.0;
  for (size_t b = 0; b < magnitude.size(); ++b) {
    weighted += magnitude[b] * static_cast<double>(b) * sampleRate / kSize;
    sum += magnitude[b];
  }
  return sum > 0.0 ? weighted / sum : 0.0;
}

}  // namespace

Rendered render(const Case& c) {
  Rendered r;
  // Joining before the return ensures r has been written before it is read.
  std::thread worker([&] { r = renderHere(c); });
  worker.join();
  return r;
}

Fingerprint fingerprint(const Rendered& r, double sampleRate) {
  Fingerprint f;
  // The left channel's hash seeds the right channel's, so swapping the channels changes the
  // result.
  f.hash = fnv1a(fnv1a(14695981039346656037ull, r.left), r.right);
  f.samples = static_cast<long long>(r.left.size());
  double energy = 0.0;
  for (const auto* channel : {&r.left, &r.right})
    for (float v : *channel) {
      energy += static_cast<double>(v) * v;
      f.peak = std::max(f.peak, static_cast<double>(std::fabs(v)));
    }
  const size_t count = r.left.size() + r.right.size();
  // The RMS is taken over both channels pooled together, not averaged per channel.
  f.rms = count > 0 ? std::sqrt(energy / static_cast<double>(count)) : 0.0;
  f.centroidHz = spectralCentroid(r, sampleRate);
  return f;
}

std::string formatLine(const std::string& name, const Fingerprint& f) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %016" PRIx64 " %lld %.6f %.6f %.1f", name.c_str(), f.hash, f.samples,
                f.rms, f.peak, f.centroidHz);
  return text;
}

std::string describe(const Fingerprint& f) {
  char text[160];
  std::snprintf(text, sizeof text, "hash %016" PRIx64 ", %lld samples, RMS %.6f, peak %.6f, centroid %.1f Hz",
                f.hash, f.samples, f.rms, f.peak, f.centroidHz);
  return text;
}

std::map<std::string, Fingerprint> readFile(const std::string& path) {
  std::map<std::string, Fingerprint> result;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hash;
    Fingerprint f;
    // Lines that do not parse into all six fields are skipped, and a name that appears twice keeps
    // its last line.
    if (!(fields >> name >> hash >> f.samples >> f.rms >> f.peak >> f.centroidHz)) continue;
    // The hash is parsed as hexadecimal because formatLine writes it with PRIx64.
    f.hash = std::strtoull(hash.c_str(), nullptr, 16);
    result[name] = f;
  }
  return result;
}

std::string defaultFilePath() { return std::string(QUORVEX_SOURCE_DIR) + "/tests/golden/fingerprints.txt"; }

}  // namespace golden
