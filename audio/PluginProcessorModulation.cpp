#include "PluginProcessor.h"

#include "OscVoice.h"

// The render's modulation stages: the XY mix of the LFOs, the arpeggiator's
// step, the LFO advance and each voice's modulation record.

namespace {

namespace params = quorvex::params;
namespace modulation = tevra::modulation;

constexpr int kEnabledRows[modulation::kNumSources] = {
    params::rowOf("LFO 1 Enabled"), params::rowOf("LFO 2 Enabled"), params::rowOf("LFO 3 Enabled"),
    params::rowOf("LFO 4 Enabled")};

// Pad positions in destination order: Freq, Timbre, Morph, Harmonics, Cutoff, Pan.
constexpr int kPadXRows[modulation::kNumDestinations] = {
    params::rowOf("LFO Freq X Pos"),      params::rowOf("LFO Timbre X Pos"), params::rowOf("LFO Morph X Pos"),
    params::rowOf("LFO Harmonics X Pos"), params::rowOf("LFO Cutoff X Pos"), params::rowOf("LFO Pan X Pos")};
constexpr int kPadYRows[modulation::kNumDestinations] = {
    params::rowOf("LFO Freq Y Pos"),      params::rowOf("LFO Timbre Y Pos"), params::rowOf("LFO Morph Y Pos"),
    params::rowOf("LFO Harmonics Y Pos"), params::rowOf("LFO Cutoff Y Pos"), params::rowOf("LFO Pan Y Pos")};

}  // namespace

// Once per host block, before the internal blocks.
void PluginProcessor::mixLfoDepths() {
  bool enabled[modulation::kNumSources];
  float cornerX[modulation::kNumSources];
  float cornerY[modulation::kNumSources];
  for (int i = 0; i < modulation::kNumSources; ++i) {
    enabled[i] = currentValue(kEnabledRows[i]) > 0.5f;  // a missing value counts as off
    cornerX[i] = LFOUtils::lfoPositions[static_cast<size_t>(i)].x;
    cornerY[i] = LFOUtils::lfoPositions[static_cast<size_t>(i)].y;
  }
  float x[modulation::kNumDestinations];
  float y[modulation::kNumDestinations];
  for (int d = 0; d < modulation::kNumDestinations; ++d) {
    x[d] = currentValue(kPadXRows[d]);
    y[d] = currentValue(kPadYRows[d]);
  }
  modulationManager.mixPads(x, y, enabled, cornerX, cornerY);
}

// Once per full internal block, after the block's MIDI.
void PluginProcessor::runArpeggiatorStep() {
  if (!arpOn.load()) return;
  if (!arpeggiator.stepDue(arpTiming) || heldNotes.noActiveNotes()) return;

  using Step = Arpeggiator::Step;
  const Step step = arpeggiator.nextStep(heldNotes);
  auto channelOf = [this](int note) { return note >= 0 && note < 128 ? noteChannels[static_cast<size_t>(note)] : -1; };
  const int newest = activeVoices.last();
  const bool hasNewest = newest >= 0 && newest < tevra::kNumVoices;

  switch (step.kind) {
    case Step::Nothing: break;
    case Step::Rest:
      if (step.chordMode) {
        for (int v = 0; v < tevra::kNumVoices; ++v) voiceNoteOff(v, true);
      } else if (hasNewest) {
        voiceNoteOff(newest, true);
      }
      break;
    case Step::ChordNotes:
      // Voice k plays the k-th held note; voices without one stay released.
      for (int k = 0; k < tevra::kNumVoices; ++k) {
        voiceNoteOff(k, true);
        if (k >= step.chordCount) continue;
        const int note = step.chord[k];
        voiceNoteOn(k, note, Arpeggiator::kVelocity);
        startPolyNote(note, Arpeggiator::kVelocity, channelOf(note));
      }
      break;
    case Step::Note: {
      const int channel = channelOf(step.channelNote);
      if (polyMode.load()) {
        if (hasNewest) voiceNoteOff(newest, true);
        startPolyNote(step.note, Arpeggiator::kVelocity, channel);
      } else {
        if (hasNewest) voiceNoteOff(newest, false);
        monophonicNoteOn(step.note, Arpeggiator::kVelocity, channel);
      }
      break;
    }
  }
}

// Once per full internal block, after the MPE step: LFO 1's rate follows the
// MPE value of each sounding voice's channel, then all LFOs advance.
void PluginProcessor::advanceModulation() {
  float amounts[tevra::kNumVoices];
  for (int v = 0; v < tevra::kNumVoices; ++v)
    amounts[v] =
        voices[v].isActive() ? mpeManager.outputsFor(voiceChannels[static_cast<size_t>(v)]).lfo1Speed : 0.0f;
  modulationManager.setLfo1RateModulations(amounts);
  modulationManager.process();
}

void PluginProcessor::voiceModulation(int voice, tevra::VoiceModulation& out) const {
  modulationManager.fill(voice, out.lfo);
  out.mpe = mpeManager.outputsFor(voiceChannels[static_cast<size_t>(voice)]);
}
