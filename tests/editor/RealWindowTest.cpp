// Tests that need a real window: the engine pop-up menu, the modal help box
// with its focus, the arrow keys, and the on-screen keyboard played from the
// X server's keys and mouse. They run under Xvfb through
// scripts/xvfb-run.sh (the ctest entry gui_window_tests) and are skipped
// without a display.

#include "GuiTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "ProcessorInternals.h"
#include "XTestUser.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/PresetManager.h"

using guitest::OpenEditor;

namespace {

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

#define NEEDS_DISPLAY() \
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)"

struct Window {
  OpenEditor e;
  Window() {
    e->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    e->setVisible(true);
    e.settle(200);
  }
  ~Window() { e->removeFromDesktop(); }
};

juce::Component* modalComponent() {
  auto* manager = juce::ModalComponentManager::getInstance();
  return manager->getNumModalComponents() > 0 ? manager->getModalComponent(0) : nullptr;
}

void collectMenuRows(juce::Component& c, std::vector<EngineMenuItem*>& rows) {
  if (auto* row = dynamic_cast<EngineMenuItem*>(&c)) rows.push_back(row);
  for (auto* child : c.getChildren()) collectMenuRows(*child, rows);
}

void press(juce::Component& c, int key, int times = 1) {
  for (int i = 0; i < times; ++i) c.keyPressed(juce::KeyPress(key));
}

void openEngineMenu(Window& w) {
  auto& selector = *w.e->synthPanel->engineSelector;
  selector.mouseDown(guitest::mouseEvent(selector, {5.0f, 5.0f}, juce::ModifierKeys::rightButtonModifier));
  ASSERT_TRUE(selector.menuOpen);
  ASSERT_TRUE(guitest::pumpUntil([] { return modalComponent() != nullptr; }));
}

TEST(RealWindow, EngineMenuListsTwentyFourEnginesAndSetsTheChosenOne) {
  NEEDS_DISPLAY();
  Window w;
  auto& selector = *w.e->synthPanel->engineSelector;
  openEngineMenu(w);
  std::vector<EngineMenuItem*> rows;
  collectMenuRows(*modalComponent(), rows);
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_TRUE(rows[0]->isCurrent);
  EXPECT_EQ(rows[0]->name, "Virtual Analog");
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto* r) { return r->isCurrent; }), 1);
  guitest::snapshot(*w.e, "engine_menu");

  // The release of the right click selects nothing.
  selector.mouseUp(guitest::mouseEvent(selector, {200.0f, 5.0f}));
  EXPECT_EQ(w.e.plain("Osc Engine"), 0.0f);

  // Row 5 is engine 4.
  press(*modalComponent(), juce::KeyPress::downKey, 5);
  press(*modalComponent(), juce::KeyPress::returnKey);
  ASSERT_TRUE(guitest::pumpUntil([&] { return w.e.plain("Osc Engine") == 4.0f; }));
  EXPECT_FALSE(selector.menuOpen);
  w.e.settle(60);
  EXPECT_EQ(selector.selectedIndex, 4);

  // Dismissed: nothing changes.
  openEngineMenu(w);
  press(*modalComponent(), juce::KeyPress::escapeKey);
  ASSERT_TRUE(guitest::pumpUntil([] { return modalComponent() == nullptr; }));
  w.e.settle(60);
  EXPECT_EQ(w.e.plain("Osc Engine"), 4.0f);
}

TEST(RealWindow, HelpBoxIsModalTakesTheFocusAndAClickOutsideDismissesIt) {
  NEEDS_DISPLAY();
  Window w;
  w.e->header->helpButton->triggerClick();
  ASSERT_TRUE(guitest::pumpUntil([&] { return w.e->helpBox != nullptr; }));
  auto* box = w.e->helpBox.get();
  EXPECT_TRUE(box->isCurrentlyModal());
  EXPECT_TRUE(guitest::pumpUntil([&] { return box->hasKeyboardFocus(true); }));
  box->inputAttemptWhenModal();
  EXPECT_TRUE(guitest::pumpUntil([&] { return w.e->helpBox == nullptr; }));
  EXPECT_TRUE(w.e->helpMode);
}

