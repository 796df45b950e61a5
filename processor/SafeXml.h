#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace quorvex {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no
// sequence cut short. JUCE's own check lets overlong forms through, and a
// name holding one reads back as another name each time it is saved.
inline bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
      extra = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      extra = 2;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      extra = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (size - i <= extra || bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (size_t k = 2; k <= extra; ++k)
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// JUCE's XML parser reads past the end of text that stops inside a UTF-8
// sequence, can loop without bound on other broken sequences, and never
// returns from a processing instruction inside an element. States and presets
// come from outside, so such text is refused before it reaches the parser;
// what we write ourselves is always valid UTF-8 with its one "<?" up front.
inline bool isSafeXmlText(const char* text, size_t size) {
  if (text == nullptr || size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const std::string_view view(text, ::strnlen(text, size));
  if (!isValidUtf8(view)) return false;
  size_t root = 0;
  while ((root = view.find('<', root)) != std::string_view::npos) {
    if (root + 1 < view.size() && view[root + 1] != '?' && view[root + 1] != '!') break;
    ++root;
  }
  return root == std::string_view::npos || view.find("<?", root) == std::string_view::npos;
}

inline std::unique_ptr<juce::XmlElement> parseXmlSafely(const void* data, size_t size) {
  const auto* text = static_cast<const char*>(data);
  if (!isSafeXmlText(text, size)) return nullptr;
  auto length = ::strnlen(text, size);
  if (length >= 3 && std::memcmp(text, "\xef\xbb\xbf", 3) == 0) {  // a UTF-8 byte order mark
    text += 3;
    length -= 3;
  }
  return juce::XmlDocument::parse(juce::String::fromUTF8(text, static_cast<int>(length)));
}

}  // namespace quorvex
