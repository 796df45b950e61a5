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

// Drives the editor in a real X window with synthetic pointer events, then checks what a user
// would see and what would change. ServerMouse sends XTest motion and button events, flushes each
// one, and pumps JUCE's event loop so the window receives it before the next step. OnScreen puts
// an OpenEditor on the desktop, and screenPoint turns a fractional spot of a component into screen
// pixels. The playhead test runs processBlock against a PlayingTransport whose sample count it
// advances by hand, then counts lit pixels in a header snapshot. The help-mode test records every
// parameter value, the preset name, the favourites and any note-ons around each click, and
// requires none of them to change.
bool displayPresent() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

// A user at the X server.
class ServerMouse {
 public:
  // XOpenDisplay(nullptr) connects to the server named by DISPLAY; on failure the pointer stays
  // null, and callers check ready() before sending anything.
  ServerMouse() : display(XOpenDisplay(nullptr)) {}
  ~ServerMouse() {
    if (display != nullptr) XCloseDisplay(display);
  }
  bool ready() const { return display != nullptr; }
  void moveTo(juce::Point<int> p) {
    // Screen -1 means the pointer's current screen. XFlush sends the request at once, and the 20
    // ms pump lets JUCE's loop read the resulting event, so a press that follows lands where the
    // pointer now is.
    XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
    XFlush(display);
    guitest::pump(20);
  }
  void button(int number, bool down) {
    // Button numbers follow X: 1 is the left button and 3 the right, which the engine-menu press
    // uses.
    XTestFakeButtonEvent(display, static_cast<unsigned>(number), down ? True : False, CurrentTime);
    XFlush(display);
    guitest::pump(20);
  }
  // A click, or with `dragBy` a press, a drag and a release.
  void click(juce::Point<int> at, int number = 1, juce::Point<int> dragBy = {}) {
    moveTo(at);
    button(number, true);
    // A zero offset means a plain click. Otherwise the pointer moves in four integer steps, so the
    // control sees a drag and not a jump. For example, dragBy {30,-20} from (100,200) visits
    // (107,195), (115,190), (122,185) and (130,180).
    if (dragBy != juce::Point<int>()) {
      for (int step = 1; step <= 4; ++step) moveTo(at + dragBy * step / 4);
    }
    button(number, false);
    // The longer pump after the release gives the release's handlers time to run before the caller
    // looks at the result.
    guitest::pump(40);
  }

 private:
  // This connection is separate from JUCE's own. It is opened in the constructor and closed in the
  // destructor, so events reach the window from the server, as a user's would.
  Display* display;
};

// The editor on the desktop as a host shows it.
struct OnScreen {
  OpenEditor e;
  // Defaults to a fresh processor. A test that needs state set before the editor exists passes its
  // own processor, as the playhead test does.
  explicit OnScreen(std::unique_ptr<PluginProcessor> p = std::make_unique<PluginProcessor>()) : e(std::move(p)) {
    // The desktop gives the editor a native window that XTest events can reach. The 300 ms settle
    // lets it appear and paint before any click.
    e->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    e->setVisible(true);
    e.settle(300);
  }
  ~OnScreen() {
    // A test may already have closed the editor, so the peer is removed only while an editor
    // exists.
    if (e.editor != nullptr) e->removeFromDesktop();
  }
};

// Size minus one lets fraction 1.0 hit the last pixel inside. For example, a 101-pixel-wide button
// at screen x 200 with fraction 0.5 gives x 250.
juce::Point<int> screenPoint(juce::Component& c, juce::Point<float> fraction) {
  const auto r = c.getScreenBounds();
  return {r.getX() + juce::roundToInt(fraction.x * static_cast<float>(r.getWidth() - 1)),
          r.getY() + juce::roundToInt(fraction.y * static_cast<float>(r.getHeight() - 1))};
}

int playheadPixels(HeaderComponent& header) {
  auto& bar = *header.playhead;
  // Children are included and the scale is 1, so each image pixel is one component pixel.
  const auto image = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
  int lit = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x)
      if (image.getPixelAt(x, y) == juce::Colour(0xFF00FF9B)) ++lit;
  return lit;
}

