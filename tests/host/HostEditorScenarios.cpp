// The plug-in's editor opened and closed in a real window by a host, while an
// audio thread renders: the built VST3 through JUCE's VST3 hosting, under
// Xvfb (the ctest entry host_editor_scenarios; scripts/test.sh runs it again
// under AddressSanitizer). Every scenario runs a fixed number of cycles with
// fixed seeds and ends with the host's message queue drained.
//
// The plug-in's own overlays (help box, engine menu, message box) are opened
// the way a user opens them: clicks sent to the X server (XTest) at the
// controls' places in the window.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "HostRounds.h"
#include "HostStorm.h"
#include "HostSupport.h"
#include "MessagePump.h"
#include "PlayingTransport.h"

// After JUCE: Xlib's macros (Bool, None, Status) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace quorvexhost;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEX_HOST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEX_HOST_SANITIZED 1
#endif
#endif
#ifndef QUORVEX_HOST_SANITIZED
#define QUORVEX_HOST_SANITIZED 0
#endif

namespace {

constexpr int kCycles = 20;
constexpr double kRate = kStormRate;
constexpr int kBlock = kStormBlock;
// The open/close storms' rates: about 1,000 changes a second from a host
// thread and two per block inside process, so twenty cycles stay short under
// the sanitizers; FullStormLeavesTheHostItsMessageLoop runs ten times that.
constexpr int kChangesPerBlock = 2;
constexpr int kHostChangesPerMs = 1;



// Runs the message loop until `done` holds or `limitMs` has passed; a fixed
// wait is too short under the sanitizers on a busy machine.
template <typename Done>
bool pumpUntil(Done done, int limitMs) {
  const auto until = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
  while (!done()) {
    if (juce::Time::getMillisecondCounter() > until) return false;
    pumpFor(20);
  }
  return true;
}

// The host's window around the plug-in's view.
struct HostWindow {
  std::unique_ptr<juce::AudioProcessorEditor> editor;

  void open(juce::AudioPluginInstance& p) {
    editor.reset(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
  }
  void close() { editor.reset(); }
  bool isOpen() const { return editor != nullptr; }
  // A point of the plug-in's view on the screen, as fractions of its size.
  juce::Point<int> at(float fx, float fy) const {
    const auto r = editor->getScreenBounds();
    return {r.getX() + juce::roundToInt(fx * static_cast<float>(r.getWidth())),
            r.getY() + juce::roundToInt(fy * static_cast<float>(r.getHeight()))};
  }
};

// A user at the X server: pointer moves and clicks go to whatever window is
// under the pointer, the plug-in's among them.
class XUser {
 public:
  XUser() : display(XOpenDisplay(nullptr)) {}
  ~XUser() {
    if (display != nullptr) XCloseDisplay(display);
  }
  bool ready() const { return display != nullptr; }

  void moveTo(juce::Point<int> p) {
    XTestFakeMotionEvent(display, -1, p.x, p.y, CurrentTime);
    XFlush(display);
  }
  void press(int button, bool down) {
    XTestFakeButtonEvent(display, static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(display);
  }
  void click(juce::Point<int> p, int button = 1) {
    moveTo(p);
    pumpFor(20);
    press(button, true);
    pumpFor(20);
    press(button, false);
    pumpFor(40);
  }
  void drag(juce::Point<int> from, juce::Point<int> to) {
    moveTo(from);
    pumpFor(20);
    press(1, true);
    for (int step = 1; step <= 8; ++step) {
      moveTo(from + (to - from) * step / 8);
      pumpFor(15);
    }
    press(1, false);
    pumpFor(20);
  }

  // A fingerprint of what the screen shows in `area`.
  uint64_t pictureOf(juce::Rectangle<int> area) {
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), area.getX(), area.getY(), static_cast<unsigned>(area.getWidth()),
                  static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < area.getHeight(); ++y)
      for (int x = 0; x < area.getWidth(); ++x) hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ull;
    XDestroyImage(image);
    return hash;
  }

  // Windows mapped directly on the root: the host's and any top-level window
  // the plug-in opens (pop-up menus, message boxes).
  int topLevelWindows() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return -1;
    int mapped = 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) ++mapped;
    }
    if (children != nullptr) XFree(children);
    return mapped;
  }

 private:
  Display* display;
};

// Where the plug-in's controls sit, as fractions of its window (the layout
// scales with the window at a fixed aspect).
struct Place {
  float x, y;
};
constexpr Place kHelpButton{0.9231f, 0.0391f};
constexpr Place kEngineSelector{0.2527f, 0.1090f};
constexpr Place kClearButton{0.6480f, 0.0391f};
constexpr Place kRecordButton{0.6036f, 0.0391f};
constexpr Place kAttackKnob{0.1321f, 0.7450f};

