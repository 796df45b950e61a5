#include "EditorFonts.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

// JUCE 7.0.5 on Linux dereferences a null face when FreeType refuses the
// data, so the data are offered to FreeType here first. Elsewhere JUCE
// reports a refusal as a typeface without a name.
bool usableFontData(const void* data, size_t size) {
  if (data == nullptr || size == 0) return false;
#if JUCE_LINUX || JUCE_BSD
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  const bool ok =
      FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) == 0;
  if (ok) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
#else
  return true;
#endif
}

}  // namespace

juce::Typeface::Ptr loadFontWithFallback(const void* data, size_t size, int) {
  juce::Typeface::Ptr typeface;
  if (usableFontData(data, size)) typeface = juce::Typeface::createSystemTypefaceFor(data, size);
  if (typeface != nullptr && typeface->getName().isNotEmpty()) return typeface;
  return juce::Font::getDefaultTypefaceForFont(
      juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
}

juce::Font fontFromTypeface(const juce::Typeface::Ptr& typeface, float height) {
  const float h = juce::jlimit(0.1f, 10000.0f, height);
  if (typeface == nullptr) return juce::Font(h);
  return juce::Font(typeface).withHeight(h);
}
