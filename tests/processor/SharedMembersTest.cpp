// What hosts' threads and the editor share in the processor is reached only
// through accessors that take its lock: a plain read of such a member from
// the editor would not compile.

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "processor/PluginProcessor.h"

namespace {

// Each pair is true only when naming the member from outside the class compiles; a private or
// absent member falls back to the false primary template.
template <class T, class = void>
struct PresetNameIsOpen : std::false_type {};
template <class T>
struct PresetNameIsOpen<T, std::void_t<decltype(std::declval<T&>().currentPresetName)>> : std::true_type {};

template <class T, class = void>
struct ProgramNamesAreOpen : std::false_type {};
template <class T>
struct ProgramNamesAreOpen<T, std::void_t<decltype(std::declval<T&>().userPresetNames)>> : std::true_type {};

template <class T, class = void>
struct RestoreSnapshotIsOpen : std::false_type {};
template <class T>
struct RestoreSnapshotIsOpen<T, std::void_t<decltype(std::declval<T&>().restoreMpeSnapshot)>> : std::true_type {};

}  // namespace

TEST(SharedMembers, OnlyTheLockedAccessorsReachThem) {
  EXPECT_FALSE(PresetNameIsOpen<PluginProcessor>::value) << "the current preset name";
  EXPECT_FALSE(ProgramNamesAreOpen<PluginProcessor>::value) << "the host's program names";
  EXPECT_FALSE(RestoreSnapshotIsOpen<PluginProcessor>::value) << "the MPE values put aside by a restore";
}

// setCurrentPreset keeps the file only when it has no folder part and its name minus the last
// extension equals the preset name. "A.B.qvex" fits "A.B", while "Other.qvex", "../Pad.xml" and an
// empty file leave the kept file empty.
TEST(SharedMembers, TheFileStaysOnlyWithItsName) {
  PluginProcessor p;
  struct Case {
    const char* name;
    const char* file;
    const char* keptFile;
  };
  const Case cases[] = {
      {"Pad", "Pad.xml", "Pad.xml"},   {"Pad", "Pad.qvex", "Pad.qvex"}, {"Pad", "Other.qvex", ""},
      {"Pad", "../Pad.xml", ""},       {"Bass", "Bass.demo", "Bass.demo"}, {"A.B", "A.B.qvex", "A.B.qvex"},
      {"Pad", "", ""},
  };
  for (const auto& c : cases) {
    p.setCurrentPreset(c.name, c.file);
    EXPECT_EQ(p.getCurrentPresetName(), c.name) << c.file;
    EXPECT_EQ(p.getCurrentPresetFile(), c.keptFile) << c.file;
  }
  p.setCurrentPreset("Pad", "Pad.xml");
  // Renaming checks the kept file against the new name, so the same name keeps it and another name
  // clears it.
  p.setCurrentPresetName("Pad");
  EXPECT_EQ(p.getCurrentPresetFile(), "Pad.xml") << "the same name keeps its file";
  p.setCurrentPresetName("Random");
  EXPECT_EQ(p.getCurrentPresetFile(), "") << "another name drops it";
}
