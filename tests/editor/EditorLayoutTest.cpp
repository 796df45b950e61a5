// The window: its size from the stored scale, the layout at the four sizes
// the window takes, the frame, and the snapshots the developer looks at.

#include "GuiTestSupport.h"

#include <cmath>

#include "panels/lower/FXComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

struct LayoutCase {
  int w, h;
  float uiScale;
  int header, main, row, keyboardTop, keyboardHeight, panelWidth, overlayHeight, settingsX, settingsWidth;
  float inset;
};

const LayoutCase kLayouts[] = {
    {1126, 790, 1.0f, 52, 371, 109, 641, 149, 563, 588, 678, 448, 6.32f},
    {1294, 908, 1.1492007f, 59, 427, 126, 738, 170, 647, 678, 780, 514, 7.264f},
    {765, 537, 0.6793961f, 35, 252, 74, 435, 102, 382, 399, 461, 304, 4.296f},
    {2252, 1580, 2.0f, 104, 743, 219, 1285, 295, 1126, 1180, 1357, 895, 12.64f},
};

TEST(EditorLayout, MetricsAndBoundsAtTheFourSizes) {
  OpenEditor e;
  for (const auto& c : kLayouts) {
    SCOPED_TRACE(juce::String(c.w) + "x" + juce::String(c.h));
    e->setSize(c.w, c.h);
    EXPECT_FLOAT_EQ(e->uiScale, c.uiScale);
    EXPECT_EQ(e->headerHeight, c.header);
    EXPECT_EQ(e->mainSectionHeight, c.main);
    EXPECT_EQ(e->rowHeight, c.row);
    EXPECT_EQ(e->keyboard->getBounds(), juce::Rectangle<int>(0, c.keyboardTop, c.w, c.keyboardHeight));
    EXPECT_EQ(e->synthPanel->getBounds(), juce::Rectangle<int>(0, c.header, c.panelWidth, c.main + 2 * c.row));
    EXPECT_EQ(e->fxPanel->getBounds(), juce::Rectangle<int>(c.panelWidth, c.header, c.panelWidth, c.main + 2 * c.row));
    EXPECT_EQ(e->header->getBounds(), juce::Rectangle<int>(0, 0, c.w, c.header));
    EXPECT_EQ(e->settingsPage->getBounds(),
              juce::Rectangle<int>(c.settingsX, c.header, c.settingsWidth, c.overlayHeight));
    EXPECT_EQ(e->presetList->getHeight(), c.overlayHeight);
    EXPECT_EQ(e->aboutScreen->getRight(), e->presetList->getX());
    EXPECT_EQ(e->presetList->getX(), e->header->presetsHeader->getX() - 1);
    EXPECT_EQ(e->presetList->getRight(), e->header->outputSelector->getX());
    EXPECT_EQ(e->dragContent->getBounds(), juce::Rectangle<int>(0, 0, c.w, c.h));
    // The content is drawn inside the frame's opening.
    float x = 0.0f, y = 0.0f;
    e->viewport->getTransform().transformPoint(x, y);
    EXPECT_NEAR(x, c.inset, 1e-3f);
    EXPECT_NEAR(y, c.inset, 1e-3f);
    EXPECT_NEAR(e->keyboard->keyboard.getKeyWidth(), static_cast<float>(c.w) * 0.86f / 28.0f, 1e-4f);
  }
  e->setSize(1126, 790);
  EXPECT_FLOAT_EQ(e->keyboard->keyboard.getKeyWidth(), 34.584286f);
}

TEST(EditorLayout, OddWidthLeavesTheLastColumnToNeitherPanel) {
  OpenEditor e;
  e->setSize(765, 537);
  EXPECT_EQ(e->synthPanel->getRight(), 382);
  EXPECT_EQ(e->fxPanel->getRight(), 764);
}

TEST(EditorLayout, HiddenKeyboardShortensTheContent) {
  OpenEditor e;
  e->keyboard->setVisible(false);
  e->setSize(1126, 790);
  e->setSize(1294, 908);
  EXPECT_EQ(e->dragContent->getHeight(), 59 + 427 + 2 * 126);
  EXPECT_EQ(e->keyboard->getY(), 738);
}

