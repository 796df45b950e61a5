// What an outside validator does to the plug-in, round after round in one
// process: each of its checks loads a fresh instance on the host's UI thread,
// uses it (the editor opened, audio rendered with and without a release,
// parameters changed inside the render, the state saved and restored) and
// unloads it; the next check loads another at once. The check that follows
// here walks every automatable parameter from the validator's own thread,
// neither the UI thread nor an audio thread, five random values each: set,
// read back, shown as text, the text parsed, while the UI thread goes on.
// Nothing may abort, hang or reach freed memory. Needs a display for the
// editor: the ctest entry host_validator_rounds runs it under Xvfb,
// pinned to one core; scripts/test.sh and scripts/tsan.sh run it again under
// AddressSanitizer and ThreadSanitizer for a fixed time.
//
//   QUORVEX_VALIDATOR_ROUNDS   rounds to run (default 30)
//   QUORVEX_VALIDATOR_SECONDS  stop after this many seconds, whatever is left

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include <pthread.h>

#include "HostRounds.h"
#include "PlayingTransport.h"

using namespace quorvexhost;

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kDefaultRounds = 30;
// A round that takes longer than this has hung (a validator gives up after 30 s).
constexpr int kRoundLimitSeconds = 60;

int envInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? std::atoi(value) : fallback;
}

// Runs `work` on a thread of the validator's own while the UI thread goes
// on: the hosting takes the UI thread's lock for some calls.
template <typename Work>
void onValidatorThread(Work&& work) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    pthread_setname_np(pthread_self(), "validator");
    work();
    finished = true;
  });
  while (!finished.load()) pumpFor(1);
  worker.join();
}

// Renders `blocks` blocks with a chord; `beforeBlock(n)` runs on the audio
// thread before each.
template <typename BeforeBlock>
void render(juce::AudioPluginInstance& p, int blocks, BeforeBlock&& beforeBlock) {
  quorvextest::PlayingTransport transport{kRate};
  p.setPlayHead(&transport);
  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  for (int n = 0; n < blocks; ++n) {
    midi.clear();
    if (n % 8 == 0)
      for (int note : {48, 55, 64}) midi.addEvent(juce::MidiMessage::noteOn(1, note + n % 5, 0.8f), n % 7);
    if (n % 8 == 6)
      for (int note : {48, 55, 64}) midi.addEvent(juce::MidiMessage::noteOff(1, note + (n - 6) % 5), 0);
    beforeBlock(n);
    buffer.clear();
    p.processBlock(buffer, midi);
    transport.samples += kBlock;
  }
  p.setPlayHead(nullptr);
}

juce::Array<juce::AudioProcessorParameter*> automatableParameters(juce::AudioPluginInstance& p) {
  juce::Array<juce::AudioProcessorParameter*> result;
  auto* bypass = p.getBypassParameter();
  for (auto* parameter : p.getParameters())
    if (parameter->isAutomatable() && parameter != bypass) result.add(parameter);
  return result;
}

// The checks a validator runs before its parameter fuzzing, each on an
// instance of its own.
enum class Check { Editor, EditorWhileProcessing, Processing, NonReleasingProcessing, State, Automation, Count };

const char* nameOf(Check check) {
  switch (check) {
    case Check::Editor:
      return "Editor";
    case Check::EditorWhileProcessing:
      return "Open editor whilst processing";
    case Check::Processing:
      return "Audio processing";
    case Check::NonReleasingProcessing:
      return "Non-releasing audio processing";
    case Check::State:
      return "Plugin state";
    case Check::Automation:
      return "Automation";
    case Check::Count:
      break;
  }
  return "";
}

