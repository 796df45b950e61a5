#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>

#include "HostSupport.h"
#include "PlayingEngines.h"

using namespace quorvexhost;

TEST(Host, Identity) {
  const auto d = describe();
  EXPECT_EQ(d.name, "Quorvex");
  EXPECT_EQ(d.manufacturerName, "Tevra");
  EXPECT_TRUE(d.isInstrument);
  EXPECT_EQ(d.pluginFormatName, "VST3");
  EXPECT_EQ(d.numInputChannels, 0);
  EXPECT_EQ(d.numOutputChannels, 2);
  // The one version of CMakeLists.txt, which the settings page shows too.
  EXPECT_EQ(d.version, QUORVEX_VERSION);

  auto p = loadPlugin();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->getName(), "Quorvex");
  EXPECT_TRUE(p->acceptsMidi());
  EXPECT_FALSE(p->producesMidi());
  EXPECT_NEAR(p->getTailLengthSeconds(), 7.0, 1e-9);

  struct Case { juce::AudioChannelSet set; bool accepted; };
  const Case cases[] = {
      {juce::AudioChannelSet::stereo(), true},
      {juce::AudioChannelSet::mono(), true},
      {juce::AudioChannelSet::create5point1(), false},
      {juce::AudioChannelSet::quadraphonic(), false},
  };
  for (const auto& c : cases) {
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add(c.set);
    EXPECT_EQ(p->checkBusesLayoutSupported(layout), c.accepted) << c.set.getDescription();
  }
}

TEST(Host, ParametersByIdInOrder) {
  const auto expected = expectedParameterIds();
  ASSERT_EQ(expected.size(), kOurParameterCount);
  auto p = loadPlugin();
  ASSERT_TRUE(p);
  const auto all = p->getParameters();
  ASSERT_GT(all.size(), kOurParameterCount);
  for (int i = 0; i < kOurParameterCount; ++i) {
    auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(all[i]);
    ASSERT_NE(hosted, nullptr);
    EXPECT_EQ(hosted->getParameterID(), vst3IdFor(expected[i])) << i << " " << expected[i];
  }
  // Twins are not automatable; the first fixed parameter is.
  EXPECT_TRUE(all[0]->isAutomatable());
  EXPECT_FALSE(all[kOurParameterCount - 1]->isAutomatable());
}

TEST(Host, ParameterTextRoundTrips) {
  auto p = loadPlugin();
  ASSERT_TRUE(p);
  for (auto* param : ourParameters(*p)) {
    for (float v : {0.0f, 0.1f, 0.25f, 0.5f, 0.77f, 1.0f}) {
      const auto text = param->getText(v, 64);
      const float back = param->getValueForText(text);
      EXPECT_TRUE(std::isfinite(back)) << param->getName(64);
      EXPECT_EQ(param->getText(back, 64), text)
          << param->getName(64) << " at " << v << " text '" << text << "'";
    }
  }
}

TEST(Host, ParameterChangesWhileAudioRuns) {
  auto p = loadPlugin(48000.0, 256);
  ASSERT_TRUE(p);
  p->prepareToPlay(48000.0, 256);
  std::atomic<bool> stop{false};
  RenderCheck check;
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    int n = 0;
    while (!stop.load()) {
      midi.clear();
      if (n % 40 == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (n / 40) % 24, 0.8f), 3);
      if (n % 40 == 30) midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
      buffer.clear();
      p->processBlock(buffer, midi);
      check.scan(buffer);
      ++n;
    }
  });
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto params = ourParameters(*p);
  for (int i = 0; i < 4000; ++i) {
    auto* param = params[static_cast<int>(rng() % static_cast<unsigned>(params.size()))];
    param->setValueNotifyingHost(unit(rng));
    if (i % 200 == 0) juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
  }
  stop = true;
  audio.join();
  p->releaseResources();
  EXPECT_TRUE(check.finite);
}

TEST(Host, ProgramsOfAFreshInstance) {
  auto p = loadPlugin();
  ASSERT_TRUE(p);
  // The wrapper publishes a program list only for two or more programs.
  EXPECT_LE(p->getNumPrograms(), 1);
  if (p->getNumPrograms() == 1) {
    EXPECT_EQ(p->getProgramName(0), juce::String::fromUTF8("\xe2\x80\x94"));
  }
}

TEST(Host, StateRoundTripIsByteIdentical) {
  auto a = loadPlugin();
  ASSERT_TRUE(a);
  // A state that differs from the defaults.
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (auto* param : ourParameters(*a)) param->setValueNotifyingHost(unit(rng));
  juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

  juce::MemoryBlock first, second, third;
  a->getStateInformation(first);
  ASSERT_GT(first.getSize(), 0u);
  a->setStateInformation(first.getData(), static_cast<int>(first.getSize()));
  a->getStateInformation(second);
  EXPECT_EQ(first, second);

  auto b = loadPlugin();
  ASSERT_TRUE(b);
  b->setStateInformation(first.getData(), static_cast<int>(first.getSize()));
  b->getStateInformation(third);
  EXPECT_EQ(first, third);
}