// A stored value is written as the file holds it: JUCE cannot write a
// number that is not finite, but a file edited or damaged elsewhere can hold
// "nan" or "inf", which it reads back as such.
// A row with a `closedAt` size stores its scale the real way: an editor is
// opened fresh, sized there and closed.
struct ScaleCase {
  const char* what;
  bool stored;
  juce::var scale;
  int w, h;
  juce::Point<int> closedAt{};
};

TEST(EditorLayout, WindowSizeFollowsTheStoredScale) {
  const ScaleCase cases[] = {
      {"no settings file", false, 0.0, 1294, 908},
      {"0.5", true, 0.5, 765, 537},
      {"3.0", true, 3.0, 2252, 1580},
      {"1.0", true, 1.0, 1126, 790},
      {"NaN", true, "nan", 1294, 908},
      {"+inf", true, "inf", 1294, 908},
      {"-inf", true, "-inf", 1294, 908},
      {"0", true, 0.0, 765, 537},
      {"1e9", true, 1e9, 2252, 1580},
      {"1e308", true, 1e308, 2252, 1580},
      {"-1.5", true, -1.5, 765, 537},
      {"-1e308", true, -1e308, 765, 537},
      {"-0.0", true, -0.0, 765, 537},
      {"4.9e-324", true, 4.9e-324, 765, 537},
      {"not a number at all", true, "wide", 765, 537},
      {"closed at 1294 wide", true, {}, 1294, 907, {1294, 908}},
      {"closed at 1400 wide", true, {}, 1400, 982, {1400, 982}},
      {"closed at 765 wide", true, {}, 765, 537, {765, 537}},
      {"closed at 2252 wide", true, {}, 2252, 1580, {2252, 1580}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.closedAt.x > 0) {
      OpenEditor first;
      first->setSize(c.closedAt.x, c.closedAt.y);
    } else if (c.stored)
      guitest::writeSettings([&](juce::PropertiesFile& f) { f.setValue("windowScale", c.scale); });
    else
      guitest::removeSettings();
    OpenEditor e(OpenEditor::stored);
    EXPECT_EQ(e->getWidth(), c.w);
    EXPECT_EQ(e->getHeight(), c.h);
  }
  guitest::removeSettings();
}

TEST(EditorLayout, FirstStartWritesTheSettingsAndClosingStoresTheScale) {
  guitest::removeSettings();
  {
    OpenEditor e;
    juce::PropertiesFile file(SettingsManager::getSettingsFileLocation(), SettingsManager::getOptions());
    EXPECT_EQ(file.getIntValue("shortVersionNo"), 147);
    EXPECT_EQ(file.getIntValue("animationLevel", -1), 0);
    EXPECT_FALSE(file.getBoolValue("backgroundAudioEnabled", true));
    EXPECT_FALSE(file.containsKey("windowScale"));
  }
  juce::PropertiesFile file(SettingsManager::getSettingsFileLocation(), SettingsManager::getOptions());
  EXPECT_FLOAT_EQ(static_cast<float>(file.getDoubleValue("windowScale")), 1294.0f / 1126.0f);
  guitest::removeSettings();
}

TEST(EditorLayout, ResizeLimitsAndAspect) {
  OpenEditor e;
  auto* limits = e->getConstrainer();
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->getMinimumWidth(), 765);
  EXPECT_EQ(limits->getMinimumHeight(), 537);
  EXPECT_EQ(limits->getMaximumWidth(), 2252);
  EXPECT_EQ(limits->getMaximumHeight(), 1580);
  EXPECT_DOUBLE_EQ(limits->getFixedAspectRatio(), static_cast<double>(1126.0f / 790.0f));
}

