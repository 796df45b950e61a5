/*
 * Keeps the recorded automation lanes and moves them between the lanes and a preset document.
 * Message-thread edits (start, stop, delete, reset, load) take laneLock, change lane fields and
 * the history, then release it. The loop length can be set from any thread but is written into the
 * lanes only under the lock: at once if a try-lock succeeds, otherwise later by whoever next holds
 * it. Saving copies lane IDs and values under the lock and formats the text after releasing it.
 * Loading parses every attribute first and only then swaps the lanes in, in a single lock hold.
 */
#include "AutomationManager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// Upper bound on the loop length. Lengths are clamped to 1..kMaxLengthInBars both when set and
// when read back, so at most 4 * 256 = 1024 steps are ever copied or formatted.
constexpr int kMaxLengthInBars = 4;

// One lane decoded from a document. It is held outside laneLock until every attribute has been
// parsed, so the lock is taken once for the whole swap.
struct ParsedLane {
  // Lane slot, equal to the parameter's host index; only 0..kNumLanes-1 gets this far.
  int index = 0;
  juce::String parameterID;
  // Raw value pointers looked up before the lock is taken; JUCE returns null for an ID the tree
  // does not hold, such as the "Aut-" twin of an excluded parameter.
  std::atomic<float>* sourceValue = nullptr;
  std::atomic<float>* twinValue = nullptr;
  LaneSteps::Array values{};
};

// Reads up to kMaxSteps comma-separated numbers; tokens that are not finite numbers
// read as 0, tokens beyond the lane's capacity are ignored. Returns the token count read.
int parseSteps(const juce::String& text, LaneSteps::Array& out,
               bool& anyNonZero) {
  // Cleared first, so a caller also sees false for empty text.
  anyNonZero = false;
  const juce::String trimmed = text.trim();
  // Empty or all-whitespace text yields no steps and leaves out as it was.
  if (trimmed.isEmpty()) return 0;

  int count = 0;
  auto p = trimmed.getCharPointer();
  // Stops at the lane's capacity; any further tokens are not scanned.
  while (count < AutomationLane::kMaxSteps) {
    auto tokenEnd = p;
    while (!tokenEnd.isEmpty() && *tokenEnd != ',') ++tokenEnd;
    // "nan", "inf" and numbers beyond float range read as 0 like any other
    // non-number: played back they would push NaN or infinity into the sound.
    float v = juce::String(p, tokenEnd).getFloatValue();
    if (!std::isfinite(v)) v = 0.0f;
    // Tokens fill slots from index 0. An empty token, as in "0.5,,1", reads as 0, which gives 0.5,
    // 0, 1.
    out[static_cast<size_t>(count++)] = v;
    if (v != 0.0f) anyNonZero = true;
    // A trailing comma adds one empty token read as 0: "0.5," yields two steps.
    if (tokenEnd.isEmpty()) break;
    p = tokenEnd + 1;
  }
  return count;
}

}  // namespace

AutomationManager::AutomationManager(juce::AudioProcessorValueTreeState& parameters)
    : valueTreeState(parameters) {
  // Every lane starts out not recording.
  for (auto& flag : recordingParameter) flag.store(false);
  // Lane k reads and writes row k of laneSteps for the object's whole life; the binding is set
  // only here.
  for (size_t k = 0; k < lanes.size(); ++k) lanes[k].values.bind(laneSteps[k]);
}

// Samples in one 4-beat bar, split into 256 steps. At 44100 Hz and 120 bpm: 0.5 s per beat, 2 s
// per bar, 88200 samples per bar, 344.53125 samples per step, which is the header's default. The
// bar is computed in double; only the final scaling is done in float.
float AutomationManager::computeSamplesPerStep(float rate, float bpm) {
  const double samplesPerBar = static_cast<double>(rate) * ((60.0 / static_cast<double>(bpm)) * 4.0);
  return static_cast<float>(samplesPerBar) * (1.0f / 256.0f);
}

// Spaces become underscores so the ID can serve as an XML attribute name. Loading turns them back,
// which round-trips only because no ID contains '_' (checked in ParameterTable.h).
juce::String AutomationManager::attributeNameFor(const juce::String& parameterID) {
  return kAttributePrefix + parameterID.replaceCharacter(' ', '_');
}

// Fixed notation with three decimals, joined by ", ": {0.5, 1} gives "0.500, 1.000". A count of 0
// gives an empty string.
juce::String AutomationManager::formatSteps(const float* steps, int count) {
  // std::to_chars is locale-independent: a host that switches the C locale to a
  // decimal comma must not turn "0.500" into "0,500", which would split wrongly.
  std::string text;
  // Roughly one "0.500, " per value.
  text.reserve(static_cast<size_t>(count) * 8);
  // The largest float in fixed notation with three decimals is under 50 characters, so each
  // conversion fits.
  char buffer[64];
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer),
                                      static_cast<double>(steps[i]), std::chars_format::fixed, 3);
    text.append(buffer, result.ptr);
  }
  return juce::String(text);
}

