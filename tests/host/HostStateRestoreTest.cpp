// What a host reads back from a state it saved and gave back: the built VST3
// through JUCE's VST3 hosting, as validators check it. Random normalised
// values go to every parameter, also between the steps of the on/off, choice
// and whole-number ones, as a validator's fuzzing sends them; the state is
// saved; other random values follow; the state is restored. Every parameter
// the state holds must then read, through the host, the value the saved
// state holds for it: what a fresh instance given the same state reads.
// Validators compare within 0.1; restored values must match far closer.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "HostSupport.h"

using namespace quorvexhost;

namespace {

// The fixed parameters; the automation twins after them are not part of the
// state.
constexpr int kFixedParameters = 147;
constexpr float kTolerance = 1.0e-4f;
constexpr int kRounds = 4;

// A host's UI thread between two calls.
void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(100); }

void setRandomValues(juce::AudioPluginInstance& p, std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (auto* parameter : ourParameters(p)) parameter->setValue(unit(rng));
  settle();
}

void restore(juce::AudioPluginInstance& p, const juce::MemoryBlock& state) {
  p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  settle();
}

// Saves, scrambles and restores; returns every parameter that reads back
// other than the saved state holds it.
std::vector<std::string> restoreRounds(juce::AudioPluginInstance& p, unsigned seed) {
  std::vector<std::string> failures;
  std::mt19937 rng(seed);
  for (int round = 0; round < kRounds; ++round) {
    setRandomValues(p, rng);
    juce::MemoryBlock state;
    p.getStateInformation(state);

    auto fresh = loadPlugin();
    if (fresh == nullptr) return {"no fresh instance"};
    restore(*fresh, state);

    // Restored twice over other values: the second time the state finds
    // many parameters already on the steps it stores.
    for (int again = 0; again < 2; ++again) {
      setRandomValues(p, rng);
      restore(p, state);
      const auto mine = ourParameters(p), reference = ourParameters(*fresh);
      for (int i = 0; i < kFixedParameters; ++i) {
        const float now = mine[i]->getValue(), saved = reference[i]->getValue();
        if (std::abs(now - saved) > kTolerance)
          failures.push_back("round " + std::to_string(round) + "." + std::to_string(again) + ": " +
                             mine[i]->getName(64).toStdString() + " reads " + std::to_string(now) +
                             ", the state holds " + std::to_string(saved));
      }
    }
  }
  return failures;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) all += line + "\n";
  return all;
}

}  // namespace

TEST(HostStateRestore, EveryParameterReadsWhatTheSavedStateHolds) {
  auto p = loadPlugin();
  ASSERT_TRUE(p);
  const auto failures = restoreRounds(*p, 2024);
  EXPECT_TRUE(failures.empty()) << failures.size() << " values not restored:\n" << joined(failures);
}

// The same with the plug-in's editor open in a host window (under Xvfb, in
// the ctest entry host_editor_window): its controls follow the restored
// values and must not move them.
TEST(HostEditor, StateRestoreWithTheEditorOpen) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  auto p = loadPlugin();
  ASSERT_TRUE(p);
  std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditorIfNeeded());
  ASSERT_NE(editor, nullptr);
  editor->addToDesktop(0);
  editor->setVisible(true);
  settle();
  const auto failures = restoreRounds(*p, 4711);
  EXPECT_TRUE(failures.empty()) << failures.size() << " values not restored:\n" << joined(failures);
  editor.reset();
  settle();
}
