// Parameter changes into the voices, modulation, arpeggiator and effects.
// Runs on whatever thread changed the parameter, the audio thread included:
// no allocation, no lock, no editor access here (string tests below compare
// in place and never build a new string).

#include <cmath>

#include "ParameterValues.h"
#include "PluginProcessor.h"

using quorvex::clampFloat;
using quorvex::toIndex;

namespace {

float load(const std::atomic<float>* value) noexcept { return value != nullptr ? value->load() : 0.0f; }

}  // namespace

void PluginProcessor::parameterChanged(const juce::String& id, float v) {
  if (std::isnan(v)) return;  // nothing sensible to apply; keep what plays

  if (id == "Global Polyphony" || id == "Arpeggiator" || id == "Arp Mode") {
    dispatchModeChecks();
  } else if (id == "MPE Keys") {
    dispatchMpeKeys(v);
  } else if (id == "Arp Rate") {
    setArpRateFactor(std::exp2((float)toIndex(v, 0, 3)));
  } else if (id == "Arp Octave") {
    setArpOctaves(toIndex(v, 0, 8));
  } else if (id == "Arp Skip") {
    setArpSkip((uint8_t)toIndex(v, 0, 8));
  } else if (id == "Global Automation Len") {
    static constexpr int kBars[3] = {1, 2, 4};
    automationManager.setRecordingLength((float)kBars[toIndex(load(dispatchValues.automationLength), 0, 2)]);
  } else if (id == "Global Autom Active") {
    automationManager.playbackActive.exchange(v > 0.5f);
  } else if (id.startsWith("Osc")) {
    dispatchOsc(id, v);
  } else if (id.startsWith("MPE ")) {
    dispatchMpeRouting(id, v);
  } else if (id.startsWith("LFO ")) {
    if (id.startsWith("LFO 1 ") || id.startsWith("LFO 2 ") || id.startsWith("LFO 3 ") ||
        id.startsWith("LFO 4 "))
      dispatchLfo((int)(id[4] - '1'), id, v);
  } else if (id.startsWith("Filter")) {
    if (id == "Filter Freq")
      setFilterCutoff(clampFloat(v, 0.0f, 1.0f));
    else if (id == "Filter Reso")
      setFilterResonance(clampFloat(v, 0.1f, 5.0f));
  } else if (id.startsWith("Dist ")) {
    if (id == "Dist Strenght")
      setDistortion(2, v);
    else if (id == "Dist Input")
      setDistortion(0, v);
    else if (id == "Dist Mix")
      setDistortion(1, v);
    else if (id == "Dist Model")
      setDistortionModel(toIndex(v, 0, 4));
  } else if (id.startsWith("FX Modulation Mix")) {
    setModulationMix(v);
  } else if (id.startsWith("Chorus")) {
    if (id == "Chorus Rate")
      setChorus(0, v);
    else if (id == "Chorus Depth")
      setChorus(1, v);
    else if (id == "Chorus Feedback")
      setChorus(2, v);
  } else if (id.startsWith("Phaser")) {
    if (id == "Phaser Rate")
      setPhaser(0, v);
    else if (id == "Phaser Depth")
      setPhaser(1, v);
    else if (id == "Phaser Frequency")
      setPhaser(2, v);
    else if (id == "Phaser Feedback")
      setPhaser(3, v);
  } else if (id.startsWith("Delay ")) {
    dispatchDelay();
  } else if (id.startsWith("Reverb")) {
    if (id == "Reverb Time")
      setReverbTime(0.9f * v);
    else if (id == "Reverb Damping")
      setReverbDamping(0.05f + 0.95f * v);
    else if (id == "Reverb Mix")
      setReverbMix(v);
    else if (id == "Reverb Diffusion")
      setReverbDiffusion(v);
  } else if (id == "Global Gain") {
    setOutputGainTarget(v > -100.0f ? std::pow(10.0f, v / 20.0f) : 0.0f);
  } else if (id.startsWith("Keyb PitchBend")) {
    if (id == "Keyb PitchBend") {
      setPitchBendValue(clampFloat(v, -8192.0f, 8192.0f));
    } else if (id == "Keyb PitchBend Range Up" || id == "Keyb PitchBend Range Down") {
      const int range = toIndex(v, 0, 12);
      if (id == "Keyb PitchBend Range Up")
        setPitchBendRanges(range, pitchBendRangeDown.load());
      else
        setPitchBendRanges(pitchBendRangeUp.load(), range);
    }
    runProcessPitchBend();
  } else if (id == "Keyb ModWheel") {
    automationManager.depth = clampFloat(v, 0.0f, 1.0f);
  } else if (id == "Keyb Note Hold") {
    runHoldNoteChange(v != 0.0f);
    if (load(cached.arpeggiator) == 0.0f) applyToVoices(VoiceSlot::NoteHold, v);
  }

  // Amounts of the XY modulation destinations.
  if (lfoLayoutParameterIds.contains(id)) {
    const int destination = lfoAmountParameterIds.indexOf(id);
    if (destination >= 0) setLfoDestinationAmount(destination, v);
  }
}

