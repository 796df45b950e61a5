// Host state restore: setStateInformation with arbitrary bytes, then a render.
//
// An input that starts with the envelope magic "VC2!" is handed over as it
// is, so the envelope checks themselves are fuzzed; any other input is taken
// as document text and wrapped in a well-formed envelope first, so mutations
// that change the text's length still reach the XML and state code.

#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzHost.h"

namespace {

void setState(PluginProcessor& p, const juce::MemoryBlock& block) {
  p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

void reportDifference(const juce::MemoryBlock& a, const juce::MemoryBlock& b) {
  const auto* x = static_cast<const char*>(a.getData());
  const auto* y = static_cast<const char*>(b.getData());
  size_t at = 0;
  while (at < a.getSize() && at < b.getSize() && x[at] == y[at]) ++at;
  const size_t from = at > 80 ? at - 80 : 0;
  auto excerpt = [from](const char* s, size_t n) {
    return std::string(s + juce::jmin(from, n), s + juce::jmin(from + 240, n));
  };
  std::fprintf(stderr, "sizes %zu and %zu, first difference at byte %zu\nfirst:  ...%s...\nsecond: ...%s...\n",
               a.getSize(), b.getSize(), at, excerpt(x, a.getSize()).c_str(),
               excerpt(y, b.getSize()).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzhost::initialiseOnce();
  fuzzhost::processor();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return -1;  // hosts never hand over more than a few hundred KB
  auto& p = fuzzhost::processor();
  fuzzhost::restoreInitialState();

  if (size >= 4 && std::memcmp(data, "VC2!", 4) == 0)
    p.setStateInformation(data, static_cast<int>(size));
  else
    setState(p, fuzzhost::envelope(data, size));
  fuzzhost::drainMessages();
  fuzzhost::renderAndCheck(60, 100, "render after restore");

  // Whatever was accepted must save, and what was saved must restore to a
  // state that saves the same bytes again: hosts reload projects from it.
  juce::MemoryBlock first;
  p.getStateInformation(first);
  setState(p, first);
  fuzzhost::drainMessages();
  juce::MemoryBlock second;
  p.getStateInformation(second);
  if (first != second) {
    reportDifference(first, second);
    fuzzhost::fail("save, restore, save", "the second save differs from the first");
  }
  fuzzhost::renderAndCheck(72, 127, "render after round trip");
  return 0;
}
