/*
 * Checks the processor's identity as the host sees it: its name, MIDI in but not out, a 7-second
 * tail, no inputs and two outputs, and a layout that accepts a mono output but not 5.1.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

TEST(Identity, InstrumentWithMidiInAndStereoOrMonoOut) {
  PluginProcessor p;
  EXPECT_EQ(p.getName(), "Quorvex");
  EXPECT_TRUE(p.acceptsMidi());
  EXPECT_FALSE(p.producesMidi());
  EXPECT_EQ(p.getTailLengthSeconds(), 7.0);
  EXPECT_EQ(p.getTotalNumInputChannels(), 0);
  EXPECT_EQ(p.getTotalNumOutputChannels(), 2);

  juce::AudioProcessor::BusesLayout layout;
  layout.outputBuses.add(juce::AudioChannelSet::mono());
  EXPECT_TRUE(p.checkBusesLayoutSupported(layout));
  layout.outputBuses.getReference(0) = juce::AudioChannelSet::create5point1();
  EXPECT_FALSE(p.checkBusesLayoutSupported(layout));
}
