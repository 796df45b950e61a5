// Parameter changes into the voices, modulation, arpeggiator and effects.
// Runs on whatever thread changed the parameter, the audio thread included:
// no allocation, no lock, no string work and no editor access here. Where a
// parameter goes is its row's target in the parameter table.

#include <cmath>

#include "ParameterValues.h"
#include "PluginProcessor.h"

using quorvex::clampFloat;
using quorvex::toIndex;
namespace params = quorvex::params;
namespace row = quorvex::params::row;

void PluginProcessor::parameterChanged(const juce::String& id, float v) {
  dispatchParameter(parameterLookup.indexOf(id), v);
}

void PluginProcessor::dispatchParameter(int index, float v) {
  // Twins and unknown IDs change nothing; a NaN has nothing sensible to apply.
  if (index < 0 || index >= params::kNumFixedParameters || std::isnan(v)) return;
  const auto& p = params::kFixedParameters[index];
  using T = params::Target;
  switch (p.target) {
    case T::None: break;
    case T::PlayModes: dispatchModeChecks(index, v); break;
    case T::MpeKeys: dispatchMpeKeys(v); break;
    case T::ArpRate: setArpRateFactor(std::exp2(static_cast<float>(toIndex(v, 0, 3)))); break;
    case T::ArpOctave: setArpOctaves(toIndex(v, 0, 8)); break;
    case T::ArpSkip: setArpSkip(static_cast<uint8_t>(toIndex(v, 0, 8))); break;
    case T::AutomationLength: {
      static constexpr int kBars[3] = {1, 2, 4};
      automationManager.setRecordingLength(
          static_cast<float>(kBars[toIndex(currentValue(row::GlobalAutomationLen), 0, 2)]));
      break;
    }
    case T::AutomationActive: automationManager.playbackActive.exchange(v > 0.5f); break;
    case T::AutomationDepth: automationManager.depth = clampFloat(v, 0.0f, 1.0f); break;
    case T::Engine: dispatchEngine(v); break;
    case T::Voice: {
      const auto id = static_cast<tevra::VoiceParamId>(p.arg);
      if (id == tevra::VoiceParamId::Output)
        v = static_cast<float>(toIndex(v, 0, 3));
      else if (id == tevra::VoiceParamId::RampTime)
        v = clampFloat(v, 0.0f, 1.0f);
      applyToVoices(id, v);
      break;
    }
    case T::VelocityVolume:
      if (currentValue(row::MpeKeys) <= 0.5f) setVoicesVelocityVolume(v);
      break;
    case T::VelocityLpg: setVoicesVelocityLpg(v); break;
    case T::NoteHold:
      runHoldNoteChange(v != 0.0f);
      if (!dispatchArpFlag.load()) applyToVoices(tevra::VoiceParamId::NoteHold, v);
      break;
    case T::PitchBend:
      setPitchBendValue(clampFloat(v, -8192.0f, 8192.0f));
      runProcessPitchBend();
      break;
    case T::PitchBendRangeUp:
      setPitchBendRanges(toIndex(v, 0, 12), pitchBendRangeDown.load());
      runProcessPitchBend();
      break;
    case T::PitchBendRangeDown:
      setPitchBendRanges(pitchBendRangeUp.load(), toIndex(v, 0, 12));
      runProcessPitchBend();
      break;
    case T::OutputGain: setOutputGainTarget(EffectsChain::gainForDecibels(v)); break;
    case T::LimiterOn: setLimiterSwitch(v); break;
    case T::MpeRouting: setMpeRoutingDepth(p.arg / 8, p.arg % 8, v); break;
    case T::LfoFrequency: setLfoFrequency(p.arg, v); break;
    case T::LfoShape: {
      // The integer part is the shape, in the order of the shape names;
      // anything outside them is a sine.
      const int shape = std::isfinite(v) ? toIndex(v, -1, 6) : 0;
      setLfoShape(p.arg, shape >= 0 && shape <= 5 ? shape : 0);
      break;
    }
    case T::LfoRetrigger: setLfoRetrigger(p.arg, toIndex(v, 0, 2)); break;
    case T::LfoSync: setLfoSync(p.arg, v != 0.0f); break;
    case T::LfoSyncFraction: setLfoSyncFraction(p.arg, toIndex(v, 0, 17)); break;
    case T::LfoPhase: setLfoPhase(p.arg, v); break;
    case T::LfoFadeIn: setLfoFadeIn(p.arg, v); break;
    case T::LfoAmount: setLfoDestinationAmount(p.arg, v); break;
    case T::FilterOn: setVoiceFiltersOn(v == 1.0f); break;
    case T::FilterCutoff: setFilterCutoff(clampFloat(v, 0.0f, 1.0f)); break;
    case T::FilterResonance: setFilterResonance(clampFloat(v, 0.1f, 5.0f)); break;
    case T::DistInput: setDistortion(0, v); break;
    case T::DistMix: setDistortion(1, v); break;
    case T::DistStrength: setDistortion(2, v); break;
    case T::DistModel: setDistortionModel(toIndex(v, 0, 4)); break;
    case T::ModulationSelect: setModulationSelect(v); break;
    case T::ModulationMix: setModulationMix(v); break;
    case T::ChorusRate: setChorus(0, v); break;
    case T::ChorusDepth: setChorus(1, v); break;
    case T::ChorusFeedback: setChorus(2, v); break;
    case T::PhaserRate: setPhaser(0, v); break;
    case T::PhaserDepth: setPhaser(1, v); break;
    case T::PhaserFrequency: setPhaser(2, v); break;
    case T::PhaserFeedback: setPhaser(3, v); break;
    case T::Delay: setDelay(p.arg, v); break;
    case T::ReverbTime: setReverbTime(0.9f * v); break;
    case T::ReverbDamping: setReverbDamping(0.05f + 0.95f * v); break;
    case T::ReverbMix: setReverbMix(v); break;
    case T::ReverbDiffusion: setReverbDiffusion(v); break;
  }
}

