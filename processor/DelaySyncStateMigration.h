#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Documents written before the synced delay divisions were ordered by length hold
// "Delay SyncedTime" indices in which the pairs 1/2, 4/5, 7/8 and 10/11 stood the
// other way round. The restore runs this once on a document that lacks the
// "rezoro4DelaySyncOrderV1" marker; running it twice swaps the pairs back.
class DelaySyncStateMigration {
 public:
  // Its own inverse: legacy 1 is current 2 and legacy 2 is current 1.
  static constexpr std::array<int, 12> kOldIndexToNew{0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10};
  static const juce::String kAutomationAttrDelaySync;

  // Rewrites the element and everything below it in place.
  static void migrateLegacyIndicesInStateXml(juce::XmlElement& element);

  // Current index for a legacy value given in plain index units (rounded, clamped).
  static int migrateIndex(double legacyValue);

  DelaySyncStateMigration() = delete;
};
