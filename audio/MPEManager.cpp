/*
 * Turns MPE MIDI values into smoothed per-channel sources and mixes them through the depth table
 * into each channel's destinations. The MIDI setters scale each value to -1..1 and pass it to
 * update, which either jumps to it or glides toward it; startMPENote makes each source's next
 * value jump. process runs once per 12-sample block: it applies a pending reset, then advances and
 * remixes only the channels that are gliding, have changed or see new depths. Depths may be
 * written from any thread, and process notices them through a version counter.
 */
#include "MPEManager.h"

#include <cmath>

namespace tevra::mpe {

namespace {

// Pressure 0 maps to -1 and 127 to +1.
constexpr float kPressureScale = 2.0f / 127.0f;

bool isChannel(int channel) noexcept { return channel >= 1 && channel <= MPEManager::kNumChannels; }

}  // namespace

MPEManager::MPEManager() {
  for (auto& row : depths)
    for (auto& d : row) d.store(0.0f, std::memory_order_relaxed);
  for (auto& c : channels)
    for (auto& v : c.values) {
      v.reset(0);
      v.setCurrentAndTargetValue(0.0f);
    }
}

void MPEManager::setMPEPressure(int channel, int value) {
  if (!isChannel(channel)) return;
  float x = static_cast<float>(value) * kPressureScale - 1.0f;
  // 63 and 64 both mean "no pressure".
  if (std::fabs(x) < 1.0f / 127.0f) x = 0.0f;
  update(channel - 1, Pressure, x);
}

void MPEManager::setMPETimbre(int channel, int value) {
  if (!isChannel(channel)) return;
  // Timbre 0 maps to -1 and 127 to 1; the centre value 64 gives about 0.008, not 0.
  update(channel - 1, Timbre, static_cast<float>(value) / 127.0f * 2.0f - 1.0f);
}

void MPEManager::setMPEPitchBend(int channel, int value14) {
  if (!isChannel(channel)) return;
  // Bend 8192 gives about 0.00006, not exactly 0.
  update(channel - 1, PitchBend, static_cast<float>(value14) / 16383.0f * 2.0f - 1.0f);
}

void MPEManager::update(int c, Source source, float x) {
  auto& channel = channels[c];
  auto& value = channel.values[source];
  // Setting this even for a glide makes process recompute the channel on the next block.
  channel.changed = true;
  // The first value after a note start jumps, so the new note does not glide from the previous
  // note's expression.
  if (channel.applyNextDirectly[source]) {
    value.setCurrentAndTargetValue(x);
    channel.applyNextDirectly[source] = false;
  } else {
    value.setTargetValue(x);
  }
}

void MPEManager::startMPENote(int channel) {
  auto& c = channels[channelIndex(channel)];
  // The bend returns to 0, and pressure and timbre snap to their targets, so no glide from before
  // the note carries into it.
  c.values[PitchBend].setCurrentAndTargetValue(0.0f);
  c.values[Pressure].setCurrentAndTargetValue(c.values[Pressure].getTargetValue());
  c.values[Timbre].setCurrentAndTargetValue(c.values[Timbre].getTargetValue());
  for (auto& direct : c.applyNextDirectly) direct = true;
  c.changed = true;
}

void MPEManager::prepare(double sampleRate) {
  // Between notes the values glide over 0.2 s.
  const int steps = static_cast<int>(std::floor(0.2 * sampleRate));
  for (auto& c : channels) {
    for (auto& v : c.values) {
      v.reset(steps);
      v.setCurrentAndTargetValue(0.0f);
    }
    c.changed = true;
  }
}

void MPEManager::takeReset() noexcept {
  // The relaxed load keeps the common no-reset case cheap. The exchange lets only one caller see
  // the flag and clear it.
  if (resetPending.load(std::memory_order_relaxed) && resetPending.exchange(false))
    for (auto& c : channels) {
      for (auto& v : c.values) v.setCurrentAndTargetValue(0.0f);
      c.changed = true;
    }
}

void MPEManager::process() {
  takeReset();

  // New depths change every channel's outputs.
  const uint32_t depthVersion = depthChanges.load(std::memory_order_acquire);
  // Any number of setDepth calls since the last block shows up as a changed counter. The acquire
  // pairs with setDepth's release increment, so the depths read next are at least as new.
  const bool newDepths = depthVersion != seenDepthChanges;
  seenDepthChanges = depthVersion;
  float depth[kNumDestinations][kNumSources];
  for (int d = 0; d < kNumDestinations; ++d)
    for (int s = 0; s < kNumSources; ++s) depth[d][s] = depths[d][s].load(std::memory_order_relaxed);
  const bool engineRouted =
      std::fabs(depth[Engine][PitchBend]) + std::fabs(depth[Engine][Pressure]) + std::fabs(depth[Engine][Timbre]) >=
      0.000001f;

  for (int c = 0; c < kNumChannels; ++c) {
    auto& channel = channels[c];
    // A channel at rest keeps its outputs; most of the 16 are.
    const bool gliding = channel.values[PitchBend].isSmoothing() || channel.values[Pressure].isSmoothing() ||
                         channel.values[Timbre].isSmoothing();
    if (!gliding && !channel.changed && !newDepths) continue;
    channel.changed = false;
    float source[kNumSources];
    // skip moves each source 12 samples along its glide and returns the value reached.
    for (int s = 0; s < kNumSources; ++s) source[s] = channel.values[s].skip(kBlockSize);

    float result[kNumDestinations];
    for (int d = 0; d < kNumDestinations; ++d) {
      float sum = 0.0f;
      // With depths 0.5, 0 and 1 and sources 0.2, 0.7 and -0.4, the sum is 0.1 - 0.4 = -0.3.
      for (int s = 0; s < kNumSources; ++s) sum += depth[d][s] * source[s];
      result[d] = sum;
    }
    // No engine routing means exactly no engine change, however the sources move.
    const float engine = engineRouted ? juce::jlimit(-1.0f, 1.0f, result[Engine]) : 0.0f;

    auto& out = outputs[c];
    out.frequency = result[Frequency];
    out.harmonics = result[Harmonics];
    out.timbre = result[TimbreDestination];
    out.morph = result[Morph];
    out.filter = result[Filter];
    out.lfo1Speed = result[Lfo1Speed];
    out.engine = engine;
    out.gain = result[Gain];
  }
}

// channelIndex clamps out-of-range channels to 1 or 16.
const MPEDestinations& MPEManager::outputsFor(int channel) const noexcept { return outputs[channelIndex(channel)]; }

void MPEManager::setDepth(Destination destination, Source source, float depth) noexcept {
  // Indices outside the table are ignored, and the counter is left unchanged.
  if (destination < 0 || destination >= kNumDestinations || source < 0 || source >= kNumSources) return;
  depths[destination][source].store(depth, std::memory_order_relaxed);
  depthChanges.fetch_add(1, std::memory_order_release);
}

}  // namespace tevra::mpe