void PluginProcessor::dispatchModeChecks(int index, float v) {
  // The three are checked together, from the values last handed in rather
  // than from the tree: a lane plays its value while the parameter keeps its
  // own, and a change of one of the others must not undo it.
  if (index == row::GlobalPolyphony) dispatchedPolyphony.store(v);
  else if (index == row::Arpeggiator) dispatchedArpeggiator.store(v);
  else if (index == row::ArpMode) dispatchedArpMode.store(v);

  // The host's thread and the message thread may both get here at once: each
  // flag is taken over by exchange so that only one of them acts on a change.
  const bool poly = dispatchedPolyphony.load() != 0.0f;
  if (dispatchPolyFlag.exchange(poly) != poly) {
    if (!poly) releaseVoicesExceptNewest();  // poly to mono keeps the newest voice
    setRenderPolyMode(poly);
  }

  const bool arp = dispatchedArpeggiator.load() != 0.0f;
  if (dispatchArpFlag.exchange(arp) != arp) {
    setRenderArpOn(arp);
    runAllNotesOff();
  }

  const int mode = toIndex(dispatchedArpMode.load(), 0, 6);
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
    setVoicesVelocityVolume(currentValue(row::OscVelVolAmount));
    setVoicesVelocityLpg(currentValue(row::OscVelModAmount));
    requestVoicesMpeGainReset();
  }
}

void PluginProcessor::dispatchEngine(float v) {
  const int engine = toIndex(v, 0, osc::kNumEngineSlots - 1);
  applyToVoices(tevra::VoiceParamId::Engine, static_cast<float>(engine));
  reloadOscUserData(engine);
}

void PluginProcessor::syncGainModDepthsFromApvts() {
  setMpeRoutingDepth(0, 7, currentValue(row::MpePitchBendToGain));
  setMpeRoutingDepth(1, 7, currentValue(row::MpePressureToGain));
  setMpeRoutingDepth(2, 7, currentValue(row::MpeTimbreToGain));
}

// ---- editor work, always on the message thread ----

void PluginProcessor::handlePendingEditorWork() {
  JUCE_ASSERT_MESSAGE_THREAD
  const bool restored = pendingRestoreHooks.exchange(false);
  if (activeEditor.load() == nullptr) return;
  if (restored) finishRestoreOnEditor();
}
