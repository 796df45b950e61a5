/*
 * Holds the automation lanes, the user-data blocks with their patch names, and a rewrite of old
 * delay-sync indices. AutomationManager keeps one lane per parameter index, 256 steps per bar over
 * one to four bars, and moves lanes into and out of a state document's root attributes as
 * comma-separated text; resetLanes clears them before a load fills them again. UserDataField keeps
 * a 4096-byte block as Base64 under a "USER_DATA" child of the state tree, and UserDataManager
 * reads 32 names per bank out of such a block under its lock. migrateLegacyIndicesInStateXml walks
 * a whole document and maps sync indices from an older order.
 */
#include "ProcessorStandIns.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Reads the comma-separated numbers of a lane without building a token list,
// so a huge attribute costs no memory beyond the lane itself.
template <typename Fn>
int forEachToken(const juce::String& text, Fn&& fn) {
  auto* p = text.toRawUTF8();
  int count = 0;
  while (true) {
    const char* start = p;
    while (*p != '\0' && *p != ',') ++p;
    // strtof stops at the comma by itself; an empty or non-numeric token gives 0, as do infinities
    // and NaN, so "1,,x,2" calls fn with 1, 0, 0, 2 and returns 4, and an empty text still yields
    // one 0.
    const float v = std::strtof(start, nullptr);
    fn(count, std::isfinite(v) ? v : 0.0f);
    ++count;
    if (*p == '\0') break;
    ++p;
  }
  return count;
}

}  // namespace

void AutomationManager::setRecordingLength(float bars) {
  const int old = lengthInBars;
  // Whole bars only, clamped to 1..4: 3.7 gives 3, 9 gives 4, 0, negatives and NaN give 1.
  int n = std::isfinite(bars) ? (int)bars : 1;
  n = n < 2 ? 1 : (n > 4 ? 4 : n);
  lengthInBars = n;
  // The play position wraps into the new length, so it never points past the last step.
  currentStep = currentStep % (uint32_t)(n * 256);
  // On growth the opening bars repeat into the new ones: going from 1 to 3 bars, step 256+i takes
  // step i, and steps past 511 read copies already made, so bar one appears three times; shrinking
  // keeps the values beyond the end.
  if (n > old)
    for (auto& lane : lanes)
      if (lane.hasData)
        for (int i = 0; i < (n - old) * 256; ++i) lane.values[(size_t)(old * 256 + i)] = lane.values[(size_t)i];
}

void AutomationManager::resetLanes() {
  editing = true;
  for (auto& lane : lanes) {
    lane.parameterID = {};
    lane.sourceValue = nullptr;
    lane.twinValue = nullptr;
    lane.hasData = false;
    lane.recordedSteps = 0;
    lane.values.fill(0.0f);
  }
  editing = false;
}

// All attributes of the root are removed before the lanes are written, so callers must add their
// own root attributes after this call.
void AutomationManager::storeAutomationsInPreset(juce::XmlElement* root) {
  saving = true;
  for (auto* child = root->getFirstChildElement(); child != nullptr;) {
    auto* next = child->getNextElement();
    if (child->getTagName().equalsIgnoreCase("PARAM") && child->getStringAttribute("id").startsWith("Aut-"))
      root->removeChildElement(child, true);
    child = next;
  }
  root->removeAllAttributes();
  for (auto& lane : lanes) {
    if (lane.parameterID.isEmpty()) continue;
    juce::String value;
    char buf[32];
    for (int i = 0; i < lengthInBars * 256; ++i) {
      // Each step is written with three decimals, ", " between steps, only lengthInBars*256 of
      // them; "Delay SyncedTime" is stored as "Automation___Delay_SyncedTime".
      std::snprintf(buf, sizeof buf, "%.3f", (double)lane.values[(size_t)i]);
      if (i > 0) value << ", ";
      value << buf;
    }
    root->setAttribute("Automation___" + lane.parameterID.replaceCharacter(' ', '_'), value);
  }
  saving = false;
}