TEST(RealWindow, ArrowKeysStepPresetsUnlessATextFieldHasTheFocus) {
  NEEDS_DISPLAY();
  const auto folder = PresetManager::getProductFolder().getChildFile("Presets");
  folder.createDirectory();
  {
    PluginProcessor p;
    for (const char* name : {"A", "B"}) {
      auto document = p.createStateDocument();
      document->removeAttribute("currentPresetName");
      document->writeTo(folder.getChildFile(juce::String(name) + ".qvex"));
    }
  }
  {
    Window w;
    auto& list = *w.e->presetList;
    w.e->grabKeyboardFocus();
    ASSERT_TRUE(guitest::pumpUntil([&] { return w.e->hasKeyboardFocus(true); }));
    const int row = list.selectedRow;
    auto* peer = w.e->getPeer();
    ASSERT_NE(peer, nullptr);
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_EQ(list.selectedRow, (row + 1) % 2);

    juce::TextEditor name;
    w.e->addAndMakeVisible(name);
    name.setBounds(10, 10, 100, 20);
    name.grabKeyboardFocus();
    ASSERT_TRUE(guitest::pumpUntil([&] { return name.hasKeyboardFocus(false); }));
    const int before = list.selectedRow;
    EXPECT_FALSE(w.e->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_EQ(list.selectedRow, before);
  }
  folder.deleteRecursively();
}

// Clicks at the X server: "?" turns help mode on and shows its hint, a
// click on the product name closes the hint, and from then on each click on
// it opens or closes the about screen, as outside help mode.
TEST(RealWindow, InHelpModeTheProductNameOpensAndClosesTheAboutScreen) {
  NEEDS_DISPLAY();
  Window w;
  guitest::XTestUser user;
  ASSERT_TRUE(user.ready());
  ASSERT_NE(w.e->getPeer(), nullptr);
  auto click = [&](juce::Component& c) {
    user.moveTo(c.localPointToGlobal(c.getLocalBounds().getCentre()));
    guitest::pump(30);
    user.button(1, true);
    guitest::pump(30);
    user.button(1, false);
    w.e.settle(40);
  };
  auto& header = *w.e->header;
  click(*header.helpButton);
  ASSERT_TRUE(w.e->helpMode);
  ASSERT_NE(w.e->helpBox, nullptr);
  click(*header.aboutButton);
  EXPECT_TRUE(guitest::pumpUntil([&] { return w.e->helpBox == nullptr; }));
  bool shown = w.e->aboutScreen->isVisible();
  for (int i = 0; i < 3; ++i) {
    click(*header.aboutButton);
    shown = !shown;
    EXPECT_EQ(w.e->aboutScreen->isVisible(), shown) << "click " << i;
    EXPECT_EQ(w.e->helpBox, nullptr);
  }
  EXPECT_TRUE(w.e->helpMode);
}

// Run under AddressSanitizer by scripts/test.sh: nothing may outlive the
// editor or be touched after it. The box is the real one.
TEST(RealWindow, ClosingWithTheEngineMenuAHelpBoxAndADialogOpen) {
  NEEDS_DISPLAY();
  juce::Component::SafePointer<juce::Component> box, menu;
  {
    Window w;
    w.e->header->automationComponent->clearButton->triggerClick();
    ASSERT_TRUE(guitest::pumpUntil([] { return dynamic_cast<juce::AlertWindow*>(modalComponent()) != nullptr; }));
    box = modalComponent();
    w.e->showTooltip(w.e->synthPanel->attackKnob.get(), "help");
    openEngineMenu(w);
    menu = modalComponent();
    w.e.settle(40);
  }
  guitest::pump(100);
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(modalComponent(), nullptr);
}

}  // namespace

namespace {

struct PlayedNotes : juce::MidiKeyboardState::Listener {
  juce::MidiKeyboardState& state;
  std::vector<std::tuple<bool, int, int>> events;  // on, channel, note
  explicit PlayedNotes(juce::MidiKeyboardState& s) : state(s) { state.addListener(this); }
  ~PlayedNotes() override { state.removeListener(this); }
  void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float) override { events.emplace_back(true, channel, note); }
  void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float) override { events.emplace_back(false, channel, note); }
};

// Mouse events through the window, as the system delivers them, in both modes.
// (JUCE makes no touch sources on Linux; several touches are driven through
// the keyboard's pointer calls in the headless tests.)
TEST(RealWindow, OnScreenKeyboardPlaysFromTheWindowsMouseInBothModes) {
  NEEDS_DISPLAY();
  Window w;
  auto& kb = w.e->keyboard->keyboard;
  auto* peer = w.e->getPeer();
  ASSERT_NE(peer, nullptr);
  PlayedNotes played(w.e.processor->getKeyboardState());
  auto send = [&](int note, bool down) {
    const auto r = kb.keyRect(note);
    const auto at = w.e->getLocalPoint(&kb, juce::Point<float>(r.getCentreX(), r.getY() + 0.85f * r.getHeight()));
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           juce::Time::currentTimeMillis());
  };
  send(64, true);
  send(64, false);
  ASSERT_EQ(played.events.size(), 2u);
  EXPECT_EQ(played.events[0], std::make_tuple(true, 1, 64));
  EXPECT_EQ(played.events[1], std::make_tuple(false, 1, 64));

  w.e.set("MPE Keys", 1.0f);
  ASSERT_TRUE(guitest::pumpUntil([&] { return kb.isMpeMode(); }));
  kb.setLowestVisibleKey(48);
  played.events.clear();
  internals(*w.e.processor).midiCollector.reset(48000.0);
  send(60, true);
  juce::MidiBuffer queued;
  internals(*w.e.processor).midiCollector.removeNextBlockOfMessages(queued, 1 << 20);
  EXPECT_EQ(queued.getNumEvents(), 3) << "bend centre, pressure and CC74 before the note";
  ASSERT_EQ(played.events.size(), 1u);
  EXPECT_EQ(played.events[0], std::make_tuple(true, 1, 60));
  kb.timerCallback();
  EXPECT_TRUE(kb.touchCircles[0]->isVisible());
  guitest::snapshot(*w.e, "keyboard_real_window_mpe");
  send(60, false);
  ASSERT_EQ(played.events.size(), 2u);
  EXPECT_EQ(played.events[1], std::make_tuple(false, 1, 60));
}

}  // namespace

