#pragma once

// The framework's binary envelope around a state document, as
// AudioProcessor::copyXmlToBinary writes it: the magic "VC2!", the length of
// the text, the text, a terminating zero.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace quorvextest {

// With the true length field unless another is given (negative, zero or
// beyond the text, for tests of the envelope checks).
inline juce::MemoryBlock envelope(const void* text, size_t size, long long declaredLength) {
  juce::MemoryOutputStream out;
  out.writeInt(0x21324356);
  out.writeInt(static_cast<int>(declaredLength));
  out.write(text, size);
  out.writeByte(0);
  return out.getMemoryBlock();
}

inline juce::MemoryBlock envelope(const void* text, size_t size) {
  return envelope(text, size, static_cast<long long>(size));
}

}  // namespace quorvextest