juce::Point<int> placeIn(const HostWindow& w, Place place) { return w.at(place.x, place.y); }

// Presets a host can switch to as programs: one with two recorded lanes and
// lane playback on, one plain. Written before the plug-in loads, which reads
// the program list once.
struct UserPresets {
  juce::File folder;
  UserPresets() {
    folder = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                 .getChildFile("Quorvex")
                 .getChildFile("Presets");
    folder.createDirectory();
    auto base =
        juce::XmlDocument::parse(juce::File(QUORVEX_SOURCE_DIR).getChildFile("resources/presets/Airy Lead.demo"));
    if (base == nullptr) {
      ADD_FAILURE() << "no factory preset to start from";
      return;
    }
    base->writeTo(folder.getChildFile("B Plain.qvex"));
    juce::StringArray timbre, harmonics;
    for (int i = 0; i < 256; ++i) {
      timbre.add(juce::String(static_cast<double>(i % 64) / 64.0, 3));
      harmonics.add(juce::String(static_cast<double>(255 - i) / 256.0, 3));
    }
    base->setAttribute("Automation___Osc_Timbre", timbre.joinIntoString(", "));
    base->setAttribute("Automation___Osc_Harmonics", harmonics.joinIntoString(", "));
    for (auto* param : base->getChildWithTagNameIterator("PARAM")) {
      const auto id = param->getStringAttribute("id");
      if (id == "Global Autom Active" || id == "Keyb ModWheel") param->setAttribute("value", 1.0);
    }
    base->writeTo(folder.getChildFile("A Lanes.qvex"));
  }
  ~UserPresets() { folder.deleteRecursively(); }
};

// The state a host saves, as text: the plug-in's own document sits inside
// the hosting's, base64-encoded, in JUCE's binary form.
juce::String pluginStateText(juce::AudioPluginInstance& p) {
  juce::MemoryBlock state;
  p.getStateInformation(state);
  auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
  if (xml == nullptr) return {};
  auto* component = xml->getChildByName("IComponent");
  if (component == nullptr) return {};
  juce::MemoryBlock inner;
  inner.fromBase64Encoding(component->getAllSubText());
  // JUCE's binary form of a document: a header, then the text.
  auto document = juce::AudioProcessor::getXmlFromBinary(inner.getData(), static_cast<int>(inner.getSize()));
  return document != nullptr ? document->toString() : inner.toString();
}

// Drains the host's message queue (the plug-in's messages arrive through it
// while its view is attached): bounded, so a message that keeps posting
// itself shows as a full count instead of a hang.
constexpr int kDrainLimit = 10000;
int drain() { return quorvextest::drainMessages(kDrainLimit); }

// A scenario that does not finish in time fails with its name instead of
// hanging the run: the watchdog reports and aborts, so a debugger or the
// sanitizer's report shows where every thread stood.
constexpr int kScenarioLimitSeconds = 240;

class HostEditorScenarios : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
    presets = std::make_unique<UserPresets>();
    plugin = loadPlugin(kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    window.close();
    if (plugin != nullptr) {
      pumpFor(50);
      EXPECT_LT(drain(), kDrainLimit) << "something keeps posting messages";
      plugin.reset();
      pumpFor(50);
      EXPECT_LT(drain(), kDrainLimit);
    }
    presets.reset();
  }

  RoundWatchdog watchdog{"HostEditorScenarios", kScenarioLimitSeconds};
  std::unique_ptr<UserPresets> presets;
  std::unique_ptr<juce::AudioPluginInstance> plugin;
  HostWindow window;
};

}  // namespace

// Notes, a preset with two lanes played back (the render sets their "Aut-"
// twins and "Automation Phase Feedback" on the audio thread), and a lane
// recorded by dragging a knob with the recorder armed.
TEST_F(HostEditorScenarios, AudioWithLanePlaybackAndRecording) {
  auto& p = *plugin;
  ASSERT_GE(p.getNumPrograms(), 2) << "the user presets are the host's programs";
  ASSERT_EQ(p.getProgramName(0), "A Lanes");
  // The plug-in starts on program 0 and the wrapper loads nothing for the
  // program already current: another one first, then the one with lanes.
  // The plug-in loads a program on its own message thread and reports it as
  // current only once the load is done; the wrapper drops a request for the
  // program reported as current. So each request waits past the previous
  // load, and a request that fell into a load's last moments is made again.
  const auto loads = [&](int program, const char* mark) {
    p.setCurrentProgram(program);
    return pumpUntil([&] { return pluginStateText(p).contains(mark); }, 10000);
  };
  bool loaded = false;
  for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
    ASSERT_TRUE(loads(1, "\"B Plain\"")) << "program 1 did not load";
    pumpFor(1000);
    loaded = loads(0, "Automation___Osc_Timbre");
  }
  ASSERT_TRUE(loaded) << "program 0 did not load";
  AudioThread audio(p, false, 1, kChangesPerBlock);
  XUser user;
  ASSERT_TRUE(user.ready());
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    window.open(p);
    pumpFor(60 + 10 * (cycle % 5));
    if (cycle == kCycles / 2) {
      // Armed, then a knob dragged: its lane records while the transport plays.
      user.click(placeIn(window, kRecordButton));
      const auto knob = placeIn(window, kAttackKnob);
      user.drag(knob, knob + juce::Point<int>(0, -60));
      pumpFor(100);
      user.click(placeIn(window, kRecordButton));
    }
    window.close();
    pumpFor(5 * (cycle % 4));
  }
  audio.stop();
  EXPECT_GT(audio.blocks.load(), 0);
  EXPECT_TRUE(audio.check.finite);
  EXPECT_GT(audio.check.peak, 1e-3f);
  const auto state = pluginStateText(p);
  EXPECT_TRUE(state.contains("Automation___Osc_Timbre")) << "lane playback lost its lanes";
  EXPECT_TRUE(state.contains("Automation___Osc_Attack")) << "the dragged knob recorded nothing";
}