// What a host asks for goes through the editor's constrainer: the window
// stays within the limits, keeps the aspect to a pixel, and lays itself out
// at the size it got.
TEST(EditorLayout, HostResizeRequestsStayWithinTheLimitsAndTheAspect) {
  struct Request {
    const char* what;
    int w, h;
    int expectedW, expectedH;  // 0: any size within the limits
  };
  const Request requests[] = {
      {"tiny", 10, 10, 765, 537},
      {"zero", 0, 0, 765, 537},
      {"negative", -500, -300, 765, 537},
      {"just below", 764, 536, 765, 537},
      {"the minimum", 765, 537, 765, 537},
      {"the design size", 1126, 790, 1126, 790},
      {"the maximum", 2252, 1580, 2252, 1580},
      {"just above", 2253, 1581, 2252, 1580},
      {"huge", 100000, 100000, 2252, 1580},
      {"wide and flat", 2000, 600, 0, 0},
      {"narrow and tall", 800, 1500, 0, 0},
      {"wide below the height", 1500, 100, 0, 0},
      {"tall above the width", 300, 5000, 0, 0},
      {"inside, off the aspect", 1300, 800, 0, 0},
  };
  OpenEditor e;
  e.settle();
  for (const auto& r : requests) {
    SCOPED_TRACE(r.what);
    e->setBoundsConstrained({0, 0, r.w, r.h});
    const int w = e->getWidth(), h = e->getHeight();
    if (r.expectedW > 0) {
      EXPECT_EQ(w, r.expectedW);
      EXPECT_EQ(h, r.expectedH);
    }
    EXPECT_GE(w, 765);
    EXPECT_LE(w, 2252);
    EXPECT_GE(h, 537);
    EXPECT_LE(h, 1580);
    EXPECT_NEAR(static_cast<double>(w) * 790.0 / 1126.0, h, 1.0) << w << " x " << h;
    EXPECT_FLOAT_EQ(e->uiScale, static_cast<float>(w) / 1126.0f);
  }
}

// The frame: black ring outside the inset, rounded inner corners, content
// inside.
TEST(EditorLayout, FrameRingIsBlackAndTheContentShowsInside) {
  OpenEditor e;
  e->setSize(1126, 790);
  e.settle();
  const auto image = guitest::snapshot(*e);
  const auto black = juce::Colours::black;
  EXPECT_EQ(image.getPixelAt(3, 400), black);
  EXPECT_EQ(image.getPixelAt(1122, 400), black);
  EXPECT_EQ(image.getPixelAt(560, 2), black);
  EXPECT_EQ(image.getPixelAt(560, 787), black);
  // Corner rounded: black just inside the inset at the corner, content further in.
  EXPECT_EQ(image.getPixelAt(8, 8), black);
  EXPECT_NE(image.getPixelAt(300, 30), black);  // header background
  EXPECT_NE(image.getPixelAt(300, 300), black);  // synth panel
}

bool hasTextPixels(const juce::Image& image, juce::Rectangle<int> area, juce::Colour text) {
  for (int y = area.getY(); y < area.getBottom(); ++y)
    for (int x = area.getX(); x < area.getRight(); ++x) {
      const auto p = image.getPixelAt(x, y);
      if (std::abs(p.getRed() - text.getRed()) < 24 && std::abs(p.getGreen() - text.getGreen()) < 24 &&
          std::abs(p.getBlue() - text.getBlue()) < 24)
        return true;
    }
  return false;
}

// Writes the editor at its four sizes into the build tree for the developer
// to look at, and probes where a fault would show.
TEST(EditorLayout, SnapshotsAtTheFourSizes) {
  OpenEditor e;
  e.settle(200);
  for (const auto& c : kLayouts) {
    e->setSize(c.w, c.h);
    e.settle(60);
    const auto image = guitest::snapshot(*e, "editor_" + juce::String(c.w) + "x" + juce::String(c.h));
    ASSERT_EQ(image.getWidth(), c.w);
    // Engine 1 is selected: its segment is filled in the synth colour.
    auto& selector = *e->synthPanel->engineSelector;
    // Left of the number, half way down.
    const auto probe = e->getLocalPoint(&selector, juce::Point<int>(selector.getWidth() / 24 / 6, selector.getHeight() / 2));
    const auto fill = image.getPixelAt(probe.x, probe.y);
    EXPECT_LT(std::abs(fill.getRed() - 0xC2), 30) << "selected engine segment";
    // The product name is drawn in the header.
    const auto product = e->getLocalArea(&e->header->productLabel, e->header->productLabel.getLocalBounds());
    EXPECT_TRUE(hasTextPixels(image, product, juce::Colour(0xFFD2D2D2))) << "header text";
  }
}

}  // namespace
