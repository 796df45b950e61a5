// The editor's timers tick only while what they serve shows: an editor on no
// desktop, hidden by its parent, behind an overlay or in a minimised window
// does no timer work, and shown again it shows the values that changed
// meanwhile. The real-window cases run under Xvfb (RealWindow*).

#include "GuiTestSupport.h"

#include <atomic>
#include <cmath>
#include <map>
#include <cstdlib>
#include <thread>

#include "editor/AutomatedKnob.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "editor/ShownTimer.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"

// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using guitest::OpenEditor;

namespace {

// While it lives a window without a display does not show, as in a host
// before the editor is attached.
struct NoOffscreenWindows {
  NoOffscreenWindows() { ShownTimer::setOffscreenTopLevelShows(false); }
  ~NoOffscreenWindows() { ShownTimer::setOffscreenTopLevelShows(true); }
};

// Two recorded lanes and playback on: every knob and pad wants its timer.
void startLanePlayback(OpenEditor& e) {
  juce::XmlElement lanes("QuorvexParameters");
  juce::StringArray attack;
  for (int i = 0; i < 256; ++i) attack.add(juce::String(0.1 + (i % 64) / 64.0, 3));
  lanes.setAttribute("Automation___Osc_Attack", attack.joinIntoString(", "));
  lanes.setAttribute("Automation___Osc_Harmonics", attack.joinIntoString(", "));
  e.processor->automationManager.loadAutomationsFromPreset(&lanes);
  e->onPresetChanged();
  e.set(pid::GlobalAutomActive, 1.0f);
}

// What changes while nothing shows, set from a host thread, and how each
// widget shows it.
struct Shown {
  const char* what;
  const char* id;
  float value;
  std::function<float(PluginEditor&)> read;
};

std::vector<Shown> changesWhileHidden() {
  return {
      {"engine selector", pid::OscEngine, 7.0f,
       [](PluginEditor& ed) { return static_cast<float>(ed.synthPanel->engineSelector->selectedIndex); }},
      {"output selector", pid::OscOutput, 2.0f,
       [](PluginEditor& ed) { return static_cast<float>(ed.header->outputSelector->selectedIndex); }},
      {"effect page", pid::FXSelection, 4.0f,
       [](PluginEditor& ed) { return ed.fxPanel->reverbDiffusionSlider->isVisible() ? 4.0f : -1.0f; }},
      {"attack knob in playback", "Aut-Osc Attack", 1.25f,
       [](PluginEditor& ed) { return static_cast<float>(ed.synthPanel->attackKnob->getValue()); }},
      {"lane playhead", pid::AutomationPhaseFeedback, 0.375f,
       [](PluginEditor& ed) { return ed.header->playhead->progress; }},
  };
}

// Pumps until every widget shows its value (a loaded machine may be slow to
// tick), for at most a second.
void catchUp(OpenEditor& e, const std::vector<Shown>& changes) {
  guitest::pumpUntil(
      [&] {
        for (const auto& c : changes)
          if (std::abs(c.read(*e) - c.value) > 1e-3f) return false;
        return true;
      },
      1000);
}

void setFromHostThread(OpenEditor& e, const std::vector<Shown>& changes) {
  std::thread host([&] {
    for (const auto& c : changes) e.set(c.id, c.value);
  });
  host.join();
}

TEST(HiddenTimers, NoTickWhileTheEditorIsOnNoDesktopAndTheDisplayCatchesUpWhenItShows) {
  NoOffscreenWindows offscreen;
  OpenEditor e;
  startLanePlayback(e);
  e->synthPanel->xyPad->starHandler->startSparkling();
  e->keyboard->sliderDragEnded(e->keyboard->pitchWheel.get());

  const auto changes = changesWhileHidden();
  const auto before = ShownTimer::tickCount();
  setFromHostThread(e, changes);
  guitest::pump(1000);
  EXPECT_EQ(ShownTimer::tickCount(), before) << "a timer ticked while the editor was on no desktop";
  EXPECT_NE(e->synthPanel->engineSelector->selectedIndex, 7) << "the mailbox handed over while hidden";
  // Started, waiting to be shown.
  EXPECT_TRUE(e->synthPanel->xyPad->starHandler->isTimerRunning());
  EXPECT_FALSE(e->synthPanel->xyPad->starHandler->isTicking());

  ShownTimer::setOffscreenTopLevelShows(true);
  catchUp(e, changes);
  EXPECT_GT(ShownTimer::tickCount(), before);
  for (const auto& c : changes) EXPECT_NEAR(c.read(*e), c.value, 1e-3f) << c.what;
}

TEST(HiddenTimers, AnEditorHiddenByItsParentStopsAndCatchesUp) {
  OpenEditor e;
  startLanePlayback(e);
  e.settle(60);
  ASSERT_TRUE(e->synthPanel->attackKnob->isTicking());

  e->setVisible(false);
  EXPECT_FALSE(e->synthPanel->attackKnob->isTicking());
  const auto changes = changesWhileHidden();
  const auto before = ShownTimer::tickCount();
  setFromHostThread(e, changes);
  guitest::pump(300);
  EXPECT_EQ(ShownTimer::tickCount(), before);

  e->setVisible(true);
  catchUp(e, changes);
  for (const auto& c : changes) EXPECT_NEAR(c.read(*e), c.value, 1e-3f) << c.what;
}

// Each overlay stops the timers of the knobs wholly behind it, and only
// those; closed, they tick again.
TEST(HiddenTimers, OverlaysStopTheTimersOfWhatTheyHideWhole) {
  OpenEditor e;
  startLanePlayback(e);
  e.settle(60);
  auto& ed = *e;
  struct Overlay {
    const char* name;
    juce::Component* component;
  };
  const Overlay overlays[] = {{"preset browser", ed.presetList.get()},
                              {"settings", ed.settingsPage.get()},
                              {"about", ed.aboutScreen.get()}};
  int coveredSomewhere = 0;
  for (const auto& o : overlays) {
    // What ticks with every overlay closed (knobs on hidden pages do not).
    std::map<juce::String, bool> ticking;
    for (auto& [id, knob] : ed.automatedKnobs)
      if (knob != nullptr && knob->isTimerRunning()) ticking[id] = knob->isTicking();
    o.component->setVisible(true);
    const auto cover = o.component->getBounds();
    std::vector<AutomatedKnob*> behind;
    for (auto& [id, knob] : ed.automatedKnobs) {
      if (ticking.count(id) == 0) continue;
      const bool hidden = cover.contains(ed.dragContent->getLocalArea(knob, knob->getLocalBounds()));
      if (hidden && ticking[id]) behind.push_back(knob);
      EXPECT_EQ(knob->isTicking(), ticking[id] && !hidden) << o.name << ": " << id;
    }
    coveredSomewhere += static_cast<int>(behind.size());
    o.component->setVisible(false);
    for (auto* knob : behind) EXPECT_TRUE(knob->isTicking()) << o.name << " closed: " << knob->getName();
  }
  EXPECT_GT(coveredSomewhere, 0) << "no overlay hides a knob whole: the test shows nothing";
}

// Hidden mid spring-back, the pitch wheel goes home at once: the pitch must
// not stay bent until the editor shows again.
TEST(HiddenTimers, APitchWheelHiddenMidSpringBackReturnsHome) {
  OpenEditor e;
  auto& wheel = *e->keyboard->pitchWheel;
  wheel.setValue(wheel.getMaximum(), juce::sendNotificationSync);
  e->keyboard->sliderDragEnded(&wheel);
  e->setVisible(false);
  e.settle(60);
  EXPECT_EQ(wheel.getValue(), 0.0);
  EXPECT_FALSE(e->keyboard->isTimerRunning());
}

// A preset loaded while the editor is hidden takes its snapshot once it
// shows: edits are tracked again from then on.
TEST(HiddenTimers, ThePresetSnapshotWaitsForTheEditorToShow) {
  OpenEditor e;
  e.settle(60);
  auto& list = *e->presetList;
  ASSERT_GE(list.getNumRows(), 2);
  e->setVisible(false);
  ASSERT_TRUE(list.loadPresetWithNumber(1));
  guitest::pump(400);
  EXPECT_FALSE(list.trackEdits) << "the snapshot ran while the editor was hidden";
  e->setVisible(true);
  ASSERT_TRUE(guitest::pumpUntil([&] { return list.trackEdits; }, 1000));
}

// ---- real windows ----

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

// What a window manager does to minimise and restore a window: unmap it and
// set its WM_STATE, and the reverse. Bare Xvfb has none.
struct WindowManagerStandIn {
  Display* display = XOpenDisplay(nullptr);
  ~WindowManagerStandIn() {
    if (display != nullptr) XCloseDisplay(display);
  }
  void setState(::Window w, long state) {
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    long data[2] = {state, 0};
    XChangeProperty(display, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
  }
  void minimise(::Window w) {
    XUnmapWindow(display, w);
    setState(w, IconicState);
    XSync(display, False);
  }
  void restore(::Window w) {
    setState(w, NormalState);
    XMapWindow(display, w);
    XSync(display, False);
  }
};

TEST(RealWindowHiddenTimers, AMinimisedOrHiddenWindowTicksNoTimerAndCatchesUpWhenShown) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  OpenEditor e;
  e->addToDesktop(juce::ComponentPeer::windowIsTemporary);
  e->setVisible(true);
  startLanePlayback(e);
  e.settle(200);
  ASSERT_TRUE(e->mailbox->isTicking());
  WindowManagerStandIn wm;
  ASSERT_NE(wm.display, nullptr);
  const auto window = reinterpret_cast<::Window>(e->getWindowHandle());

