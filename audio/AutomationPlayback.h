#pragma once

#include <cmath>
#include <cstdint>

// The automation stage of the render: once per host block it advances the
// lane loop by the block's samples, records the twin parameter of every lane
// being recorded, and computes the value each lane plays back. Written against
// the fields of the automation store so that it can run on any store with
// that shape.
namespace tevra::automation {

constexpr int kStepsPerBar = 256;

// Step length in samples: a bar of four beats is 256 steps. A tempo or rate
// that is not a positive finite number would stall or race the loop, so the
// step length never drops below one sample and stays finite.
inline float samplesPerStep(float sampleRate, float tempo) {
  if (!(tempo > 0.0f) || !std::isfinite(tempo) || !(sampleRate > 0.0f) || !std::isfinite(sampleRate))
    return -1.0f;
  const float bar = static_cast<float>(static_cast<double>(sampleRate) * ((60.0 / static_cast<double>(tempo)) * 4.0));
  const float step = bar * (1.0f / 256.0f);
  return step >= 1.0f && std::isfinite(step) ? step : (std::isfinite(step) ? 1.0f : -1.0f);
}

// Loop step that a host time in samples falls on. Times before the host's
// zero (pre-roll) count backwards from the end of the loop instead of
// wrapping through unsigned arithmetic.
inline uint32_t stepAtHostTime(double timeInSamples, float stepLength, int lengthInBars) {
  const double loop = static_cast<double>(lengthInBars) * kStepsPerBar;
  if (!std::isfinite(timeInSamples) || !(stepLength > 0.0f) || !(loop > 0.0)) return 0;
  double step = std::fmod(std::floor(timeInSamples / static_cast<double>(stepLength)), loop);
  if (step < 0.0) step += loop;
  const auto s = static_cast<uint32_t>(step);
  return s < static_cast<uint32_t>(loop) ? s : 0;
}

template <class Manager>
void setTempo(Manager& m, float bpm) {
  const float step = samplesPerStep(m.sampleRate, bpm);
  if (step <= 0.0f) return;
  m.tempo = bpm;
  m.samplesPerStep = step;
}

template <class Manager>
void setSampleRate(Manager& m, float sampleRate) {
  const float step = samplesPerStep(sampleRate, m.tempo);
  if (step <= 0.0f) return;
  m.sampleRate = sampleRate;
  m.samplesPerStep = step;
}

template <class T>
inline float readValue(const T* p) {
  return p != nullptr ? static_cast<float>(*p) : 0.0f;
}

// Steps 1 to 3: source values, recording flags, and, while the host plays
// and playback is on, deletion by change, step advance, recording and the
// lanes' output values.
template <class Manager>
void processLanes(Manager& m, int laneCount, int numSamples) {
  auto& lanes = m.lanes;
  const auto numLanes = static_cast<size_t>(laneCount < 0 ? 0 : laneCount);
  const bool readSources = !m.editing;
  const bool playback = m.playbackActive.load();
  const bool armed = m.recordArmed.load();

  // Stopped (the usual case): each lane's three steps in one pass, so the
  // lanes are walked once a block instead of three times.
  if (!(m.hostPlaying.load() && playback)) {
    for (size_t k = 0; k < numLanes; ++k) {
      auto& lane = lanes[k];
      if (readSources) m.currentValues[k] = readValue(lane.sourceValue);
      lane.recording = playback && armed && m.recordingParameter[k].load();
      lane.outputValue = m.currentValues[k];
    }
    return;
  }

  if (readSources)
    for (size_t k = 0; k < numLanes; ++k) m.currentValues[k] = readValue(lanes[k].sourceValue);
  for (size_t k = 0; k < numLanes; ++k)
    lanes[k].recording = playback && armed && m.recordingParameter[k].load();

  for (size_t k = 0; k < numLanes; ++k) {
    auto& lane = lanes[k];
    if (m.currentValues[k] != m.previousValues[k] && !armed && !lane.justLoaded) {
      lane.twinValue = nullptr;
      lane.hasData = false;
      lane.recordedSteps = 0;
      for (auto& v : lane.values) v = 0.0f;
    }
  }
  for (size_t k = 0; k < numLanes; ++k) {
    lanes[k].justLoaded = false;
    m.previousValues[k] = m.currentValues[k];
  }

  const auto loopLength = static_cast<uint32_t>(m.lengthInBars * kStepsPerBar);
  if (m.samplesPerStep > 0.0f) {
    while (m.sampleCounter >= m.samplesPerStep) {
      m.sampleCounter -= m.samplesPerStep;
      if (!m.saving)
        for (size_t k = 0; k < numLanes; ++k) {
          auto& lane = lanes[k];
          if (!lane.recording) continue;
          lane.values[m.currentStep % 1024u] = readValue(lane.twinValue);
          lane.recordedSteps += 1;
        }
      m.currentStep = loopLength > 0 ? (m.currentStep + 1) % loopLength : 0;
    }
  }
  m.sampleCounter += static_cast<float>(numSamples);

  const float depth = m.depth;
  for (size_t k = 0; k < numLanes; ++k) {
    auto& lane = lanes[k];
    if (lane.recording) {
      lane.outputValue = readValue(lane.twinValue);
    } else if (!m.saving) {
      lane.outputValue = lane.hasData
                             ? (1.0f - depth) * m.currentValues[k] + depth * lane.values[m.currentStep % 1024u]
                             : m.currentValues[k];
    }
    if (!m.saving && armed && m.wasRecording[k] && !m.recordingParameter[k].load() &&
        lane.recordedSteps < loopLength) {
      const uint32_t start = m.recordStartStep[k] % 1024u;
      const uint32_t endStep = m.recordEndStep[k] % 1024u;
      const float v = lane.values[endStep];
      if (start < endStep) {
        for (uint32_t i = endStep; i < 1024u; ++i) lane.values[i] = v;
        for (uint32_t i = 0; i <= start; ++i) lane.values[i] = v;
      } else {
        for (uint32_t i = endStep; i <= start; ++i) lane.values[i] = v;
      }
    }
    m.wasRecording[k] = m.recordingParameter[k].load();
  }
}

// Whether a play head has a transport the lanes should follow. One that
// never plays and tells neither a musical position nor a tempo has none:
// JUCE's standalone player hands every block such a position (a sample
// count only). A stopped host still reports where it stands, and stops the
// lanes.
template <class Position>
bool hasTransport(const Position& position) {
  return position.getIsPlaying() || position.getPpqPosition().hasValue() || position.getBpm().hasValue();
}

// Step 6: the loop follows the host transport only when it starts or stops.
template <class Manager>
void syncTransport(Manager& m, bool playing, double timeInSamples) {
  if (playing != m.lastHostPlaying) {
    m.hostPlaying = playing;
    m.currentStep = playing ? stepAtHostTime(timeInSamples, m.samplesPerStep, m.lengthInBars) : 0u;
  }
  m.lastHostPlaying = playing;
}

inline float loopPhase(uint32_t currentStep, int lengthInBars) {
  const int loop = lengthInBars * kStepsPerBar;
  return loop > 0 ? static_cast<float>(currentStep) / static_cast<float>(loop) : 0.0f;
}

}  // namespace tevra::automation