void AutomationManager::setRecordingLength(float bars) {
  int newLength = 1;
  if (std::isfinite(bars))
    newLength = static_cast<int>(std::clamp(bars, 1.0f, static_cast<float>(kMaxLengthInBars)));

  // Published before the lock is tried, so if the try fails, the current holder's next
  // applyPendingLengthLocked call still finds the value.
  pendingLengthInBars.store(newLength);
  // If another thread holds the lock, the value waits in pendingLengthInBars.
  const juce::SpinLock::ScopedTryLockType lock(laneLock);
  if (lock.isLocked()) applyPendingLengthLocked();
}

void AutomationManager::applyPendingLengthLocked() {
  // exchange(0) takes the request and clears it in one step, so each request is applied once. The
  // 0 it leaves behind means nothing pending, and the range check below rejects it.
  const int newLength = pendingLengthInBars.exchange(0);
  if (newLength < 1 || newLength > kMaxLengthInBars) return;
  // Clamped so that a stored length outside 1..4 cannot make the copy below index past the lane.
  const int oldLength = std::clamp(lengthInBars, 1, kMaxLengthInBars);
  lengthInBars = newLength;
  // Keeps the play position inside the new loop: step 700 with a change to 2 bars (512 steps)
  // becomes step 188.
  currentStep %= static_cast<uint32_t>(newLength * kStepsPerBar);

  // Shrinking leaves the later steps untouched; only growth copies. For 2 -> 4 bars, first = 512
  // and added = 512, so steps 0..511 are copied to 512..1023.
  if (newLength > oldLength) {
    const int first = oldLength * kStepsPerBar;
    const int added = (newLength - oldLength) * kStepsPerBar;
    for (auto& lane : lanes) {
      // Lanes without data stay zero.
      if (!lane.hasData) continue;
      // Ascending on purpose: 1 -> 4 bars repeats bar 1 three times.
      for (int i = 0; i < added; ++i)
        lane.values[static_cast<size_t>(first + i)] = lane.values[static_cast<size_t>(i)];
    }
  }
}

// The caller holds laneLock. Every lane is detached from its parameters and zeroed, the undo
// history is emptied, and any group recording ends.
void AutomationManager::clearLanesLocked() {
  for (auto& lane : lanes) {
    lane.parameterID = juce::String();
    lane.sourceValue = nullptr;
    lane.twinValue = nullptr;
    lane.hasData = false;
    lane.recordedSteps = 0;
    lane.values.fill(0.0f);
  }
  history.clear();
  groupRecording = false;
}

void AutomationManager::resetLanes() {
  // editing is raised before the lock and lowered after it, so the flag spans the whole lock hold.
  editing = true;
  {
    const juce::SpinLock::ScopedLockType lock(laneLock);
    clearLanesLocked();
  }
  editing = false;
}

void AutomationManager::startLaneRecording(int lane, const juce::String& parameterID) {
  if (lane < 0 || lane >= kNumLanes) return;
  const auto k = static_cast<size_t>(lane);
  // Both pointers are looked up before the lock so that the hold stays short; either can be null.
  auto* source = valueTreeState.getRawParameterValue(parameterID);
  auto* twin = valueTreeState.getRawParameterValue("Aut-" + parameterID);
  editing = true;
  {
    const juce::SpinLock::ScopedLockType lock(laneLock);
    auto& l = lanes[k];
    // An ID the lane already holds is kept, so recording the lane again does not rebind it to
    // another ID.
    if (l.parameterID.isEmpty()) l.parameterID = parameterID;
    l.sourceValue = source;
    l.twinValue = twin;
    l.hasData = true;
    // The step count restarts at zero and the current loop step is stored as the start.
    l.recordedSteps = 0;
    recordStartStep[k] = currentStep;
    // Set last, after the lane is fully bound.
    recordingParameter[k].exchange(true);
  }
  editing = false;

  // Removes this lane from every older history entry and drops entries left empty. A lane
  // therefore sits in at most one entry, and undo clears it only once.
  for (auto& entry : history) entry.erase(std::remove(entry.begin(), entry.end(), lane), entry.end());
  history.erase(std::remove_if(history.begin(), history.end(), [](const auto& e) { return e.empty(); }),
                history.end());
  // While a group is open, the lane joins the newest entry, so both lanes of a group undo
  // together. The first lane of a group opens a new entry.
  if (groupRecording && groupOpen && !history.empty()) {
    history.back().push_back(lane);
  } else {
    history.push_back({lane});
    if (groupRecording) groupOpen = true;
  }
}

void AutomationManager::stopLaneRecording(int lane) {
  if (lane < 0 || lane >= kNumLanes) return;
  const auto k = static_cast<size_t>(lane);
  const juce::SpinLock::ScopedLockType lock(laneLock);
  recordingParameter[k].exchange(false);
  // The step before the current one, wrapping at the loop start: at step 0 of a 2-bar loop the end
  // is 511.
  recordEndStep[k] = currentStep == 0 ? static_cast<uint32_t>(lengthInBars * kStepsPerBar - 1) : currentStep - 1;
}