// The host opens the plug-in's own editor and closes it again. A hosted
// editor needs a display: the ctest entry host_editor_window runs this under
// Xvfb; elsewhere it is skipped.
TEST(HostEditor, OpensThePluginsEditorAndClosesIt) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  auto p = loadPlugin();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->hasEditor());
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    // Ours, not a generic one: any size between the limits, at the design aspect.
    const int w = editor->getWidth(), h = editor->getHeight();
    EXPECT_GE(w, 765);
    EXPECT_LE(w, 2252);
    ASSERT_GT(h, 0);
    EXPECT_NEAR(static_cast<double>(w) / h, 1126.0 / 790.0, 0.01);
    // Closed while on the desktop, as hosts close it: the plug-in's view is
    // detached before its parent window goes.
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
  }
}

class HostAudio : public ::testing::TestWithParam<double> {};

TEST_P(HostAudio, PlayingEnginesSoundFiniteAndSilentAfterTail) {
  const double rate = GetParam();
  auto p = loadPlugin(rate, 512);
  ASSERT_TRUE(p);
  auto* engine = findParameter(*p, "Osc Engine");
  ASSERT_NE(engine, nullptr);
  auto* timbre = findParameter(*p, "Osc Timbre");
  ASSERT_NE(timbre, nullptr);
  // Particle noise at the default timbre fires about a dozen particles a
  // second per voice after its note-start burst (fewer at higher rates): too
  // sparse to be sure of one in the window, so it plays denser dust here.
  constexpr int kParticleNoise = 10;

  const int blockSizes[] = {1, 16, 64, 512, 4096, 0 /* changing sequence */};
  std::mt19937 rng(7);
  for (int blockSize : blockSizes) {
    const int maxBlock = blockSize == 0 ? 1024 : blockSize;
    p->prepareToPlay(rate, maxBlock);
    juce::AudioBuffer<float> buffer(2, maxBlock);
    juce::MidiBuffer midi;
    RenderCheck check;
    auto nextSize = [&] {
      return blockSize == 0 ? 1 + static_cast<int>(rng() % static_cast<unsigned>(maxBlock)) : blockSize;
    };
    auto render = [&](int samples, RenderCheck& into, auto&& addEvents) {
      int done = 0;
      while (done < samples) {
        const int n = juce::jmin(nextSize(), samples - done);
        midi.clear();
        addEvents(done, n);
        buffer.setSize(2, n, false, false, true);
        buffer.clear();
        p->processBlock(buffer, midi);
        into.scan(buffer);
        check.scan(buffer);
        done += n;
      }
      return done;
    };

    // Every engine in turn: a chord with pitch bend, then release. Each
    // engine that plays must be heard in the second half of its chord, when
    // the one before it has faded out.
    const int perEngine = static_cast<int>(rate * 0.05);
    for (int e = 0; e < 24; ++e) {
      engine->setValueNotifyingHost(static_cast<float>(e) / 23.0f);
      timbre->setValueNotifyingHost(e == kParticleNoise ? 0.9f : timbre->getDefaultValue());
      RenderCheck onset, chord, release;
      render(perEngine / 2, onset, [&](int done, int) {
        if (done == 0) {
          for (int note : {48, 55, 60, 64}) midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.9f), 0);
          midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192 + 3000), 0);
        }
      });
      render(perEngine - perEngine / 2, chord, [](int, int) {});
      render(perEngine / 4, release, [&](int done, int) {
        if (done == 0) {
          for (int note : {48, 55, 60, 64}) midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
          midi.addEvent(juce::MidiMessage::pitchWheel(1, 8192), 0);
        }
      });
      if (quorvextest::isPlayingUserEngine(e)) {
        EXPECT_GT(chord.peak, 1e-3f) << "engine " << e << " silent at rate " << rate << " block " << blockSize;
      }
    }
    EXPECT_TRUE(check.finite) << "rate " << rate << " block " << blockSize;
    EXPECT_TRUE(check.denormalFree) << "rate " << rate << " block " << blockSize;

    // After the 7 s tail (and the longest release) everything is quiet.
    RenderCheck waiting;
    render(static_cast<int>(rate * 8.0), waiting, [](int, int) {});
    RenderCheck tail;
    midi.clear();
    buffer.setSize(2, juce::jmin(512, maxBlock), false, false, true);
    buffer.clear();
    p->processBlock(buffer, midi);
    tail.scan(buffer);
    EXPECT_LT(tail.peak, 1e-4f) << "rate " << rate << " block " << blockSize;
    // A host may prepare again without releasing first.
  }
  p->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Rates, HostAudio,
                         ::testing::Values(44100.0, 48000.0, 88200.0, 96000.0, 192000.0),
                         [](const auto& test) { return std::to_string(static_cast<int>(test.param)); });
