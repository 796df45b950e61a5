/*
 * Checks how the processor shows user presets to the host as programs. With no preset names it
 * reports one program named kDash. Otherwise it reports one program per name, with the preset
 * extension removed. Indices outside the list read back as kDash. A program change that finds
 * nothing to load leaves the current program at 0.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"

namespace {
const juce::String kDash = juce::String::fromUTF8("\xe2\x80\x94");
}

TEST(HostPrograms, FreshInstanceShowsOneDashProgram) {
  PluginProcessor p;
  EXPECT_EQ(p.getNumPrograms(), 1);
  EXPECT_EQ(p.getProgramName(0), kDash);
  EXPECT_EQ(p.getCurrentProgram(), 0);
  p.setCurrentProgram(0);
  EXPECT_EQ(p.getCurrentProgram(), 0);
  EXPECT_EQ(p.activeEditor.load(), nullptr);
  EXPECT_EQ(p.getCurrentPresetName(), "_Init");
}

TEST(HostPrograms, NamesLoseOnlyTheirPresetExtension) {
  PluginProcessor p;
  // Only a lower-case .qvex or .xml ending is stripped, and only the last one: Old.QVEX keeps its
  // ending and x.qvex.xml becomes x.qvex.
  p.setUserPresetNames({"Bass.qvex", "Lead.xml", "Pad", "Old.QVEX", "x.qvex.xml"});
  EXPECT_EQ(p.getNumPrograms(), 5);
  const char* expected[] = {"Bass", "Lead", "Pad", "Old.QVEX", "x.qvex"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.getProgramName(i), expected[i]) << i;
  EXPECT_EQ(p.getProgramName(5), kDash);
  EXPECT_EQ(p.getProgramName(-1), kDash);
}

TEST(HostPrograms, EmptyListStillShowsOneProgram) {
  PluginProcessor p;
  p.setUserPresetNames({});
  EXPECT_EQ(p.getNumPrograms(), 1);
  EXPECT_EQ(p.getProgramName(0), kDash);
  p.setCurrentProgram(3);  // count 0: nothing to load, nothing posted
  EXPECT_EQ(p.getCurrentProgram(), 0);
}

TEST(HostPrograms, ProgramChangeToPresetsWithoutFilesLoadsNothing) {
  PluginProcessor p;
  p.setUserPresetNames({"A.qvex", "B.qvex", "C.qvex"});
  // Index 50 is past the three names and no such files exist, so nothing loads.
  p.setCurrentProgram(50);
  EXPECT_EQ(p.getCurrentProgram(), 0);
}
