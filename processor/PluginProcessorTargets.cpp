// Where the dispatch meets the audio path. The voices, the render's note and
// arpeggiator state, the LFOs, MPE and the effects are filled in here as they
// arrive; until then a target has nothing to write and its body is empty.

#include "PluginProcessor.h"

#include <algorithm>

#include "OscVoice.h"
#include "ParameterValues.h"
#include "sixop/FmPatchesTable.h"

// ---- voices ----
// The dispatch may run on any thread: releases go through the voices'
// thread-safe request, everything else is an atomic store in the voice.


void PluginProcessor::applyToVoices(tevra::VoiceParamId id, float value) {
  for (auto& voice : voices) voice.setParameter(id, value);
}
void PluginProcessor::setVoicesVelocityVolume(float amount) {
  for (auto& voice : voices) voice.setVelocityVolumeAmount(amount);
}
void PluginProcessor::setVoicesVelocityLpg(float amount) {
  for (auto& voice : voices) voice.setVelocityModAmount(amount);
}
void PluginProcessor::requestVoicesMpeGainReset() {
  for (auto& voice : voices) voice.requestMpeGainReset();
}
void PluginProcessor::handUserDataToVoices() noexcept {
  if (const auto* block = takeUserDataForVoices())
    for (auto& voice : voices) voice.setUserData(block->bytes.data(), block->hasData);
}


void PluginProcessor::releaseVoicesExceptNewest() {
  const int newest = activeVoices.last();
  for (int v = 0; v < tevra::kNumVoices; ++v)
    if (v != newest) voiceRequestNoteOff(v, true);
}
void PluginProcessor::releaseChordVoices() {
  for (int v = 1; v < tevra::kNumVoices; ++v) voiceRequestNoteOff(v, true);
}

// ---- render state ----

void PluginProcessor::runAllNotesOff() { allNotesOff(); }
void PluginProcessor::setRenderPolyMode(bool poly) { polyMode.exchange(poly); }
void PluginProcessor::setRenderArpOn(bool on) { arpOn.exchange(on); }
void PluginProcessor::setPitchBendValue(float value) { pitchBendValue.store(value); }
void PluginProcessor::setPitchBendRanges(int up, int down) {
  pitchBendRangeUp.store(up);
  pitchBendRangeDown.store(down);
}
void PluginProcessor::runProcessPitchBend() { processPitchBend(); }
void PluginProcessor::runHoldNoteChange(bool on) { requestHoldNoteChange(on); }

// ---- arpeggiator, MPE and LFOs: relaxed atomics the render takes over ----

void PluginProcessor::setArpMode(int mode) { arpeggiator.setMode(mode); }
void PluginProcessor::setArpRateFactor(float factor) { arpeggiator.setRateFactor(factor); }
void PluginProcessor::setArpOctaves(int octaves) { arpeggiator.setOctaves(octaves); }
void PluginProcessor::setArpSkip(uint8_t skip) { arpeggiator.setSkip(skip); }

void PluginProcessor::setMpeRoutingDepth(int source, int destination, float depth) {
  mpeManager.setDepth(static_cast<tevra::mpe::Destination>(destination), static_cast<tevra::mpe::Source>(source),
                      depth);
}
void PluginProcessor::requestMpeReset() { mpeManager.requestReset(); }

namespace {
tevra::modulation::ModSource lfoSource(int lfo) { return static_cast<tevra::modulation::ModSource>(lfo); }
}  // namespace

void PluginProcessor::setLfoFrequency(int lfo, float hz) { modulationManager.setFrequency(lfoSource(lfo), hz); }
void PluginProcessor::setLfoShape(int lfo, int shape) { modulationManager.setShape(lfoSource(lfo), shape); }
void PluginProcessor::setLfoRetrigger(int lfo, int mode) { modulationManager.setRetrigger(lfoSource(lfo), mode); }
void PluginProcessor::setLfoSync(int lfo, bool on) { modulationManager.setSync(lfoSource(lfo), on); }
void PluginProcessor::setLfoSyncFraction(int lfo, int index) {
  modulationManager.setSyncFraction(lfoSource(lfo), index);
}
void PluginProcessor::setLfoPhase(int lfo, float phase) { modulationManager.setPhase(lfoSource(lfo), phase); }
void PluginProcessor::setLfoFadeIn(int lfo, float seconds) { modulationManager.setFadeIn(lfoSource(lfo), seconds); }
void PluginProcessor::setLfoDestinationAmount(int destination, float amount) {
  modulationManager.setAmount(destination, amount);
}

