// Host state restore: setStateInformation with arbitrary bytes, then a render.
//
// An input that starts with the envelope magic "VC2!" is handed over as it
// is, so the envelope checks themselves are fuzzed; any other input is taken
// as document text and wrapped in a well-formed envelope first, so mutations
// that change the text's length still reach the XML and state code.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHost.h"

namespace {

void setState(PluginProcessor& p, const juce::MemoryBlock& block) {
  p.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

// Prints the first differing stretch of the two saves' text (as written:
// a save the reader cannot parse shows as it is).
void reportDifference(const juce::MemoryBlock& a, const juce::MemoryBlock& b) {
  auto textOf = [](const juce::MemoryBlock& block) {
    const auto* bytes = static_cast<const char*>(block.getData());
    return block.getSize() > 8 ? std::string(bytes + 8, block.getSize() - 8) : std::string("(nothing)");
  };
  const auto textA = textOf(a), textB = textOf(b);
  size_t at = 0;
  while (at < textA.size() && at < textB.size() && textA[at] == textB[at]) ++at;
  const size_t from = at > 120 ? at - 120 : 0;
  std::fprintf(stderr, "save:       ...%s...\nsave again: ...%s...\n", textA.substr(from, 300).c_str(),
               textB.substr(from, 300).c_str());
}

// FNV-1a: a stable choice per input, whatever ran before it.
uint32_t digest(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Normalised values of every parameter except the automation twins, which a
// restore leaves alone and the render moves while lanes play.
std::vector<float> parameterValues(PluginProcessor& p) {
  std::vector<float> values;
  for (auto* parameter : p.getParameters()) {
    const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
    const bool twin = withId != nullptr && withId->paramID.startsWith("Aut-");
    values.push_back(twin ? 0.0f : parameter->getValue());
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return -1;  // hosts never hand over more than a few hundred KB

  const bool isEnvelope = size >= 4 && std::memcmp(data, "VC2!", 4) == 0;
  const auto wrapped = isEnvelope ? juce::MemoryBlock() : fuzzhost::envelope(data, size);
  const void* block = isEnvelope ? static_cast<const void*>(data) : wrapped.getData();
  const int blockSize = static_cast<int>(isEnvelope ? size : wrapped.getSize());

  // The loader's own guard first: a block it refuses never reaches the
  // processor, so there is nothing to restore or play.
  auto document = PluginProcessor::readStateBlock(block, blockSize);
  const bool taken = document != nullptr && fuzzhost::processor().isStateDocument(*document);
  fuzzhost::countInput(taken);
  if (!taken) return 0;

  // setStateInformation is exactly this read and this apply.
  auto& p = fuzzhost::freshProcessor();
  p.applyStateDocument(*document);
  fuzzhost::drainMessages();
  fuzzhost::renderAndCheck(60, 100, "render after restore");

  // Whatever was accepted must save, and restoring that save must give every
  // parameter its value back; a second round trip must then give the same
  // bytes (the first may still differ: a document can hold values off the
  // parameters' grid, which the tree keeps until they are written again).
  // The round trips cost three times the restore, so they run for one taken
  // input in four, picked by the input's bytes: a finding still replays.
  if (digest(data, size) % 4 != 0) {
    fuzzhost::restoreInitialState();
    return 0;
  }
  const auto valuesBefore = parameterValues(p);
  juce::MemoryBlock first;
  p.getStateInformation(first);
  setState(p, first);
  fuzzhost::drainMessages();
  const auto valuesAfter = parameterValues(p);
  for (size_t i = 0; i < valuesBefore.size(); ++i)
    if (valuesBefore[i] != valuesAfter[i]) {
      std::fprintf(stderr, "parameter %s: %.9g before save, %.9g after restore\n",
                   p.getParameters()[static_cast<int>(i)]->getName(100).toRawUTF8(),
                   static_cast<double>(valuesBefore[i]), static_cast<double>(valuesAfter[i]));
      fuzzhost::fail("save, restore", "a parameter lost its value");
    }
  juce::MemoryBlock second, third;
  p.getStateInformation(second);
  setState(p, second);
  fuzzhost::drainMessages();
  p.getStateInformation(third);
  if (second != third) {
    reportDifference(second, third);
    fuzzhost::fail("save, restore, save", "a restored save does not save the same bytes again");
  }
  fuzzhost::restoreInitialState();
  return 0;
}