bool AutomationManager::deleteLastRecording() {
  bool deleted = false;
  editing = true;
  {
    const juce::SpinLock::ScopedLockType lock(laneLock);
    // Pops entries until one clears a lane that still has data; entries whose lanes are already
    // empty are discarded along the way.
    while (!deleted && !history.empty()) {
      const auto entry = std::move(history.back());
      history.pop_back();
      for (const int lane : entry) {
        if (lane < 0 || lane >= kNumLanes) continue;
        auto& l = lanes[static_cast<size_t>(lane)];
        if (!l.hasData) continue;
        l.parameterID = juce::String();
        l.sourceValue = nullptr;
        l.twinValue = nullptr;
        l.hasData = false;
        l.recordedSteps = 0;
        l.values.fill(0.0f);
        deleted = true;
      }
    }
  }
  editing = false;
  return deleted;
}

void AutomationManager::storeAutomationsInPreset(juce::XmlElement* root) {
  if (root == nullptr) return;
  saving = true;

  // next is read before the removal, because removeChildElement with true deletes the child.
  for (auto* child = root->getFirstChildElement(); child != nullptr;) {
    auto* next = child->getNextElement();
    if (child->getTagName().equalsIgnoreCase("PARAM") &&
        child->getStringAttribute("id").startsWith("Aut-"))
      root->removeChildElement(child, true);
    child = next;
  }
  // Clears every root attribute, so the root keeps only the lane attributes written below.
  root->removeAllAttributes();

  // Copy under the lock, format outside it: the render is kept out only briefly.
  struct Snapshot {
    juce::String parameterID;
    LaneSteps::Array values;
  };
  std::vector<Snapshot> snapshots;
  // Placeholder; the real count is read under the lock.
  int stepCount = kStepsPerBar;
  {
    const juce::SpinLock::ScopedLockType lock(laneLock);
    // A length left pending by setRecordingLength is applied first, so the step count saved
    // matches what the lanes hold.
    applyPendingLengthLocked();
    // Only the current loop is written: 256 values per attribute for 1 bar, 1024 for 4 bars.
    stepCount = std::clamp(lengthInBars, 1, kMaxLengthInBars) * kStepsPerBar;
    for (const auto& lane : lanes)
      if (lane.parameterID.isNotEmpty()) snapshots.push_back({lane.parameterID, lane.values.copy()});
  }

  for (const auto& s : snapshots)
    root->setAttribute(attributeNameFor(s.parameterID), formatSteps(s.values.data(), stepCount));

  saving = false;
}

// A null root parses nothing, so the load below simply clears every lane.
void AutomationManager::loadAutomationsFromPreset(const juce::XmlElement* root) {
  std::vector<ParsedLane> parsed;
  if (root != nullptr) {
    for (int a = 0; a < root->getNumAttributes(); ++a) {
      const juce::String name = root->getAttributeName(a);
      if (!name.startsWith(kAttributePrefix)) continue;

      // Underscores become spaces again to recover the ID.
      const juce::String id =
          name.substring(kAttributePrefix.length()).replaceCharacter('_', ' ');
      if (id.isEmpty()) continue;
      auto* parameter = valueTreeState.getParameter(id);
      if (parameter == nullptr) continue;
      const int index = parameter->getParameterIndex();
      // The lane slot is the parameter's host index; a parameter at index kNumLanes or above gets
      // no lane.
      if (index < 0 || index >= kNumLanes) continue;

      ParsedLane lane;
      bool anyNonZero = false;
      // Attributes with no steps, or with only zeros, are skipped, so those lanes stay empty after
      // the load.
      if (parseSteps(root->getAttributeValue(a), lane.values, anyNonZero) == 0 || !anyNonZero)
        continue;
      lane.index = index;
      lane.parameterID = id;
      lane.sourceValue = valueTreeState.getRawParameterValue(id);
      lane.twinValue = valueTreeState.getRawParameterValue("Aut-" + id);
      parsed.push_back(std::move(lane));
    }
  }

  editing = true;
  {
    const juce::SpinLock::ScopedLockType lock(laneLock);
    // Every lane and the history are cleared first, so any lane the document does not name ends up
    // empty.
    clearLanesLocked();
    for (const auto& p : parsed) {
      auto& lane = lanes[static_cast<size_t>(p.index)];
      lane.parameterID = p.parameterID;
      lane.sourceValue = p.sourceValue;
      lane.twinValue = p.twinValue;
      lane.hasData = true;
      // A loaded lane gets hasData and justLoaded but no start step or step count, unlike one
      // started by startLaneRecording.
      lane.justLoaded = true;
      lane.values = p.values;
    }
  }
  editing = false;
}
