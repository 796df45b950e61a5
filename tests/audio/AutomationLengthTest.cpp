// The loop length may change on any thread, the audio thread included, and
// must never wait for the lanes' lock: a waiting audio thread is a dropout,
// and one that already holds the lock would wait for ever.

#include <gtest/gtest.h>

#include "AudioTestRig.h"

namespace {

void setPlain(PluginProcessor& p, const juce::String& id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  ASSERT_NE(parameter, nullptr) << id;
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// A stored document whose lanes include one on the loop length itself.
TEST(AutomationLength, LaneOnTheLoopLengthDoesNotStallTheRender) {
  audiotest::ProcessorRig rig(48000.0, 256);
  auto& p = *rig.processor;
  auto doc = p.createStateDocument();
  ASSERT_NE(doc, nullptr);
  doc->setAttribute("Automation___Global_Automation_Len", "2.000, 2.000, 2.000");
  ASSERT_TRUE(p.applyStateDocument(*doc));
  setPlain(p, "Global Automation Len", 2.0f);  // "4"
  setPlain(p, "Global Autom Active", 1.0f);

  // The render pushes the lane through the dispatch while it holds the lanes.
  rig.render(256);
  rig.render(256);
  EXPECT_EQ(p.automationManager.lengthInBars, 4);
}

TEST(AutomationLength, ChangeWhileTheLanesAreBusyWaitsForTheNextBlock) {
  audiotest::ProcessorRig rig(48000.0, 256);
  auto& p = *rig.processor;
  setPlain(p, "Global Automation Len", 0.0f);  // "1"
  ASSERT_EQ(p.automationManager.lengthInBars, 1);
  {
    // Another thread (the message thread writing lanes, or the render in
    // its automation stage) holds the lanes.
    const juce::SpinLock::ScopedLockType busy(p.automationManager.laneLock);
    setPlain(p, "Global Automation Len", 1.0f);  // "2"
    EXPECT_EQ(p.automationManager.lengthInBars, 1);
  }
  rig.render(64);
  EXPECT_EQ(p.automationManager.lengthInBars, 2);

  // Without contention it applies at once, as before.
  setPlain(p, "Global Automation Len", 2.0f);
  EXPECT_EQ(p.automationManager.lengthInBars, 4);
}

}  // namespace