// Random values from a host thread and inside process on the audio thread,
// program changes, and states saved and restored, while the editor opens and
// closes. (VST3 wants setState on the host's UI thread: JUCE's wrapper asserts
// it; a restore from another thread is driven in-process by processor_stress.)
TEST_F(HostEditorScenarios, ParameterStormsProgramsAndStates) {
  auto& p = *plugin;
  ASSERT_GE(p.getNumPrograms(), 2);
  juce::MemoryBlock saved;
  p.getStateInformation(saved);
  AudioThread audio(p, true, 2, kChangesPerBlock);
  ParameterStorm storm(p, 3, kHostChangesPerMs);
  std::minstd_rand random(4);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    window.open(p);
    pumpFor(30);
    p.setCurrentProgram(static_cast<int>(random() % static_cast<unsigned>(p.getNumPrograms())));
    pumpFor(20);
    juce::MemoryBlock now;
    p.getStateInformation(now);
    p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    pumpFor(20);
    p.setStateInformation(now.getData(), static_cast<int>(now.getSize()));
    pumpFor(10 * (cycle % 3));
    window.close();
    pumpFor(10);
  }
  audio.stop();
  EXPECT_GT(audio.changesMade(), 0);
  EXPECT_TRUE(audio.check.finite);
}

// Opened and closed at once and after short waits, while audio renders.
TEST_F(HostEditorScenarios, QuickOpenAndClose) {
  auto& p = *plugin;
  AudioThread audio(p, true, 5, kChangesPerBlock);
  const int waits[] = {0, 1, 5, 20, 90};
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    window.open(p);
    if (waits[cycle % 5] > 0) pumpFor(waits[cycle % 5]);
    window.close();
  }
  audio.stop();
  EXPECT_TRUE(audio.check.finite);
}

// A program change loads the preset through the open editor's browser, which
// starts tracking edits 200 ms later; closing before that leaves nothing
// behind.
TEST_F(HostEditorScenarios, ClosingInsideTheSnapshotTimerAfterAPresetLoad) {
  auto& p = *plugin;
  ASSERT_GE(p.getNumPrograms(), 2);
  AudioThread audio(p, false, 6, kChangesPerBlock);
  const int waits[] = {0, 20, 150};
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE(cycle);
    window.open(p);
    pumpFor(60);
    p.setCurrentProgram(cycle % 2);
    if (waits[cycle % 3] > 0) pumpFor(waits[cycle % 3]);
    window.close();
    pumpFor(10);
  }
  audio.stop();
  pumpFor(300);
  // The last program change took, whenever the editor closed after it.
  const auto last = p.getProgramName((kCycles - 1) % 2);
  ASSERT_TRUE(last.isNotEmpty());
  EXPECT_TRUE(pluginStateText(p).contains("\"" + last)) << last;
}

// Closed with the help box, the engine menu or a message box open; each is
// opened by clicking, the way a user opens it.
TEST_F(HostEditorScenarios, ClosingWithTheHelpBoxTheEngineMenuOrAMessageBoxOpen) {
  auto& p = *plugin;
  AudioThread audio(p, false, 7, kChangesPerBlock);
  XUser user;
  ASSERT_TRUE(user.ready());
  struct Case {
    const char* what;
    Place place;
    int button;
    bool opensWindow;
  };
  const Case cases[] = {
      {"help box", kHelpButton, 1, false},
      // Drawn inside the editor's own window: nothing the host can count.
      {"engine menu", kEngineSelector, 3, false},
      {"message box", kClearButton, 1, true},
  };
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const auto& c = cases[cycle % 3];
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(cycle);
    window.open(p);
    pumpFor(150);
    const int before = user.topLevelWindows();
    user.click(placeIn(window, c.place), c.button);
    pumpFor(80);
    if (c.opensWindow) {
      // Instrumented builds take longer to map the box: wait up to 2 s for it.
      for (int waited = 0; waited < 2000 && user.topLevelWindows() <= before; waited += 50) pumpFor(50);
      EXPECT_GT(user.topLevelWindows(), before) << "the click opened nothing";
    }
    window.close();
    pumpFor(40);
  }
  audio.stop();
}

