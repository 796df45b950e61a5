// Where the dispatch meets the audio path. The voices, the render's note and
// arpeggiator state, the LFOs, MPE and the effects are filled in here as they
// arrive; until then a target has nothing to write and its body is empty.

#include "PluginProcessor.h"

#include <algorithm>

#include "engines/sixop/FmPatchesTable.h"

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

// The arpeggiator, the output stage, MPE, the LFOs and the effects come with
// their own parts of the audio path; until then these targets have nothing
// to write.
void PluginProcessor::setArpMode(int) {}
void PluginProcessor::setArpRateFactor(float) {}
void PluginProcessor::setArpOctaves(int) {}
void PluginProcessor::setArpSkip(uint8_t) {}
void PluginProcessor::setOutputGainTarget(float) {}

void PluginProcessor::setMpeRoutingDepth(int, int, float) {}
void PluginProcessor::requestMpeReset() {}
void PluginProcessor::clearMpeVelocities() {}

void PluginProcessor::setLfoFrequency(int, float) {}
void PluginProcessor::setLfoShape(int, int) {}
void PluginProcessor::setLfoRetrigger(int, int) {}
void PluginProcessor::setLfoSync(int, bool) {}
void PluginProcessor::setLfoSyncFraction(int, int) {}
void PluginProcessor::setLfoPhase(int, float) {}
void PluginProcessor::setLfoFadeIn(int, float) {}
void PluginProcessor::setLfoDestinationAmount(int, float) {}

void PluginProcessor::setFilterCutoff(float) {}
void PluginProcessor::setFilterResonance(float) {}
void PluginProcessor::setDistortion(int, float) {}
void PluginProcessor::setDistortionModel(int) {}
void PluginProcessor::setModulationMix(float) {}
void PluginProcessor::setChorus(int, float) {}
void PluginProcessor::setPhaser(int, float) {}
void PluginProcessor::setDelay(float, float, float, float, int, bool) {}
void PluginProcessor::setReverbTime(float) {}
void PluginProcessor::setReverbDamping(float) {}
void PluginProcessor::setReverbMix(float) {}
void PluginProcessor::setReverbDiffusion(float) {}

// Bank -1 names all three.
void PluginProcessor::restoreFactoryPatchNames(int bank) {
  for (int b = 0; b < 3; ++b) {
    if (bank >= 0 && bank != b) continue;
    std::array<uint8_t, 4096> block{};
    std::copy(osc::fm_patches_table[b], osc::fm_patches_table[b] + block.size(), block.begin());
    userDataManager.setDX7PatchNames(b, block);
  }
}

