#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The test thread is the message thread, as a host's UI thread would be. The
// plug-in's settings and presets go to a folder of this run only.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto home = juce::File::createTempFile("quorvex-host-home");
  home.createDirectory();
  setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
  setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
  setenv("XDG_DATA_HOME", home.getChildFile(".local/share").getFullPathName().toRawUTF8(), 1);
  int result = 0;
  {
    juce::ScopedJuceInitialiser_GUI juce;
    result = RUN_ALL_TESTS();
  }
  home.deleteRecursively();
  return result;
}
