// Where the dispatch meets the audio path. The voices, the render's note and
// arpeggiator state, the LFOs, MPE and the effects are filled in here as they
// arrive; until then a target has nothing to write and its body is empty.

#include "PluginProcessor.h"

void PluginProcessor::applyToVoices(VoiceSlot, float) {}
void PluginProcessor::setVoicesVelocityVolume(float) {}
void PluginProcessor::setVoicesVelocityLpg(float) {}
void PluginProcessor::requestVoicesMpeGainReset() {}
void PluginProcessor::releaseVoicesExceptNewest() {}
void PluginProcessor::releaseChordVoices() {}

void PluginProcessor::runAllNotesOff() {}
void PluginProcessor::setRenderPolyMode(bool) {}
void PluginProcessor::setRenderArpOn(bool) {}
void PluginProcessor::setArpMode(int) {}
void PluginProcessor::setArpRateFactor(float) {}
void PluginProcessor::setArpOctaves(int) {}
void PluginProcessor::setArpSkip(uint8_t) {}
void PluginProcessor::setPitchBendValue(float) {}
void PluginProcessor::setPitchBendRanges(int, int) {}
void PluginProcessor::runProcessPitchBend() {}
void PluginProcessor::runHoldNoteChange(bool) {}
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

// The six-operator factory banks are linked in with the engines; until they
// are, the three banks keep empty names.
void PluginProcessor::restoreFactoryPatchNames(int) {}

// Editor hooks: the editor is not part of this build yet (activeEditor stays
// null), so these are never reached.
void PluginProcessor::runEditorMpeKeysWork(bool) {}
void PluginProcessor::loadUserPresetOnEditor(int) {}
void PluginProcessor::callEditorBeforeLoadPreset() {}
void PluginProcessor::callEditorOnPresetChanged() {}
