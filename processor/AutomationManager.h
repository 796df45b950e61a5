#pragma once

#include "AutomationLane.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Storage of the automation lanes: one per parameter index, looping over 1, 2 or
// 4 bars of 256 steps, and their form as "Automation___" attributes of a state
// or preset document.
//
// Threads: the message (or host) thread resets, loads, stores and reshapes lanes;
// the render reads and writes them once per block. Every writer outside the render
// holds `laneLock` while it touches lane contents, and the render only ever
// try-locks it (juce::SpinLock::ScopedTryLockType): when the try fails it leaves
// the lanes alone for that block, so it never waits and never sees a half-written
// lane. `editing` and `saving` keep their meaning for the render as well.
class AutomationManager {
 public:
  static constexpr int kNumLanes = 155;
  static constexpr int kStepsPerBar = 256;
  static inline const juce::String kAttributePrefix{"Automation___"};

  explicit AutomationManager(juce::AudioProcessorValueTreeState& parameters);
  ~AutomationManager() = default;

  // Loop length in bars, truncated and clamped to 1..4; grows by repeating the
  // recorded bars into the new ones. Any thread, the audio thread included
  // (host automation, or a lane played back while the render holds the
  // lanes): it never waits for laneLock. When the lock is busy the length is
  // left pending and the next holder of the lock applies it.
  void setRecordingLength(float bars);

  // For a holder of laneLock: applies a length setRecordingLength had to leave.
  void applyPendingLengthLocked();

  // Turns a document copied from the parameter tree into its stored form: drops
  // the "Aut-" PARAM children and every root attribute, writes one attribute per
  // lane that holds a parameter ID.
  void storeAutomationsInPreset(juce::XmlElement* root);

  // Replaces every lane by the lanes of a document.
  void loadAutomationsFromPreset(const juce::XmlElement* root);

  // Empties every lane and the recording history.
  void resetLanes();

  // The recorder's lane edits (message thread). Each holds laneLock while it
  // touches a lane, so the render sees a lane either before or after the
  // edit, at a block boundary, never half rewritten. Lane indices outside
  // 0..kNumLanes-1 are ignored.
  //
  // Binds the lane to its parameter and twin, marks it as holding data and
  // recording from the current step, and files it in the history: as a new
  // entry, or, while a group (an XY pad's two axes) is open, in the newest.
  void startLaneRecording(int lane, const juce::String& parameterID);
  // Ends the lane's recording; its last written step is the one before now.
  void stopLaneRecording(int lane);
  // Deletes the newest history entry that still holds a lane with data;
  // returns whether anything was deleted.
  bool deleteLastRecording();

  // "Automation___Osc_Frequency" for "Osc Frequency".
  static juce::String attributeNameFor(const juce::String& parameterID);
  // Lane values as "%.3f" numbers joined with ", ".
  static juce::String formatSteps(const float* steps, int count);

  juce::AudioProcessorValueTreeState& valueTreeState;

  std::atomic<bool> playbackActive{false};
  std::atomic<bool> hostPlaying{false};
  std::atomic<bool> recordArmed{false};
  std::array<std::atomic<bool>, kNumLanes> recordingParameter{};
  bool lastHostPlaying = false;
  float sampleCounter = 0.0f;
  int lengthInBars = 1;
  float tempo = 120.0f;
  float sampleRate = 44100.0f;
  float samplesPerStep = 344.53125f;
  std::array<AutomationLane, kNumLanes> lanes;
  uint32_t currentStep = 0;
  std::array<float, kNumLanes> currentValues{};
  std::array<float, kNumLanes> previousValues{};
  std::array<bool, kNumLanes> wasRecording{};
  std::atomic<float> depth{0.0f};  // "Keyb ModWheel", written from any thread
  std::atomic<bool> editing{false};
  std::atomic<bool> saving{false};
  std::array<uint32_t, kNumLanes> recordStartStep{};
  std::array<uint32_t, kNumLanes> recordEndStep{};
  std::vector<std::vector<int>> history;
  bool groupRecording = false;
  bool groupOpen = false;

  // Guards lane contents, the loop length and the loop position against the
  // render; see the class comment.
  juce::SpinLock laneLock;
  std::atomic<int> pendingLengthInBars{0};  // 0: nothing pending

  // samplesPerStep for a rate and tempo, rounded the way the render does it.
  static float computeSamplesPerStep(float sampleRate, float tempo);

 private:
  void clearLanesLocked();

  // Every lane's steps in one block, after everything the render reads each
  // block (lanes[k].values views laneSteps[k]).
  alignas(64) std::array<LaneSteps::Array, kNumLanes> laneSteps{};

  JUCE_DECLARE_NON_COPYABLE(AutomationManager)
};