// ---- voice filters, effects and output stage ----
// Every setter below is a relaxed atomic store: the render reads each value
// whole and needs no consistency between them within a block.

void PluginProcessor::setVoiceFiltersOn(bool on) { voiceFiltersOn.store(on, std::memory_order_relaxed); }
void PluginProcessor::setFilterCutoff(float cutoff) {
  for (auto& filter : voiceFilters) filter.setCutoff(cutoff);
}
void PluginProcessor::setFilterResonance(float resonance) {
  for (auto& filter : voiceFilters) filter.setResonance(resonance);
}

// field: 0 input gain, 1 mix, 2 strength.
void PluginProcessor::setDistortion(int field, float value) {
  auto& d = effects.distortion;
  if (field == 0) d.setInputGain(value);
  else if (field == 1) d.setMix(value);
  else d.setStrength(value);
}
void PluginProcessor::setDistortionModel(int model) { effects.distortion.setModel(model); }

void PluginProcessor::setModulationSelect(float select) {
  modulationSelect.store(select, std::memory_order_relaxed);
}
void PluginProcessor::setModulationMix(float mix) {
  effects.chorus.setMix(mix);
  effects.phaser.setMix(mix);
}
// field: 0 rate, 1 depth, 2 feedback.
void PluginProcessor::setChorus(int field, float value) {
  auto& c = effects.chorus;
  if (field == 0) c.setRate(value);
  else if (field == 1) c.setDepth(value);
  else c.setFeedback(value);
}
// field: 0 rate, 1 depth, 2 centre frequency, 3 feedback.
void PluginProcessor::setPhaser(int field, float value) {
  auto& ph = effects.phaser;
  if (field == 0) ph.setRate(value);
  else if (field == 1) ph.setDepth(value);
  else if (field == 2) ph.setCentreFrequency(value);
  else ph.setFeedback(value);
}

// The delay takes its six settings at once. Each is kept as last dispatched,
// not re-read from the tree, so a lane playing one of them is heard.
void PluginProcessor::setDelay(int setting, float value) {
  using S = quorvex::params::DelaySetting;
  if (setting < 0 || setting >= S::kCount) return;
  delaySettings[static_cast<size_t>(setting)].store(value, std::memory_order_relaxed);
  auto at = [this](int s) { return delaySettings[static_cast<size_t>(s)].load(std::memory_order_relaxed); };
  effects.delay.setParameters(at(S::Time), at(S::Feedback), at(S::Spread), at(S::Mix),
                              quorvex::toIndex(at(S::Division), 0, PingPongDelay::kNumDivisions - 1),
                              at(S::Synced) > 0.5f);
}

void PluginProcessor::setReverbTime(float time) { effects.reverb.setReverbTime(time); }
void PluginProcessor::setReverbDamping(float damping) { effects.reverb.setDamping(damping); }
void PluginProcessor::setReverbMix(float mix) { effects.reverb.set_mix(mix); }
void PluginProcessor::setReverbDiffusion(float diffusion) { effects.reverb.setDiffusion(diffusion); }

void PluginProcessor::setOutputGainTarget(float gain) { outputGainTarget.store(gain, std::memory_order_relaxed); }
void PluginProcessor::setLimiterSwitch(float value) { limiterSwitch.store(value, std::memory_order_relaxed); }

// Bank -1 names all three.
void PluginProcessor::restoreFactoryPatchNames(int bank) {
  for (int b = 0; b < 3; ++b) {
    if (bank >= 0 && bank != b) continue;
    std::array<uint8_t, 4096> block{};
    std::copy(osc::fm_patches_table[b], osc::fm_patches_table[b] + block.size(), block.begin());
    userDataManager.setDX7PatchNames(b, block);
  }
}

