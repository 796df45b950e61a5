#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One JUCE initialiser for the whole run; without it timers and async
// updaters assert in debug builds.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  juce::ScopedJuceInitialiser_GUI juce;
  return RUN_ALL_TESTS();
}
