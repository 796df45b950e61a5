#include "EditorFonts.h"

juce::Typeface::Ptr loadFontWithFallback(const void* data, size_t size, int) {
  juce::Typeface::Ptr typeface;
  if (data != nullptr && size > 0) typeface = juce::Typeface::createSystemTypefaceFor(data, size);
  if (typeface != nullptr && typeface->getName().isNotEmpty()) return typeface;
  return juce::Font::getDefaultTypefaceForFont(
      juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
}

juce::Font fontFromTypeface(const juce::Typeface::Ptr& typeface, float height) {
  const float h = juce::jlimit(0.1f, 10000.0f, height);
  if (typeface == nullptr) return juce::Font(h);
  return juce::Font(typeface).withHeight(h);
}
