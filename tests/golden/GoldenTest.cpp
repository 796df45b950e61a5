// Pins the sound: every case of the golden table must render exactly the
// recorded samples. A change that moves a hash on purpose regenerates the
// fingerprints with tools/regen_goldens.sh and says why in its commit.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <set>

#include "GoldenRender.h"
#include "PlayingEngines.h"
#include "dsplib/Lanes.h"

namespace {

const std::map<std::string, golden::Fingerprint>& recorded() {
  static const auto file = golden::readFile(golden::defaultFilePath());
  return file;
}

class Golden : public ::testing::TestWithParam<golden::Case> {};

TEST_P(Golden, RendersTheRecordedSamples) {
  const auto& c = GetParam();
  const auto found = recorded().find(c.name);
  ASSERT_NE(found, recorded().end()) << "no fingerprint recorded for " << c.name
                                     << ": run tools/regen_goldens.sh";
  const auto got = golden::fingerprint(golden::render(c), c.sampleRate);
  EXPECT_EQ(got.hash, found->second.hash) << c.name << " sounds different\n  expected "
                                          << golden::describe(found->second) << "\n  got      "
                                          << golden::describe(got);
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(golden::cases()),
                         [](const auto& test) { return test.param.name; });

TEST(GoldenTable, EveryPlayingEngineHasARowAndEveryRecordedCaseARow) {
  std::set<int> engines;
  for (const auto& row : golden::rows()) engines.insert(row.userEngine);
  for (int e : quorvextest::kPlayingUserEngines) EXPECT_TRUE(engines.count(e)) << "engine " << e << " has no row";

  std::set<std::string> names;
  for (const auto& c : golden::cases()) EXPECT_TRUE(names.insert(c.name).second) << "two cases named " << c.name;
  for (const auto& [name, fingerprint] : recorded())
    EXPECT_TRUE(names.count(name)) << name << " is recorded but no longer in the table";
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  juce::ScopedJuceInitialiser_GUI juce;
  // scripts/test.sh checks that each build renders on the paths it stands for.
  std::printf("kernels: %s\n", dsplib::KernelPaths());
  return RUN_ALL_TESTS();
}
