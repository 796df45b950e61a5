// Entry of the editor tests: a JUCE GUI initialiser, user folders in a
// temporary folder, and every JUCE assertion counted as a failure of the test
// that raised it.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>

#include "GuiTestSupport.h"
#include "editor/ShownTimer.h"

namespace {

// JUCE writes its assertions (built with JUCE_LOG_ASSERTIONS) to the logger.
class AssertionLogger : public juce::Logger {
 public:
  void logMessage(const juce::String& message) override {
    std::fprintf(stderr, "%s\n", message.toRawUTF8());
    if (message.contains("JUCE Assertion failure")) ++guitest::assertionCount();
  }
};

class AssertionCheck : public testing::EmptyTestEventListener {
  int before = 0;
  void OnTestStart(const testing::TestInfo&) override { before = guitest::assertionCount(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (guitest::assertionCount() != before)
      std::fprintf(stderr, "%s.%s raised a JUCE assertion\n", info.test_suite_name(), info.name());
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);

  // Settings, favourites and presets go to a folder of this run only.
  const auto home = juce::File::createTempFile("quorvex-gui-home");
  home.createDirectory();
  setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
  setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
  setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);

  juce::ScopedJuceInitialiser_GUI gui;
  // No window can show here: a visible editor stands for one that does.
  ShownTimer::setOffscreenTopLevelShows(true);
  AssertionLogger logger;
  juce::Logger::setCurrentLogger(&logger);
  testing::UnitTest::GetInstance()->listeners().Append(new AssertionCheck);

  const int result = RUN_ALL_TESTS();
  juce::Logger::setCurrentLogger(nullptr);
  home.deleteRecursively();
  return result != 0 || guitest::assertionCount() != 0 ? 1 : 0;
}
