#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Finds a parameter's host index from its ID without allocating or locking,
// so that the listener callback can map an ID once and switch on the result.
// The parameter tree hands its listeners the parameter's own ID string, which
// is found by the address of its text, with no string comparison; any other
// copy of an ID (a caller's literal) is found by its hash and confirmed.
class ParameterLookup {
 public:
  // Call once, before any lookup; the tables are only read afterwards.
  void build(const juce::Array<juce::AudioProcessorParameter*>& parameters);

  // The index in the processor's parameter list, or -1 for an unknown ID.
  int indexOf(const juce::String& id) const noexcept;

 private:
  struct Entry {
    uintptr_t key;
    int index;
    bool operator<(const Entry& other) const noexcept { return key < other.key; }
  };

  std::vector<Entry> byText;
  std::vector<Entry> byHash;
  std::vector<juce::String> ids;  // by index; shares the parameters' text
};
