// What the editor shows is what plays: the header's playhead while lanes
// play, the synth pad's handle while one of its axes plays a lane, the LFO
// page's parts showing one LFO, help mode changing nothing, and the compare
// snapshot and the modified mark after a restore. Journeys through the
// editor's lifetimes, with the render run by hand where lanes must play.

#include "GuiTestSupport.h"

#include "PlayingTransport.h"
#include "editor/AutomatedKnob.h"
#include "editor/AutomationComponent.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/LFOConfig.h"
#include "processor/NameTables.h"
#include "processor/PresetManager.h"

#include <map>
#include <thread>

using guitest::OpenEditor;

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// The render on the test's thread, with a host transport that plays.
struct Render {
  PluginProcessor& p;
  quorvextest::PlayingTransport head{kRate};
  juce::AudioBuffer<float> buffer{2, kBlock};
  juce::MidiBuffer midi;
  explicit Render(PluginProcessor& processor) : p(processor) {
    p.setPlayHead(&head);
    p.prepareToPlay(kRate, kBlock);
  }
  ~Render() {
    p.setPlayHead(nullptr);
    p.releaseResources();
  }
  // Renders `blocks` blocks, letting the message loop run between them.
  void play(int blocks) {
    for (int b = 0; b < blocks; ++b) {
      buffer.clear();
      p.processBlock(buffer, midi);
      head.samples += kBlock;
      if (b % 4 == 3) guitest::pump(10);
    }
  }
};

// Pixels of the playhead's colours in a picture of the header's playhead.
int playheadPixels(HeaderComponent& header) {
  auto& bar = *header.playhead;
  const auto image = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
  int lit = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x) {
      const auto c = image.getPixelAt(x, y);
      if (c == juce::Colour(0xFF00FF9B) || c == colRed) ++lit;
    }
  return lit;
}

}  // namespace

// ---------------------------------------------------------------------------
// The playhead

TEST(ShownIsPlayed, AnEditorOpenedWhileLanesPlayShowsThePlayheadEveryTime) {
  auto processor = std::make_unique<PluginProcessor>();
  processor->getValueTreeState().getParameter(pid::GlobalAutomActive)->setValueNotifyingHost(1.0f);
  OpenEditor e(std::move(processor));
  Render render(*e.processor);
  for (int lifetime = 0; lifetime < 2; ++lifetime) {
    SCOPED_TRACE(lifetime);
    e.settle();
    auto& header = *e->header;
    EXPECT_TRUE(header.automationComponent->playButton->getToggleState());
    EXPECT_TRUE(header.playbackActive);
    render.play(40);
    e.settle(60);
    EXPECT_TRUE(header.playhead->isPlaying);
    EXPECT_GT(header.playhead->progress, 0.0f);
    EXPECT_GT(playheadPixels(header), 0) << "the playhead shows without touching play";

    // Play off and on again through the button.
    header.automationComponent->playButton->triggerClick();
    e.settle(60);
    render.play(8);
    e.settle(60);
    EXPECT_FALSE(header.playbackActive);
    EXPECT_EQ(playheadPixels(header), 0);
    header.automationComponent->playButton->triggerClick();
    e.settle(60);
    render.play(8);
    e.settle(60);
    EXPECT_GT(playheadPixels(header), 0);
    e.close();
    e.open();
  }
}