void PluginProcessor::dispatchModeChecks() {
  // The host's thread and the message thread may both get here at once: each
  // flag is taken over by exchange so that only one of them acts on a change.
  const bool poly = load(dispatchValues.polyphony) != 0.0f;
  if (dispatchPolyFlag.exchange(poly) != poly) {
    if (!poly) releaseVoicesExceptNewest();  // poly to mono keeps the newest voice
    setRenderPolyMode(poly);
  }

  const bool arp = load(cached.arpeggiator) != 0.0f;
  if (dispatchArpFlag.exchange(arp) != arp) {
    setRenderArpOn(arp);
    runAllNotesOff();
  }

  const int mode = toIndex(load(dispatchValues.arpMode), 0, 6);
  const int previousMode = lastArpMode.exchange(mode);
  if (mode != previousMode) {
    setArpMode(mode);
    if (previousMode == 6) releaseChordVoices();
  }
}

void PluginProcessor::dispatchMpeKeys(float v) {
  if (v > 0.5f) {
    setVoicesVelocityVolume(0.0f);
  } else {
    requestMpeReset();
    clearMpeVelocities();
    setVoicesVelocityVolume(load(dispatchValues.velVolAmount));
    setVoicesVelocityLpg(load(dispatchValues.velModAmount));
    requestVoicesMpeGainReset();
  }
  if (activeEditor.load() != nullptr) requestEditorMpeWork(v > 0.5f);
}

void PluginProcessor::dispatchOsc(const juce::String& id, float v) {
  if (id == "Osc Engine") {
    const int engine = toIndex(v, 0, 23);
    applyToVoices(VoiceSlot::Engine, (float)engine);
    if (engine == 5 || (engine >= 18 && engine <= 20)) reloadOscUserData(engine);
  } else if (id == "Osc Output") {
    applyToVoices(VoiceSlot::Output, (float)toIndex(v, 0, 3));
  } else if (id == "Osc Ramp Time") {
    applyToVoices(VoiceSlot::RampTime, clampFloat(v, 0.0f, 1.0f));
  } else if (id == "Osc Frequency") {
    applyToVoices(VoiceSlot::Frequency, v);
  } else if (id == "Osc Harmonics") {
    applyToVoices(VoiceSlot::Harmonics, v);
  } else if (id == "Osc Timbre") {
    applyToVoices(VoiceSlot::Timbre, v);
  } else if (id == "Osc Morph") {
    applyToVoices(VoiceSlot::Morph, v);
  } else if (id == "Osc Attack") {
    applyToVoices(VoiceSlot::Attack, v);
  } else if (id == "Osc Decay") {
    applyToVoices(VoiceSlot::Decay, v);
  } else if (id == "Osc Sustain") {
    applyToVoices(VoiceSlot::Sustain, v);
  } else if (id == "Osc Release") {
    applyToVoices(VoiceSlot::Release, v);
  } else if (id == "Osc Timbre Mod") {
    applyToVoices(VoiceSlot::TimbreMod, v);
  } else if (id == "Osc Fm Mod") {
    applyToVoices(VoiceSlot::FmMod, v);
  } else if (id == "Osc Morph Mod") {
    applyToVoices(VoiceSlot::MorphMod, v);
  } else if (id == "Osc LPG Color") {
    applyToVoices(VoiceSlot::LpgColour, v);
  } else if (id == "Osc LPG Decay") {
    applyToVoices(VoiceSlot::LpgDecay, v);
  } else if (id == "Osc Vel Vol Amount") {
    if (load(cached.mpeKeys) <= 0.5f) setVoicesVelocityVolume(v);
  } else if (id == "Osc Vel Mod Amount") {
    setVoicesVelocityLpg(v);
  }
}