void render(PluginProcessor& p, quorvextest::PlayingTransport& head, int blocks) {
  // At the 48 kHz rate the tests prepare, a 480-sample block is 10 ms. So 40 blocks move the
  // transport by 19200 samples, which is 0.4 s.
  juce::AudioBuffer<float> buffer(2, 480);
  juce::MidiBuffer midi;
  for (int b = 0; b < blocks; ++b) {
    buffer.clear();
    p.processBlock(buffer, midi);
    // The transport's position moves on by one block after each call, so the processor sees time
    // advance as it would in a host.
    head.samples += 480;
    // Every fourth block the message loop runs briefly, so the editor gets to update between
    // blocks while audio keeps running.
    if (b % 4 == 3) guitest::pump(10);
  }
}

}  // namespace

TEST(RealWindow, APlayheadShowsWhenTheWindowOpensWhileLanesPlay) {
  if (!displayPresent()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  ServerMouse user;
  ASSERT_TRUE(user.ready());
  auto processor = std::make_unique<PluginProcessor>();
  // Automation playback is switched on before the editor is built. The test therefore covers an
  // editor that opens onto lanes already playing.
  processor->getValueTreeState().getParameter(pid::GlobalAutomActive)->setValueNotifyingHost(1.0f);
  OnScreen w(std::move(processor));
  auto& p = *w.e.processor;
  quorvextest::PlayingTransport head(48000.0);
  p.setPlayHead(&head);
  // The block size matches render's 480-sample buffers.
  p.prepareToPlay(48000.0, 480);
  {
    auto& header = *w.e->header;
    render(p, head, 40);
    w.e.settle(80);
    EXPECT_GT(playheadPixels(header), 0) << "shown from the start";
    guitest::snapshot(header, "header_playhead_open_while_playing");

    // The play button, clicked off and on again.
    auto& play = *header.automationComponent->playButton;
    // The first click turns GlobalAutomActive to plain 0, and the playhead must vanish. The second
    // click below must bring back 1 and the playhead.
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
  // The window closed and opened again while the lanes play on.
  w.e->removeFromDesktop();
  // close() then open() rebuilds the editor for the same processor. The header reference was
  // scoped to the block above, so the reopened editor's header is fetched afresh through w.e.
  w.e.close();
  // Audio keeps running while no editor exists.
  render(p, head, 8);
  w.e.open();
  w.e->addToDesktop(juce::ComponentPeer::windowIsTemporary);
  w.e->setVisible(true);
  w.e.settle(300);
  render(p, head, 8);
  w.e.settle(80);
  EXPECT_GT(playheadPixels(*w.e->header), 0) << "shown in the reopened window";
  user.click(screenPoint(*w.e->header->automationComponent->playButton, {0.5f, 0.5f}));
  render(p, head, 8);
  w.e.settle(80);
  EXPECT_EQ(w.e.plain(pid::GlobalAutomActive), 0.0f);
  EXPECT_EQ(playheadPixels(*w.e->header), 0);
  // head is declared after w, so it is destroyed before the processor that w owns. The processor
  // must not keep its address past this point.
  p.setPlayHead(nullptr);
}

namespace {

// Normalised 0..1 values keyed by parameter ID. Parameters without an ID are left out.
std::map<juce::String, float> allValues(PluginProcessor& p) {
  std::map<juce::String, float> values;
  for (auto* parameter : p.getParameters())
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
      values[withId->paramID] = parameter->getValue();
  return values;
}

// The IDs whose values differ, joined: empty when nothing changed.
std::string changed(const std::map<juce::String, float>& before, const std::map<juce::String, float>& after) {
  juce::StringArray ids;
  for (const auto& [id, value] : before)
    if (after.at(id) != value) ids.add(id);
  return ids.joinIntoString(", ").toStdString();
}

// Counts the notes the keyboard state starts.
struct NotesPlayed : juce::MidiKeyboardState::Listener {
  juce::MidiKeyboardState& state;
  int count = 0;
  // The listener registers on construction and unregisters on destruction, so each counter covers
  // only the press it is made for.
  explicit NotesPlayed(juce::MidiKeyboardState& s) : state(s) { state.addListener(this); }
  ~NotesPlayed() override { state.removeListener(this); }
  void handleNoteOn(juce::MidiKeyboardState*, int, int, float) override { ++count; }
  void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override {}
};

void closeHelpBox(OpenEditor& e) {
  // exitModalState(0) ends the help box's modal state. The settle lets the editor react before the
  // next click.
  if (e->helpBox != nullptr) e->helpBox->exitModalState(0);
  e.settle(40);
}

}  // namespace

// "?" clicked, then a press (and a drag) on every kind of control: each shows
// its help, none changes a parameter, plays a note or loads a preset. "?"
// again, and the pad acts.
TEST(RealWindow, HelpModeClicksExplainEveryControlAndChangeNothing) {
  if (!displayPresent()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  ServerMouse user;
  ASSERT_TRUE(user.ready());
  OnScreen w;
  auto& e = w.e;
  e.set("LFO Freq Amount", 0.5f);
  e.settle(60);
  auto& header = *e->header;
  user.click(screenPoint(*header.helpButton, {0.5f, 0.5f}));
  // ASSERT stops the test here, because every press below expects help mode.
  ASSERT_TRUE(e->helpMode);
  closeHelpBox(e);

  // Each control is looked up through a function at press time, because some controls show only
  // after the page switches below. `at` is a fraction of the control, `button` an X button number,
  // and `dragBy` a pixel drag that is zero for a plain click.
  struct Press {
    const char* what;
    std::function<juce::Component*()> control;
    juce::Point<float> at;
    int button;
    juce::Point<int> dragBy;
  };
  auto& synth = *e->synthPanel;
  auto& fx = *e->fxPanel;
  auto& keys = *e->keyboard;
  auto& list = *e->presetList;
  const std::vector<Press> synthPage{
      {"synth pad", [&] { return synth.xyPad.get(); }, {0.2f, 0.8f}, 1, {30, -20}},
      {"synth pad handle", [&] { return synth.xyPad->dragger.get(); }, {0.5f, 0.5f}, 1, {30, -20}},
      {"engine strip", [&] { return synth.engineSelector.get(); }, {0.3f, 0.5f}, 1, {60, 0}},
      {"engine menu", [&] { return synth.engineSelector.get(); }, {0.3f, 0.5f}, 3, {}},
      {"attack knob", [&] { return synth.attackKnob.get(); }, {0.5f, 0.6f}, 1, {0, -30}},
      {"axis button", [&] { return synth.yAxisButton.get(); }, {0.5f, 0.5f}, 1, {}},
      {"effects pad", [&] { return fx.fxPad.get(); }, {0.7f, 0.3f}, 1, {-20, 20}},
      {"arp button", [&] { return fx.arpButton.get(); }, {0.5f, 0.5f}, 1, {}},
      {"output selector", [&] { return header.outputSelector.get(); }, {0.9f, 0.5f}, 1, {}},
      {"keyboard", [&] { return &keys.keyboard; }, {0.3f, 0.8f}, 1, {40, 0}},
      {"pitch wheel", [&] { return keys.pitchWheel.get(); }, {0.5f, 0.3f}, 1, {0, 30}},
      {"mod wheel", [&] { return keys.modWheel.get(); }, {0.5f, 0.3f}, 1, {0, 30}},
      {"octave button", [&] { return keys.octaveUpButton.get(); }, {0.5f, 0.5f}, 1, {}},
  };
  // These controls are pressed after FXSelection is set to 5, and each must then be showing.
  const std::vector<Press> lfoPage{
      {"LFO pad", [&] { return fx.lfoPads[0].get(); }, {0.3f, 0.6f}, 1, {20, 20}},
      {"LFO selector", [&] { return fx.lfoPanelRight->lfoButtons[2].get(); }, {0.5f, 0.5f}, 1, {}},
      {"LFO retrigger", [&] { return fx.lfoPanelLeft->widgets[0].retriggerButton.get(); }, {0.5f, 0.5f}, 1, {}},
      {"amount knob", [&] { return fx.lfoPanelBottom->knobs[0].get(); }, {0.5f, 0.6f}, 1, {0, -20}},
  };
  const std::vector<Press> mixView{
      {"modulation handle", [&] { return fx.modulationPad->draggers[0].get(); }, {0.5f, 0.5f}, 1, {30, 30}},
      {"modulation corner", [&] { return fx.modulationPad->enableButtons[1].get(); }, {0.5f, 0.5f}, 1, {}},
  };
  const std::vector<Press> browser{
      {"preset row", [&] { return &list.presetList; }, {0.3f, 0.1f}, 1, {}},
      {"heart", [&] { return list.presetList.getComponentForRowNumber(1); }, {0.97f, 0.5f}, 1, {}},
      {"init button", [&] { return list.initButton.get(); }, {0.5f, 0.5f}, 1, {}},
  };

  auto pressAll = [&](const std::vector<Press>& presses) {
    for (const auto& press : presses) {
      SCOPED_TRACE(press.what);
      auto* control = press.control();
      // An ASSERT inside the lambda returns only from the lambda. It ends the remaining presses of
      // this list, not the whole test.
      ASSERT_NE(control, nullptr);
      ASSERT_TRUE(control->isShowing());
      const auto before = allValues(*e.processor);
      const auto preset = e.processor->getCurrentPresetName();
      // The favourites are copied before the press, so a press that toggled one shows up in the
      // comparison.
      const auto favourites = e->presetManager->favourites;
      NotesPlayed notes(e.processor->getKeyboardState());
      user.click(screenPoint(*control, press.at), press.button, press.dragBy);
      e.settle(40);
      EXPECT_NE(e->helpBox, nullptr) << "no help shown";
      if (e->helpBox != nullptr) {
        EXPECT_TRUE(e->helpBox->label().getText().isNotEmpty());
      }
      closeHelpBox(e);
      // A pop-up menu that opened would hold the next click.
      juce::PopupMenu::dismissAllActiveMenus();
      e.settle(20);
      // An empty string means no parameter moved. Otherwise the failure message names the IDs that
      // did.
      EXPECT_EQ(changed(before, allValues(*e.processor)), "");
      EXPECT_EQ(notes.count, 0);
      EXPECT_EQ(e.processor->getCurrentPresetName(), preset);
      EXPECT_EQ(e->presetManager->favourites, favourites);
    }
  };
  pressAll(synthPage);
  e.set(pid::FXSelection, 5.0f);
  e.settle(60);
  pressAll(lfoPage);
  // The mix view must be on screen for the modulation pad's handles and corners to be showing.
  fx.showMixMenu(true);
  e.settle(60);
  pressAll(mixView);
  fx.showMixMenu(false);
  e.set(pid::FXSelection, 0.0f);
  // The preset list is made visible only for the browser presses and hidden again afterwards.
  list.setVisible(true);
  e.settle(60);
  pressAll(browser);
  list.setVisible(false);
  e.settle(40);

  // A second "?" click leaves help mode.
  user.click(screenPoint(*header.helpButton, {0.5f, 0.5f}));
  ASSERT_FALSE(e->helpMode);
  const auto before = allValues(*e.processor);
  user.click(screenPoint(*synth.xyPad, {0.2f, 0.8f}));
  e.settle(40);
  EXPECT_EQ(e->helpBox, nullptr);
  const auto moved = changed(before, allValues(*e.processor));
  // The pad's x parameter must be among the changed IDs. The same kind of press that changed
  // nothing in help mode now moves the pad.
  EXPECT_NE(moved.find(synth.xyPad->xParaName.toStdString()), std::string::npos) << "out of help mode the pad acts";
}