void runCheck(Check check, juce::AudioPluginInstance& p, std::minstd_rand& random) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const auto parameters = automatableParameters(p);
  const auto randomParameter = [&] {
    return parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
  };
  switch (check) {
    case Check::Editor:
    case Check::EditorWhileProcessing: {
      std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
      ASSERT_NE(editor, nullptr);
      editor->addToDesktop(0);
      editor->setVisible(true);
      if (check == Check::Editor) {
        pumpFor(20);
      } else {
        p.prepareToPlay(kRate, kBlock);
        onValidatorThread([&] { render(p, 24, [](int) {}); });
        p.releaseResources();
      }
      editor.reset();
      break;
    }
    case Check::Processing:
    case Check::NonReleasingProcessing:
      p.prepareToPlay(kRate, kBlock);
      onValidatorThread([&] { render(p, 32, [](int) {}); });
      if (check == Check::Processing) p.releaseResources();
      break;
    case Check::State:
      onValidatorThread([&] {
        for (auto* parameter : parameters) parameter->setValue(unit(random));
        juce::MemoryBlock state;
        p.getStateInformation(state);
        for (int i = 0; i < 16; ++i) randomParameter()->setValue(unit(random));
        p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
      });
      break;
    case Check::Automation:
      // Values set on the audio thread reach the plug-in inside its render.
      p.prepareToPlay(kRate, kBlock);
      onValidatorThread([&] {
        render(p, 32, [&](int) {
          for (int c = 0; c < 4; ++c) randomParameter()->setValue(unit(random));
        });
      });
      p.releaseResources();
      break;
    case Check::Count:
      break;
  }
}

// Runs `call` on the UI thread and waits for its result without JUCE's
// message-manager lock. The posted call holds the promise, so nothing it
// touches goes with the waiting thread's stack.
template <typename Call>
auto onUiThread(Call&& call) {
  auto result = std::make_shared<std::promise<decltype(call())>>();
  auto future = result->get_future();
  juce::MessageManager::callAsync([result, &call] { result->set_value(call()); });
  return future.get();
}

// The validator's parameter fuzzing, on its own thread. The texts are asked
// for there too, as the validator does: JUCE's hosting then takes the
// message manager's lock for each. With `textsOnUiThread` they are asked for
// on the UI thread instead, which takes no such lock.
void fuzzParameters(juce::AudioPluginInstance& p, std::minstd_rand& random, bool textsOnUiThread) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (auto* parameter : automatableParameters(p)) {
    (void)parameter->getName(1024);
    for (int i = 0; i < 5; ++i) {
      const float value = unit(random);
      parameter->setValue(value);
      (void)parameter->getValue();
      if (textsOnUiThread) {
        const auto text = onUiThread([&] {
          (void)parameter->getCurrentValueAsText();
          return parameter->getText(value, 1024);
        });
        (void)onUiThread([&] { return parameter->getValueForText(text); });
        continue;
      }
      (void)parameter->getCurrentValueAsText();
      const auto text = parameter->getText(value, 1024);
      (void)parameter->getValueForText(text);
    }
  }
}

}  // namespace

TEST(HostValidatorRounds, FuzzParametersOnAFreshInstanceRightAfterEachCheck) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  RoundWatchdog watchdog("HostValidatorRounds", kRoundLimitSeconds);
  const auto description = describe();
  ASSERT_TRUE(description.name.isNotEmpty()) << "no plug-in in " << QUORVEX_VST3_BUNDLE;
  const int rounds = envInt("QUORVEX_VALIDATOR_ROUNDS", kDefaultRounds);
  const int seconds = envInt("QUORVEX_VALIDATOR_SECONDS", 0);
  const bool textsOnUiThread = envInt("QUORVEX_VALIDATOR_TEXTS_ON_UI_THREAD", 0) != 0;
  const auto started = std::chrono::steady_clock::now();
  int ran = 0;
  for (int round = 0; round < rounds; ++round) {
    if (seconds > 0 && std::chrono::steady_clock::now() - started > std::chrono::seconds(seconds)) break;
    SCOPED_TRACE(round);
    const auto check = static_cast<Check>(round % static_cast<int>(Check::Count));
    std::minstd_rand random(0x1248u + static_cast<unsigned>(round));
    {
      watchdog.at(round, nameOf(check));
      auto plugin = loadDescribed(description, kRate, kBlock);
      ASSERT_NE(plugin, nullptr);
      runCheck(check, *plugin, random);
    }
    watchdog.at(round, "Fuzz parameters");
    auto plugin = loadDescribed(description, kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    onValidatorThread([&] { fuzzParameters(*plugin, random, textsOnUiThread); });
    plugin.reset();
    ++ran;
  }
  std::printf("HostValidatorRounds: %d rounds\n", ran);
}
