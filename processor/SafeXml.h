#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace quorvex {

// JUCE's XML parser reads past the end of text that stops inside a UTF-8
// sequence, can loop without bound on other broken sequences, and never
// returns from a processing instruction inside an element. States and presets
// come from outside, so such text is refused before it reaches the parser;
// what we write ourselves is always valid UTF-8 with its one "<?" up front.
inline bool isSafeXmlText(const char* text, size_t size) {
  if (text == nullptr || size > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  const std::string_view view(text, ::strnlen(text, size));
  if (!juce::CharPointer_UTF8::isValidString(view.data(), static_cast<int>(view.size()))) return false;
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