void AutomationManager::loadAutomationsFromPreset(juce::XmlElement* root) {
  resetLanes();
  for (int a = 0; a < root->getNumAttributes(); ++a) {
    const auto name = root->getAttributeName(a);
    if (!name.startsWith("Automation___")) continue;
    // The inverse of the key built on save: text after the 13-character prefix, underscores turned
    // back into spaces.
    const auto id = name.substring(13).replaceCharacter('_', ' ');
    if (id.isEmpty()) continue;
    auto* param = apvts.getParameter(id);
    if (param == nullptr) continue;
    const int index = param->getParameterIndex();
    // A lane sits at its parameter's index, so only parameters with an index below kNumLanes can
    // carry one.
    if (index < 0 || index >= kNumLanes) continue;
    const auto text = root->getAttributeValue(a).trim();
    bool anyNonZero = false;
    forEachToken(text, [&](int, float v) { anyNonZero = anyNonZero || v != 0.0f; });
    // A lane of nothing but zeros is treated as absent and stays cleared.
    if (!anyNonZero) continue;
    auto& lane = lanes[(size_t)index];
    editing = true;
    lane.parameterID = id;
    lane.sourceValue = apvts.getRawParameterValue(id);
    lane.twinValue = apvts.getRawParameterValue("Aut-" + id);
    editing = false;
    lane.hasData = true;
    lane.justLoaded = true;
    forEachToken(text, [&](int t, float v) {
      // Steps beyond 1024 are dropped; a shorter text leaves the remaining steps at the zeros
      // resetLanes wrote.
      if (t < 1024) lane.values[(size_t)t] = v;
    });
  }
}

// The block goes both into the tree, so a saved state carries it, and into the local copy the
// voices read.
void UserDataField::setData(std::array<uint8_t, 4096> block) {
  auto userData = valueTreeState.state.getOrCreateChildWithName("USER_DATA", nullptr);
  auto child = userData.getOrCreateChildWithName(fieldName, nullptr);
  child.setProperty("text", juce::Base64::toBase64(block.data(), block.size()), nullptr);
  data = block;
  hasData = true;
}

void UserDataField::loadData() {
  hasData = false;
  auto userData = valueTreeState.state.getChildWithName("USER_DATA");
  if (!userData.isValid()) return;
  auto child = userData.getChildWithName(fieldName);
  if (!child.isValid() || !child.hasProperty("text")) return;
  juce::MemoryOutputStream out;
  juce::Base64::convertFromBase64(out, child.getProperty("text").toString());
  // Only a decode of exactly 4096 bytes is accepted; anything else leaves hasData false and the
  // old bytes in place.
  if (out.getDataSize() != data.size()) return;
  std::memcpy(data.data(), out.getData(), data.size());
  hasData = true;
}

void UserDataManager::setDX7PatchNames(int bank, const std::array<uint8_t, 4096>& bankData) {
  if (bank < 0 || bank > 2) return;
  const juce::ScopedLock sl(lock);
  for (int v = 0; v < 32; ++v) {
    juce::String name;
    for (int c = 0; c < 10; ++c) {
      // Each 128-byte voice record keeps its name in bytes 118..127: voice 2 reads bytes 374..383,
      // stopping at a zero byte, and the result is trimmed.
      const auto byte = bankData[(size_t)(128 * v + 118 + c)];
      if (byte == 0) break;
      name += juce::String::charToString((juce::juce_wchar)byte);
    }
    patchNames[(size_t)bank][(size_t)v] = name.trim();
  }
}

juce::String UserDataManager::getPatchName(int bank, int voice) const {
  const juce::ScopedLock sl(lock);
  // Out-of-range bank or voice gives an empty name, not an error.
  if (bank < 0 || bank > 2 || voice < 0 || voice >= 32) return {};
  return patchNames[(size_t)bank][(size_t)voice];
}

void DelaySyncStateMigration::migrateLegacyIndicesInStateXml(juce::XmlElement& e) {
  // Old index to new: pairs 1-2, 4-5, 7-8 and 10-11 swap, the rest stay; input is rounded and
  // clamped to 0..11 first.
  static constexpr int kOldIndexToNew[12] = {0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10};
  auto remap = [](double x) { return kOldIndexToNew[juce::jlimit(0, 11, (int)std::round(x))]; };
  if (e.getTagName().equalsIgnoreCase("PARAM") && e.getStringAttribute("id") == "Delay SyncedTime") {
    const float v = (float)e.getDoubleAttribute("value", 0.0);
    e.setAttribute("value", (double)remap(std::isfinite(v) ? v : 0.0f));
  }
  if (e.hasAttribute("Automation___Delay_SyncedTime")) {
    juce::String out;
    char buf[32];
    forEachToken(e.getStringAttribute("Automation___Delay_SyncedTime"), [&](int t, float x) {
      if (!std::isfinite(x)) x = 0.0f;
      // Lane values above 1.001 are taken as indices, the rest as 0..1 fractions of 11 steps:
      // 0.364 becomes 4.004, rounds to 4, maps to 5 and is written as 0.455.
      const bool isIndex = x > 1.001f;
      const int n = remap(isIndex ? x : x * 11.0);
      std::snprintf(buf, sizeof buf, "%.3f", isIndex ? (double)n : n / 11.0);
      if (t > 0) out << ", ";
      out << buf;
    });
    e.setAttribute("Automation___Delay_SyncedTime", out);
  }
  // Recurses into every child, so PARAM elements at any depth are migrated.
  for (auto* child : e.getChildIterator()) migrateLegacyIndicesInStateXml(*child);
}