  struct Way {
    const char* name;
    std::function<void()> hide, show;
  };
  const Way ways[] = {
      {"minimised", [&] { wm.minimise(window); }, [&] { wm.restore(window); }},
      {"hidden", [&] { e->setVisible(false); }, [&] { e->setVisible(true); }},
  };
  for (const auto& way : ways) {
    way.hide();
    // A minimised window is noticed at the mailbox's next look.
    ASSERT_TRUE(guitest::pumpUntil([&] { return !e->mailbox->isTicking(); }, 1000)) << way.name;
    auto changes = changesWhileHidden();
    const auto before = ShownTimer::tickCount();
    setFromHostThread(e, changes);
    guitest::pump(1000);
    EXPECT_EQ(ShownTimer::tickCount(), before) << way.name;

    way.show();
    ASSERT_TRUE(guitest::pumpUntil([&] { return e->mailbox->isTicking(); }, 1000)) << way.name;
    catchUp(e, changes);
    auto& knob = *e->synthPanel->attackKnob;
    for (const auto& c : changes)
      EXPECT_NEAR(c.read(*e), c.value, 1e-3f) << way.name << ": " << c.what << " (attack knob ticking "
                                              << knob.isTicking() << ", started " << knob.isTimerRunning()
                                              << ", lane value " << knob.automationValue << ")";
    // Back to where the next way starts.
    for (const auto& c : changes) e.set(c.id, 0.0f);
    e.settle(100);
  }
  e->removeFromDesktop();
}

}  // namespace