void PluginProcessor::dispatchMpeRouting(const juce::String& id, float v) {
  int source = -1;
  if (id.startsWith("MPE pitchBend"))
    source = 0;
  else if (id.startsWith("MPE pressure"))
    source = 1;
  else if (id.startsWith("MPE timbreCC74"))
    source = 2;
  if (source < 0) return;
  static const char* const kDestinations[8] = {"ToFrequency", "ToHarmo",     "ToTimbre", "ToMorph",
                                               "ToFilter",    "ToLfo1Speed", "ToEngine", "ToGain"};
  for (int d = 0; d < 8; ++d)
    if (id.endsWith(kDestinations[d])) {
      setMpeRoutingDepth(source, d, v);
      return;
    }
}

void PluginProcessor::dispatchLfo(int lfo, const juce::String& id, float v) {
  if (id.endsWith(" Frequency")) {
    setLfoFrequency(lfo, v);
  } else if (id.endsWith(" Type")) {
    // Shape names in parameter order -> the LFO's shape codes.
    static constexpr int kShapeCodes[6] = {0, 4, 2, 3, 5, 1};
    const int index = std::isfinite(v) ? toIndex(v, -1, 6) : 0;
    setLfoShape(lfo, index >= 0 && index <= 5 ? kShapeCodes[index] : 0);
  } else if (id.endsWith(" Retrigger")) {
    setLfoRetrigger(lfo, toIndex(v, 0, 2));
  } else if (id.endsWith(" Sync Fraction")) {
    setLfoSyncFraction(lfo, toIndex(v, 0, 17));
  } else if (id.endsWith(" Sync")) {
    setLfoSync(lfo, v != 0.0f);
  } else if (id.endsWith(" Phase")) {
    setLfoPhase(lfo, v);
  } else if (id.endsWith(" Fade In")) {
    setLfoFadeIn(lfo, v);
  }
}

void PluginProcessor::dispatchDelay() {
  setDelay(load(cached.delayTime), load(cached.delayFeedback), load(cached.delaySpread),
           load(cached.delayMix), toIndex(load(cached.delaySyncedTime), 0, 11),
           load(cached.delaySynced) > 0.5f);
}

void PluginProcessor::syncGainModDepthsFromApvts() {
  setMpeRoutingDepth(0, 7, load(dispatchValues.pitchBendToGain));
  setMpeRoutingDepth(1, 7, load(dispatchValues.pressureToGain));
  setMpeRoutingDepth(2, 7, load(dispatchValues.timbreToGain));
}

// ---- editor work, always on the message thread ----

void PluginProcessor::requestEditorMpeWork(bool on) {
  pendingMpeKeysUiChange.store(on ? 1 : 0);
  // From the message thread it can run now; elsewhere the editor's timer
  // collects it (posting from the audio thread would allocate).
  if (juce::MessageManager::existsAndIsCurrentThread()) handlePendingEditorWork();
}

void PluginProcessor::handlePendingEditorWork() {
  JUCE_ASSERT_MESSAGE_THREAD
  const int mpe = pendingMpeKeysUiChange.exchange(-1);
  const int program = pendingProgramChange.exchange(-1);
  if (activeEditor.load() == nullptr) return;
  if (mpe >= 0) runEditorMpeKeysWork(mpe == 1);
  if (program >= 0) loadUserPresetOnEditor(program);
}
