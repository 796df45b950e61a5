/*
 * Maps parameter IDs to host indices using two sorted key tables built once. indexOf first
 * binary-searches by the address of the ID's text, which matches when the caller passes a string
 * that shares the parameter's own text. Otherwise it searches by hash and confirms every hash
 * match with a full string comparison.
 */
#include "ParameterLookup.h"

#include <algorithm>

namespace {

uintptr_t textKey(const juce::String& id) noexcept {
  // The key is the address of the text, not its content.
  return reinterpret_cast<uintptr_t>(id.getCharPointer().getAddress());
}

uintptr_t hashKey(const juce::String& id) noexcept {
  // Hash widened to pointer size. Different IDs can share a hash, so indexOf confirms each match.
  return static_cast<uintptr_t>(static_cast<uint32_t>(id.hashCode()));
}

}  // namespace

void ParameterLookup::build(const juce::Array<juce::AudioProcessorParameter*>& parameters) {
  byText.clear();
  byHash.clear();
  ids.clear();
  for (int i = 0; i < parameters.size(); ++i) {
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i]);
    // ids keeps one slot per index, left empty for a parameter without an ID, so ids[i] lines up
    // with the host list.
    ids.push_back(withId != nullptr ? withId->paramID : juce::String());
    if (withId == nullptr) continue;
    byText.push_back({textKey(withId->paramID), i});
    byHash.push_back({hashKey(withId->paramID), i});
  }
  std::sort(byText.begin(), byText.end());
  std::sort(byHash.begin(), byHash.end());
}

int ParameterLookup::indexOf(const juce::String& id) const noexcept {
  const Entry text{textKey(id), -1};
  const auto t = std::lower_bound(byText.begin(), byText.end(), text);
  if (t != byText.end() && t->key == text.key) return t->index;

  const Entry hash{hashKey(id), -1};
  // Sorting puts equal hashes side by side, so the loop walks only that run.
  for (auto h = std::lower_bound(byHash.begin(), byHash.end(), hash); h != byHash.end() && h->key == hash.key; ++h)
    if (ids[static_cast<size_t>(h->index)] == id) return h->index;
  return -1;
}
