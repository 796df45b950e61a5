// The editor in a real window under Xvfb, clicked the way a user clicks it:
// pointer moves and button presses sent to the X server (XTest), delivered to
// the window by JUCE's own event loop. Part of gui_window_tests (the
// RealWindow* tests); skipped without a display.

#include "GuiTestSupport.h"

#include <cstdlib>
#include <map>

#include "PlayingTransport.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/PresetManager.h"

// After JUCE: Xlib's macros (Bool, None, Status) would clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using guitest::OpenEditor;

namespace {

bool displayPresent() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

// A user at the X server.
class ServerMouse {
 public:
  ServerMouse() : display(XOpenDisplay(nullptr)) {}
  ~ServerMouse() {
    if (display != nullptr) XCloseDisplay(display);
  }
  bool ready() const { return display != nullptr; }
  void moveTo(juce::Point<int> p) {
    XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
    XFlush(display);
    guitest::pump(20);
  }
  void button(int number, bool down) {
    XTestFakeButtonEvent(display, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    XFlush(display);
    guitest::pump(20);
  }
  // A click, or with `dragBy` a press, a drag and a release.
  void click(juce::Point<int> at, int number = 1, juce::Point<int> dragBy = {}) {
    moveTo(at);
    button(number, true);
    if (dragBy != juce::Point<int>()) {
      for (int step = 1; step <= 4; ++step) moveTo(at + dragBy * step / 4);
    }
    button(number, false);
    guitest::pump(40);
  }

 private:
  Display* display;
};

// The editor on the desktop as a host shows it.
struct OnScreen {
  OpenEditor e;
  explicit OnScreen(std::unique_ptr<PluginProcessor> p = std::make_unique<PluginProcessor>()) : e(std::move(p)) {
    e->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    e->setVisible(true);
    e.settle(300);
  }
  ~OnScreen() {
    if (e.editor != nullptr) e->removeFromDesktop();
  }
};

juce::Point<int> screenPoint(juce::Component& c, juce::Point<float> fraction) {
  const auto r = c.getScreenBounds();
  return {r.getX() + juce::roundToInt(fraction.x * static_cast<float>(r.getWidth() - 1)),
          r.getY() + juce::roundToInt(fraction.y * static_cast<float>(r.getHeight() - 1))};
}

int playheadPixels(HeaderComponent& header) {
  auto& bar = *header.playhead;
  const auto image = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
  int lit = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x)
      if (image.getPixelAt(x, y) == juce::Colour(0xFF00FF9B)) ++lit;
  return lit;
}

void render(PluginProcessor& p, quorvextest::PlayingTransport& head, int blocks) {
  juce::AudioBuffer<float> buffer(2, 480);
  juce::MidiBuffer midi;
  for (int b = 0; b < blocks; ++b) {
    buffer.clear();
    p.processBlock(buffer, midi);
    head.samples += 480;
    if (b % 4 == 3) guitest::pump(10);
  }
}

}  // namespace

TEST(RealWindow, APlayheadShowsWhenTheWindowOpensWhileLanesPlay) {
  if (!displayPresent()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  ServerMouse user;
  ASSERT_TRUE(user.ready());
  auto processor = std::make_unique<PluginProcessor>();
  processor->getValueTreeState().getParameter(pid::GlobalAutomActive)->setValueNotifyingHost(1.0f);
  OnScreen w(std::move(processor));
  auto& p = *w.e.processor;
  quorvextest::PlayingTransport head(48000.0);
  p.setPlayHead(&head);
  p.prepareToPlay(48000.0, 480);
  {
    auto& header = *w.e->header;
    render(p, head, 40);
    w.e.settle(80);
    EXPECT_GT(playheadPixels(header), 0) << "shown from the start";
    guitest::snapshot(header, "header_playhead_open_while_playing");

    // The play button, clicked off and on again.
    auto& play = *header.automationComponent->playButton;
    user.click(screenPoint(play, {0.5f, 0.5f}));
    render(p, head, 8);
    w.e.settle(80);
    EXPECT_EQ(w.e.plain(pid::GlobalAutomActive), 0.0f);
    EXPECT_EQ(playheadPixels(header), 0);
    user.click(screenPoint(play, {0.5f, 0.5f}));
    render(p, head, 8);
    w.e.settle(80);
    EXPECT_EQ(w.e.plain(pid::GlobalAutomActive), 1.0f);
    EXPECT_GT(playheadPixels(header), 0);
  }
  p.setPlayHead(nullptr);
}
