// The editor's typefaces: the embedded faces load under their own names, and
// font data that give no typeface fall back to the default one, so no font is
// ever made from a null typeface.

#include "GuiTestSupport.h"

#include "editor/EditorFonts.h"

using guitest::OpenEditor;

namespace {

TEST(EditorFonts, DataThatGiveNoTypefaceFallBackToTheDefault) {
  const std::vector<char> garbage(512, '\x5a');
  const char notAFont[] = "OTTO but not a font at all";
  struct Case {
    const char* what;
    const void* data;
    size_t size;
  };
  const Case cases[] = {
      {"no data", nullptr, 0},
      {"data of size 0", notAFont, 0},
      {"garbage", garbage.data(), garbage.size()},
      {"a font's tag and nothing else", notAFont, sizeof(notAFont)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto typeface = loadFontWithFallback(c.data, c.size);
    ASSERT_NE(typeface, nullptr);
    // The platform's default sans-serif face.
    EXPECT_TRUE(typeface->getName().isNotEmpty());
    const auto font = fontFromTypeface(typeface, 14.0f);
    EXPECT_FLOAT_EQ(font.getHeight(), 14.0f);
    EXPECT_GT(font.getStringWidthFloat("Quorvex"), 0.0f);
  }
  // A null typeface still gives a usable font, at a height JUCE accepts.
  for (const float height : {14.0f, 0.0f, -3.0f}) {
    const auto font = fontFromTypeface(nullptr, height);
    EXPECT_NE(font.getTypefacePtr(), nullptr);
    EXPECT_GE(font.getHeight(), 0.1f);
  }
}

TEST(EditorFonts, TheEmbeddedFacesLoadUnderTheirOwnNames) {
  OpenEditor e;
  const std::pair<juce::Typeface::Ptr, const char*> faces[] = {
      {e->robotoRegular, "Roboto"},       {e->robotoMedium, "Roboto"},      {e->materialIcons, "Material Icons"},
      {e->appleSymbols, "DejaVu Sans"},   {e->iconRegular, "DejaVu Sans"},
  };
  for (const auto& [typeface, name] : faces) {
    ASSERT_NE(typeface, nullptr) << name;
    EXPECT_EQ(typeface->getName(), name);
  }
  EXPECT_EQ(e->getRobotoMediumFont(12.0f).getTypefaceStyle(), "Medium");
  EXPECT_EQ(e->getRobotoRegularFont(12.0f).getTypefaceStyle(), "Regular");
  // The symbol face is not scaled by the font scale; the text faces are (1.0).
  EXPECT_FLOAT_EQ(e->getAppleSymbolsFont(9.5f).getHeight(), 9.5f);
  EXPECT_FLOAT_EQ(e->getRobotoRegularFont(9.5f).getHeight(), 9.5f * e->fontScale);
  // Text without a face of its own is drawn in the embedded Roboto.
  EXPECT_EQ(juce::Font(12.0f).getTypefacePtr()->getName(), "Roboto");
}

}  // namespace