// The full storm, with the editor open: ten thousand changes a second from a
// host thread and eight per block inside process. JUCE's Linux message loop
// runs the plug-in's queue on the host's thread until it is empty, so an
// editor whose reactions and repaints cannot keep up never hands that thread
// back, or hands it back late. What is measured is the plug-in's own work:
// the CPU time the host's message thread spent between two ticks of the
// host's 20 ms timer (its thread clock: time the thread waited for a core or
// for the X server is no part of it; the host's own share of a turn is a
// timer callback). The wall clock only checks what load cannot fake: the
// host's timer never stands still for seconds. Every window size the editor
// tests use, smallest to largest.
TEST_F(HostEditorScenarios, FullStormLeavesTheHostItsMessageLoop) {
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{765, 537}, {1126, 790}, {1294, 908}, {2252, 1580}};
  constexpr auto kStormLength = std::chrono::seconds(3);
#if QUORVEX_HOST_SANITIZED
  // The same work instrumented runs two to five times slower (the longest
  // turns measured were about 200 ms under ASan and under TSan, where a new
  // engine's icon is parsed): three times the room.
  constexpr double kLongestTurnMs = 750.0;
#else
  constexpr double kLongestTurnMs = 250.0;
#endif
  constexpr auto kGiveUpAfter = std::chrono::seconds(5);
  using Clock = std::chrono::steady_clock;
  auto& p = *plugin;
  for (const auto& size : sizes) {
    SCOPED_TRACE(juce::String(size.w) + "x" + juce::String(size.h));
    window.open(p);
    window.editor->setSize(size.w, size.h);
    // The window's first paints at its new size (the X server asks for them,
    // not the storm) are over before the storm starts.
    {
      HostTurns settling;
      const auto quiet = [&settling] {
        const auto& cpu = settling.cpuMs;
        return cpu.size() >= 10 && std::all_of(cpu.end() - 10, cpu.end(), [](double ms) { return ms < 30.0; });
      };
      pumpUntil(quiet, 10000);
    }
    EXPECT_NEAR(window.editor->getWidth(), size.w, 2);
    EXPECT_NEAR(window.editor->getHeight(), size.h, 2);
    XUser user;
    ASSERT_TRUE(user.ready());
    const auto shownBefore = user.pictureOf(window.editor->getScreenBounds());
    HostTurns turns;
    {
      AudioThread audio(p, true, 10u + static_cast<unsigned>(size.w), kFullChangesPerBlock);
      ParameterStorm storm(p, 20u + static_cast<unsigned>(size.w), kFullHostChangesPerMs);
      StormGuard guard(turns, audio, storm, kGiveUpAfter);
      const auto end = Clock::now() + kStormLength;
      while (Clock::now() < end && !guard.hasStalled()) pumpFor(50);
      guard.stop();
      turns.stop();
      EXPECT_FALSE(guard.hasStalled()) << "the host's timer stood still for more than "
                                       << std::chrono::duration_cast<std::chrono::seconds>(kGiveUpAfter).count()
                                       << " s: the plug-in's queue kept the host's thread";
      storm.stop();
      audio.stop();
      const auto cpu = percentiles(turns.cpuMs), wall = percentiles(turns.wallMs);
      std::printf(
          "storm at %dx%d: %zu host ticks; plug-in CPU per tick p50 %.1f p99 %.1f max %.1f ms; "
          "wall p50 %.1f p99 %.1f max %.1f ms\n",
          window.editor->getWidth(), window.editor->getHeight(), turns.cpuMs.size(), cpu.p50, cpu.p99, cpu.max,
          wall.p50, wall.p99, wall.max);
      EXPECT_LT(cpu.max, kLongestTurnMs) << "the plug-in's callbacks held the host's message thread for " << cpu.max
                                         << " ms of CPU in one turn";
      EXPECT_GT(turns.cpuMs.size(), 10u) << "the host's timer hardly ticked";
      EXPECT_NE(user.pictureOf(window.editor->getScreenBounds()), shownBefore) << "the editor showed none of it";
      EXPECT_GT(audio.changesMade(), 0);
      EXPECT_TRUE(audio.check.finite);
    }
    pumpFor(50);
    window.close();
    pumpFor(20);
  }
}
