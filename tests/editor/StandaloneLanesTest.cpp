// The Standalone app plays the processor through JUCE's AudioProcessorPlayer,
// whose play head hands every block a sample count and never plays. There
// the lanes run on the plug-in's own clock at the settings page's "Bpm": a
// knob recorded from the recorder strip plays back, its lane survives a save
// and a restore, and the loop keeps that tempo.

#include "GuiTestSupport.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "ProcessorInternals.h"
#include "editor/AutomatedKnob.h"
#include "editor/AutomationComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// The sound card: the player asks it for its rate, block length and channels.
struct StandInDevice : juce::AudioIODevice {
  StandInDevice() : juce::AudioIODevice("Stand-in output", "Test") {}
  juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
  juce::StringArray getInputChannelNames() override { return {}; }
  juce::Array<double> getAvailableSampleRates() override { return {kRate}; }
  juce::Array<int> getAvailableBufferSizes() override { return {kBlock}; }
  int getDefaultBufferSize() override { return kBlock; }
  juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
  void close() override {}
  bool isOpen() override { return true; }
  void start(juce::AudioIODeviceCallback*) override {}
  void stop() override {}
  bool isPlaying() override { return true; }
  juce::String getLastError() override { return {}; }
  int getCurrentBufferSizeSamples() override { return kBlock; }
  double getCurrentSampleRate() override { return kRate; }
  int getCurrentBitDepth() override { return 32; }
  juce::BigInteger getActiveOutputChannels() const override { return 3; }
  juce::BigInteger getActiveInputChannels() const override { return 0; }
  int getOutputLatencyInSamples() override { return 0; }
  int getInputLatencyInSamples() override { return 0; }
};

// The processor as the Standalone plays it: JUCE's player, called back by
// the device block after block.
struct StandalonePlayer {
  StandInDevice device;
  juce::AudioProcessorPlayer player;
  juce::AudioBuffer<float> out{2, kBlock};

  explicit StandalonePlayer(juce::AudioProcessor& p) {
    player.setProcessor(&p);
    player.audioDeviceAboutToStart(&device);
  }
  ~StandalonePlayer() {
    player.audioDeviceStopped();
    player.setProcessor(nullptr);
  }
  int blocks = 0;  // rendered so far

  void render(int count) {
    for (int b = 0; b < count; ++b, ++blocks)
      player.audioDeviceIOCallbackWithContext(nullptr, 0, out.getArrayOfWritePointers(), 2, kBlock, {});
  }
};

TEST(StandaloneLanes, KnobRecordedInTheStandalonePlaysBackAtItsBpm) {
  OpenEditor e;
  e.settle();
  auto& p = *e.processor;
  auto& m = p.automationManager;
  StandalonePlayer standalone(p);
  e.set("Global Standalone BPM", 90.0f);  // 500 samples per step at 48 kHz
  e.set("Global Automation Len", 0.0f);    // a loop of one bar: 256 steps
  standalone.render(1);
  EXPECT_FLOAT_EQ(m.samplesPerStep, 500.0f);

  auto& strip = *e->header->automationComponent;
  strip.recordButton->triggerClick();
  e.settle(60);
  ASSERT_TRUE(m.recordArmed.load());

  // 60 steps at 2.0 s, then 40 at 0.5 s; the rest of the loop is filled
  // with the last value when the recording ends.
  auto& knob = *e->synthPanel->decayKnob;
  knob.mouseDown(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  knob.setValue(2.0, juce::sendNotificationSync);
  standalone.render(60 * 500 / kBlock);
  knob.setValue(0.5, juce::sendNotificationSync);
  standalone.render(40 * 500 / kBlock);
  knob.mouseUp(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  standalone.render(2);
  strip.recordButton->triggerClick();
  e.settle(60);
  ASSERT_FALSE(m.recordArmed.load());

  const int laneIndex = p.getValueTreeState().getParameter("Osc Decay")->getParameterIndex();
  const auto& lane = m.lanes[static_cast<size_t>(laneIndex)];
  EXPECT_GE(lane.recordedSteps, 95u);
  EXPECT_TRUE(lane.hasData);

  // A whole loop of playback: the voices' decay follows the lane, block by
  // block, and holds each recorded value about as long as it was recorded.
  int atTwo = 0, atHalf = 0;
  const int loopBlocks = 256 * 500 / kBlock;
  for (int b = 0; b < loopBlocks; ++b) {
    standalone.render(1);
    const float decay = internals(p).voices[0].getParameter(tevra::VoiceParamId::Decay);
    ASSERT_NEAR(decay, e.plain("Aut-Osc Decay"), 1e-3f) << "block " << b;
    atTwo += std::abs(decay - 2.0f) < 1e-3f;
    atHalf += std::abs(decay - 0.5f) < 1e-3f;
  }
  EXPECT_NEAR(atTwo, 60 * 500 / kBlock, 3);
  EXPECT_NEAR(atHalf, loopBlocks - 60 * 500 / kBlock, 3);
  e.settle(60);
  EXPECT_TRUE(knob.checkAutomationData());
  EXPECT_GT(e.plain("Automation Phase Feedback"), 0.0f) << "the editor's playhead moves";

  // The loop has run from its start on the samples rendered, 500 to a step.
  const auto expectedStep = static_cast<int>(static_cast<double>(standalone.blocks - 1) * kBlock / 500.0) % 256;
  const int apart = std::abs(static_cast<int>(m.currentStep) - expectedStep);
  EXPECT_LE(std::min(apart, 256 - apart), 1) << m.currentStep << " instead of " << expectedStep;

  // Saved and restored, the lane is the recording, not a lane of zeros.
  juce::MemoryBlock state;
  p.getStateInformation(state);
  PluginProcessor restored;
  restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  const auto& back = restored.automationManager.lanes[static_cast<size_t>(laneIndex)];
  ASSERT_TRUE(back.hasData);
  int two = 0, half = 0;
  for (int s = 0; s < 256; ++s) {
    two += back.values[static_cast<size_t>(s)] == 2.0f;
    half += back.values[static_cast<size_t>(s)] == 0.5f;
  }
  EXPECT_NEAR(two, 60, 4);
  EXPECT_EQ(two + half, 256);
}

}  // namespace