namespace {

// The stuck note of MPE mode, played as a user plays it: 'a' held on the
// channel a touch left (touches come only from touch screens, which JUCE does
// not offer on Linux, so that one press goes through the keyboard's pointer
// call), then a mouse click on another key moves the channel to 1, then 'a'
// is let go. A host thread renders all along; the note stops on the channel
// it started on and nothing keeps sounding.
TEST(RealWindow, ComputerKeyHeldAcrossAMouseClickStopsOnItsOwnChannel) {
  NEEDS_DISPLAY();
  Window w;
  guitest::XTestUser user;
  ASSERT_TRUE(user.ready());
  auto& kb = w.e->keyboard->keyboard;
  auto& p = *w.e.processor;
  w.e.set("MPE Keys", 1.0f);
  ASSERT_TRUE(guitest::pumpUntil([&] { return kb.isMpeMode(); }));
  kb.setLowestVisibleKey(48);
  auto keyCentre = [&](int note) {
    const auto r = kb.keyRect(note);
    return kb.localPointToGlobal(r.getCentre()).roundToInt();
  };

  // The window takes the X focus first, with no window manager to give it.
  // JUCE hands it to the editor when the focus event comes in, which it reads
  // with the next events from the server: the pointer moving over the keys.
  // Only then does the keyboard take the focus, as a click on it would.
  auto* peer = w.e->getPeer();
  ASSERT_NE(peer, nullptr);
  peer->grabFocus();
  user.moveTo(keyCentre(72));
  ASSERT_TRUE(guitest::pumpUntil([&] { return w.e->hasKeyboardFocus(true); }));
  kb.grabKeyboardFocus();
  ASSERT_TRUE(guitest::pumpUntil([&] { return kb.hasKeyboardFocus(false); }));

  p.prepareToPlay(48000.0, 480);
  std::atomic<bool> stop{false};
  std::thread host([&] {
    juce::AudioBuffer<float> buffer(2, 480);
    while (!stop.load()) {
      juce::MidiBuffer none;
      p.processBlock(buffer, none);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  PlayedNotes played(p.getKeyboardState());
  auto seen = [&](bool on, int note) {
    return std::any_of(played.events.begin(), played.events.end(),
                       [&](const auto& event) { return std::get<0>(event) == on && std::get<2>(event) == note; });
  };

  kb.pointerDown(kb.keyRect(60).getCentre(), 2);
  kb.pointerUp(kb.keyRect(60).getCentre(), 2);
  user.key('a', true);
  EXPECT_TRUE(guitest::pumpUntil([&] { return seen(true, 72); }));
  user.moveTo(keyCentre(64));
  guitest::pump(30);
  user.button(1, true);
  EXPECT_TRUE(guitest::pumpUntil([&] { return seen(true, 64); }));
  user.button(1, false);
  EXPECT_TRUE(guitest::pumpUntil([&] { return seen(false, 64); }));
  user.key('a', false);
  guitest::pumpUntil([&] { return seen(false, 72); }, 500);
  guitest::pump(300);  // the host renders past the release
  stop.store(true);
  host.join();

  std::vector<std::tuple<bool, int, int>> expected{{true, 3, 60}, {false, 3, 60}, {true, 3, 72},
                                                   {true, 1, 64}, {false, 1, 64}, {false, 3, 72}};
  EXPECT_EQ(played.events, expected);
  EXPECT_FALSE(p.getKeyboardState().isNoteOnForChannels(0xFFFF, 72));
  EXPECT_EQ(internals(p).heldNotes.countActiveNotes(), 0);
  for (int v = 0; v < tevra::kNumVoices; ++v) EXPECT_TRUE(internals(p).voices[v].isIdle()) << "voice " << v;
  p.releaseResources();
}

}  // namespace
