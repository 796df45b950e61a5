// Journeys across the editor's life with the render running on its own
// thread, as a host runs it: the record arm across a close and a reopen, and
// Init after a preset that brought its own wavetable, saved and reopened.

#include "GuiTestSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "PlayingTransport.h"
#include "editor/AutomatedKnob.h"
#include "editor/AutomationComponent.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/synth/SynthComponent.h"
#include "panels/synth/VeskoXYControl.h"
#include "processor/PresetManager.h"

using guitest::OpenEditor;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
// One bar of four beats at the transport's 120 bpm.
constexpr juce::int64 kBar = 96000;

// The host's audio thread: blocks on a playing transport, about twice as fast
// as real time, while the message thread goes on. It plays only as far as
// play() asks, so a message thread starved on a loaded machine cannot let it
// run through a whole drag between two of the drag's steps.
struct RenderThread {
  PluginProcessor& p;
  quorvextest::PlayingTransport head{kRate};
  std::atomic<bool> stop{false};
  std::atomic<juce::int64> playUntil{0};
  std::thread thread;

  explicit RenderThread(PluginProcessor& processor) : p(processor) {
    p.setPlayHead(&head);
    p.prepareToPlay(kRate, kBlock);
    thread = std::thread([this] {
      juce::AudioBuffer<float> buffer(2, kBlock);
      juce::MidiBuffer midi;
      while (!stop.load()) {
        if (head.samples.load() >= playUntil.load()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        buffer.clear();
        p.processBlock(buffer, midi);
        head.samples += kBlock;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~RenderThread() { finish(); }

  void finish() {
    if (!thread.joinable()) return;
    stop = true;
    thread.join();
    p.setPlayHead(nullptr);
  }
  // Runs the message loop while the render plays this many samples.
  bool play(juce::int64 samples, const std::function<void()>& meanwhile = {}) {
    const auto target = head.samples.load() + samples;
    playUntil = target;
    return guitest::pumpUntil(
        [&] {
          if (meanwhile) meanwhile();
          return head.samples.load() >= target;
        },
        60000);
  }
};

// A user's drag of a knob, in even steps, while the render plays.
void drag(AutomatedKnob& knob, RenderThread& render, double from, double to, int steps, juce::int64 samplesPerStep) {
  knob.mouseDown(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  for (int i = 0; i <= steps; ++i) {
    knob.setValue(from + (to - from) * i / steps, juce::sendNotificationSync);
    render.play(samplesPerStep);
  }
  knob.mouseUp(guitest::mouseEvent(knob, {10.0f, 10.0f}));
}

struct LaneCopy {
  bool hasData = false;
  std::vector<float> steps;  // the first bar
};

LaneCopy laneOf(PluginProcessor& p, const char* id) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  auto& m = p.automationManager;
  const juce::SpinLock::ScopedLockType lock(m.laneLock);
  const auto& lane = m.lanes[static_cast<size_t>(parameter->getParameterIndex())];
  LaneCopy copy;
  copy.hasData = lane.hasData;
  for (int i = 0; i < AutomationManager::kStepsPerBar; ++i) copy.steps.push_back(lane.values[static_cast<size_t>(i)]);
  return copy;
}

// Whether the record button, the header's playhead, every recording widget
// and the processor agree on the arm.
void expectArmEverywhere(OpenEditor& e, bool armed, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(e.processor->automationManager.recordArmed.load(), armed);
  EXPECT_EQ(e->header->automationComponent->recordButton->getToggleState(), armed);
  EXPECT_EQ(e->header->recordingArmed, armed);
  for (auto& [id, knob] : e->automatedKnobs) EXPECT_EQ(knob->recordOn, armed) << id;
  for (auto* pad : e->xyControls) EXPECT_EQ(pad->recordOn, armed);
  EXPECT_EQ(e->synthPanel->engineSelector->recordOn, armed);
}

}  // namespace

TEST(Journeys, ArmedRecorderSurvivesClosingTheEditorAndRecordsAfterReopening) {
  OpenEditor e;
  e.settle();
  auto& p = *e.processor;
  RenderThread render(p);

  e->header->automationComponent->recordButton->triggerClick();
  e.settle(60);
  expectArmEverywhere(e, true, "armed");
  drag(*e->synthPanel->decayKnob, render, 1.0, 2.9, 20, 2400);
  ASSERT_TRUE(laneOf(p, pid::OscDecay).hasData);

  // Closed while armed and opened again: the editor shows the arm it finds.
  e.close();
  render.play(9600);
  e.open();
  e.settle();
  expectArmEverywhere(e, true, "reopened");

  // A movement over a whole bar replaces the recording.
  drag(*e->synthPanel->decayKnob, render, 2.9, 1.0, 40, kBar / 40);
  e->header->automationComponent->recordButton->triggerClick();
  e.settle(20);
  expectArmEverywhere(e, false, "disarmed with one click");

  const auto lane = laneOf(p, pid::OscDecay);
  ASSERT_TRUE(lane.hasData);
  const auto [low, high] = std::minmax_element(lane.steps.begin(), lane.steps.end());
  EXPECT_LT(*low, 1.3f) << "the lane holds the new movement";
  EXPECT_GT(*high, 2.6f) << "the lane holds the new movement";
  EXPECT_GT(std::set<float>(lane.steps.begin(), lane.steps.end()).size(), 20u) << "not a constant";

  // It plays back: the twin walks the movement over the next bar.
  float seenLow = 1.0e9f, seenHigh = -1.0e9f;
  render.play(kBar, [&] {
    const float v = e.plain("Aut-Osc Decay");
    seenLow = std::min(seenLow, v);
    seenHigh = std::max(seenHigh, v);
  });
  EXPECT_GT(seenHigh - seenLow, 1.2f);

  // Disarmed, a moved control deletes its lane, as the record button's help says.
  drag(*e->synthPanel->decayKnob, render, 1.5, 2.0, 4, 2400);
  render.play(4800);
  EXPECT_FALSE(laneOf(p, pid::OscDecay).hasData);
}

TEST(Journeys, ArmingWithoutAnEditorIsShownByTheNextOne) {
  OpenEditor e;
  e.settle();
  e.close();
  e.processor->automationManager.recordArmed = true;
  e.open();
  e.settle();
  expectArmEverywhere(e, true, "opened on an armed processor");
  e->header->automationComponent->recordButton->triggerClick();
  e.settle(20);
  expectArmEverywhere(e, false, "one click disarms");
}

// ---- Init after a preset that brought its own wavetable ----

namespace {

// A wavetable of loud square waves, nothing like the built-in tables: the
// 64-entry map points every slot of the user bank at the last user wave, and
// every user wave (132 16-bit samples after the map) is a square near full scale.
UserDataField::Block loudTable() {
  UserDataField::Block block{};
  constexpr size_t kMap = 64, kWaveBytes = 264, kWaves = 15;
  for (size_t i = 0; i < kMap; ++i) block[i] = 255;
  for (size_t w = 0; w < kWaves; ++w)
    for (size_t n = 0; n < kWaveBytes / 2; ++n) {
      const auto v = static_cast<uint16_t>(n < kWaveBytes / 4 ? 30000 : -30000);
      block[kMap + w * kWaveBytes + 2 * n] = static_cast<uint8_t>(v & 0xff);
      block[kMap + w * kWaveBytes + 2 * n + 1] = static_cast<uint8_t>(v >> 8);
    }
  return block;
}

// One held note on a prepared processor, without a transport; the left
// channel while the key is down.
std::vector<float> renderNote(PluginProcessor& p) {
  p.setPlayHead(nullptr);
  p.prepareToPlay(kRate, kBlock);
  juce::AudioBuffer<float> buffer(2, kBlock);
  std::vector<float> out;
  for (int b = 0; b < 60; ++b) {
    juce::MidiBuffer midi;
    if (b == 5) midi.addEvent(juce::MidiMessage::noteOn(1, 57, 0.8f), 0);
    buffer.clear();
    p.processBlock(buffer, midi);
    if (b >= 5) out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
  }
  return out;
}

double levelDb(const std::vector<float>& x) {
  double sum = 0.0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  return 10.0 * std::log10(sum / static_cast<double>(x.size()) + 1.0e-30);
}

}  // namespace

TEST(Journeys, InitAfterAPresetWithItsOwnWavetablePlaysSavesAndReopensAsAPlainInit) {
  const auto folder = PresetManager::getProductFolder().getChildFile("Presets");
  folder.deleteRecursively();
  folder.createDirectory();
  {
    PluginProcessor source;
    auto& engine = *source.getValueTreeState().getParameter(pid::OscEngine);
    engine.setValueNotifyingHost(engine.convertTo0to1(5.0f));
    source.updateOscUserData(loudTable());
    ASSERT_TRUE(PresetManager::writePresetFile(*source.createStateDocument(), folder.getChildFile("Own Table.qvex")));
  }

  juce::MemoryBlock state;
  std::vector<float> live;
  {
    guitest::DialogRecorder dialogs;
    OpenEditor e;
    e.settle();
    auto& p = *e.processor;
    auto& list = *e->presetList;
    RenderThread render(p);
    ASSERT_EQ(e->presetManager->currentCategory, PresetManager::kUserPresets);
    ASSERT_TRUE(list.loadPresetWithNumber(0));
    p.getKeyboardState().noteOn(1, 57, 0.8f);
    render.play(24000);
    p.getKeyboardState().noteOff(1, 57, 0.0f);
    render.play(kBar);
    ASSERT_TRUE(p.userDataManager.wavetable.hasData);

    list.initButton->triggerClick();  // a click arrives as a message
    e.settle(20);
    e.set(pid::OscEngine, 5.0f);  // the wavetable engine again, by hand
    render.play(9600);
    list.presetNameEditor->setText("After Init", false);
    list.saveButton->triggerClick();
    e.settle(20);
    EXPECT_TRUE(dialogs.shown.empty());
    p.getStateInformation(state);
    render.finish();
    e.close();
    live = renderNote(p);
  }

  auto stored = PluginProcessor::readStateBlock(state.getData(), static_cast<int>(state.getSize()));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->getChildByName("USER_DATA"), nullptr);
  auto savedFile = juce::parseXML(folder.getChildFile("After Init.qvex"));
  ASSERT_NE(savedFile, nullptr);
  EXPECT_EQ(savedFile->getChildByName("USER_DATA"), nullptr);

  std::vector<float> reference;
  {
    OpenEditor plain;
    plain.settle();
    plain->presetList->initButton->triggerClick();
    plain.settle(20);
    plain.set(pid::OscEngine, 5.0f);
    plain.close();
    reference = renderNote(*plain.processor);
  }
  PluginProcessor reopened;
  reopened.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  PluginProcessor fromFile;
  ASSERT_TRUE(fromFile.applyPresetDocument(*savedFile, "After Init.qvex"));

  // The same sound, to the level: the engine's phases differ with the way it
  // was switched, so the samples need not be equal.
  PluginProcessor table;
  ASSERT_TRUE(table.applyPresetDocument(*juce::parseXML(folder.getChildFile("Own Table.qvex")), "Own Table.qvex"));
  const double plainLevel = levelDb(reference);
  ASSERT_GT(plainLevel, -80.0) << "the note sounds";
  ASSERT_GT(levelDb(renderNote(table)) - plainLevel, 6.0) << "the imported table is heard";
  EXPECT_NEAR(levelDb(renderNote(reopened)), plainLevel, 0.1) << "the reopened state plays a plain Init";
  EXPECT_NEAR(levelDb(renderNote(fromFile)), plainLevel, 0.1) << "the saved preset plays a plain Init";
  EXPECT_NEAR(levelDb(live), plainLevel, 2.0) << "the instance that ran Init plays what it saved, not the imported table";
  folder.deleteRecursively();
}
