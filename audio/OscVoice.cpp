#include "OscVoice.h"

#include <cmath>
#include <cstring>

#include "dsplib/Float4.h"

namespace tevra {

namespace {

using dsplib::Float4;

constexpr float kPi = 3.14159265358979323846f;
constexpr float kAccent = 0.8f;
// An LFO takes the place of the amount at full depth: shape(1).
constexpr float kLfoDepth = 0.9975f;

// NaN goes to the low end: a broken modulation value must not reach an engine.
inline float Clamp(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// Truncates toward zero after clamping, so no float outside lo..hi (or NaN)
// is ever converted to an index.
inline int ClampToIndex(float x, int lo, int hi) {
  if (!(x >= static_cast<float>(lo))) return lo;
  if (x >= static_cast<float>(hi)) return hi;
  return static_cast<int>(x);
}

// Modulation amounts are shaped with a small dead zone around 0.
inline float Shape(float a) {
  const float m = std::fabs(a) - 0.05f;
  return a * (m > 0.05f ? m : 0.05f) * 1.05f;
}

}  // namespace

OscVoice::OscVoice() {
  for (auto& p : parameters) p.store(0.0f, std::memory_order_relaxed);

  sixOpEnvelope.setParameters({0.01f, 0.1f, 0.5f, 0.05f});

  osc::Engine* const byInternalSlot[osc::kNumEngineSlots] = {
      &virtualAnalogVcf, &phaseDistortion, &sixOp,    &sixOp,    &sixOp,     &waveTerrainEngine,
      &stringMachine,    &chiptune,        &virtualAnalog, &waveshaping, &fm,  &grain,
      &additive,         &wavetable,       &chord,    &speech,   &swarm,     &noise,
      &particle,         &string,          &modal,    &bassDrum, &snareDrum, &hiHat};
  for (int i = 0; i < osc::kNumEngineSlots; ++i) {
    engines[i] = byInternalSlot[i];
    engines[i]->main_output_gain = osc::kEngineSlots[i].main_gain;
    engines[i]->aux_output_gain = osc::kEngineSlots[i].aux_gain;
    engines[i]->output_is_enveloped = osc::kEngineSlots[i].enveloped;
  }

  // Every engine carves its buffers from the start of the same arena; only
  // the current one may touch them, and a switch resets it.
  allocator = std::make_unique<dsplib::BufferAllocator>(arena, sizeof(arena));
  for (int i = 0; i < engineCount; ++i) {
    allocator->Reset();
    engines[i]->Init(allocator.get());
  }
}

void OscVoice::prepareToPlay(float newSampleRate, int /*blockSize*/) {
  applyPendingRequests();
  sampleRate = newSampleRate;
  if (currentEngine >= 0 && currentEngine < engineCount)
    engines[currentEngine]->SetSampleRate(newSampleRate);
  amplitudeEnvelope.setSampleRate(newSampleRate);
  sixOpEnvelope.setSampleRate(newSampleRate);
  amplitudeEnvelope.reset();

  switchRampLength = static_cast<int>(
      std::floor(static_cast<double>(param(VoiceParamId::RampTime)) * newSampleRate));
  if (switchRampLength < 0) switchRampLength = 0;
  switchRamp.reset(switchRampLength);

  // The 60 ms fall of the MPE gain; the product is taken in double.
  mpeGainRampLength =
      static_cast<int>(std::floor(static_cast<double>(newSampleRate) * static_cast<double>(0.06f)));
  mpeGain.reset(mpeGainRampLength);
  mpeGain.setCurrentAndTargetValue(1.0f);
}

void OscVoice::setParameter(VoiceParamId id, float value) {
  const int index = static_cast<int>(id);
  if (index < 0 || index >= kNumVoiceParams) return;
  auto& slot = parameters[index];
  if (id == VoiceParamId::Engine) {
    slot.store(static_cast<float>(osc::UserToInternal(ClampToIndex(value, 0, osc::kNumEngineSlots - 1))),
               std::memory_order_relaxed);
  } else if (id == VoiceParamId::NoteHold) {
    // Only the mode: when hold goes off the processor releases the notes
    // whose keys are up, and a key still down keeps its note sounding.
    gatedMode.store(value == 0.0f, std::memory_order_relaxed);
  } else {
    slot.store(value, std::memory_order_relaxed);
    if (id == VoiceParamId::Harmonics) pendingRequests.fetch_or(RequestSixOpRelease);
    if (id == VoiceParamId::RampTime) pendingRequests.fetch_or(RequestRampReset);
  }
}

void OscVoice::requestNoteOff(bool allowRelease) {
  pendingRequests.fetch_or(allowRelease ? RequestRelease : RequestStop);
}

void OscVoice::setUserData(const uint8_t* data, bool hasCustomData) {
  const bool custom = hasCustomData && data != nullptr;
  if (custom) std::memcpy(userData, data, sizeof(userData));
  customData.store(custom, std::memory_order_relaxed);
  reloadPending.store(true, std::memory_order_release);
}

void OscVoice::applyPendingRequests() {
  if (pendingRequests.load(std::memory_order_relaxed) == 0) return;
  const int r = pendingRequests.exchange(0);
  if (r & RequestRampReset) {
    const double len = std::floor(static_cast<double>(param(VoiceParamId::RampTime)) * sampleRate);
    switchRampLength = len > 0.0 ? static_cast<int>(len < 1.0e9 ? len : 1.0e9) : 0;
    switchRamp.reset(switchRampLength);
  }
  if ((r & RequestSixOpRelease) && sixOpCurrent && isGatedMode()) releaseNote(true);
  if (r & RequestStop)
    releaseNote(false);
  else if (r & RequestRelease)
    releaseNote(true);
}

float OscVoice::velocityGainFor(float v) const {
  const float s = velocityVolumeAmount.load(std::memory_order_relaxed);
  return s >= 0.0f ? v * s + (1.0f - s) : v * s + 1.0f;
}

void OscVoice::noteOn(int newNote, int newVelocity) {
  applyPendingRequests();

  if (sixOpCurrent) {
    gate = false;
    osc::EngineParameters p;
    p.trigger_flags = osc::TriggerFreeRunning;
    p.pitch = static_cast<float>(newNote);
    p.timbre = param(VoiceParamId::Timbre);
    p.morph = param(VoiceParamId::Morph);
    p.harmonics = param(VoiceParamId::Harmonics);
    p.accent_level = kAccent;
    bool enveloped = engines[currentEngine]->output_is_enveloped;
    engines[currentEngine]->Render(p, mainOut, auxOut, 0, &enveloped);
  }

  amplitudeEnvelope.noteOn();
  noteStartPending = true;
  note.store(newNote, std::memory_order_relaxed);
  velocity = static_cast<float>(newVelocity < 0 ? 0 : (newVelocity > 127 ? 127 : newVelocity)) / 127.0f;
  keyDown = true;
  velocityGain = velocityGainFor(velocity);
  mpeGainSnap = true;
  latchedHarmonics = Clamp(param(VoiceParamId::Harmonics) + harmonicsLfoOffsetAtLatch, 0.0f, 1.0f);
}

void OscVoice::noteOff(bool allowRelease) {
  applyPendingRequests();
  releaseNote(allowRelease);
}

void OscVoice::releaseNote(bool allowRelease) {
  keyDown = false;
  amplitudeEnvelope.noteOff(allowRelease);
  if (sixOpCurrent) {
    noteStartPending = false;
    gate = false;
  } else if (currentEngine == kSpeechSlot) {
    // Speech keeps talking through the release, at the gain of velocity 0.
    velocity = 0.0f;
    velocityGain = velocityGainFor(0.0f);
  }
}

void OscVoice::switchEngine(int slot, int userNumber, float baseNote) {
  osc::Engine* engine = engines[slot];
  const uint8_t* data = nullptr;
  if (customData.load(std::memory_order_relaxed))
    data = userData;
  else if (osc::IsSixOpSlot(slot))
    data = slot_types::BuiltInSixOpBank(osc::kEngineSlots[slot].dx7_bank);

  engine->LoadUserData(data);
  engine->SetSampleRate(sampleRate);
  engine->Reset();

  mainPost.limiterPeak = 0.5f;
  currentEngine = slot;
  sixOpCurrent = osc::IsSixOpSlot(slot);
  waveTerrain = (userNumber == osc::user_engine::kWaveTerrain);

  if (sixOpCurrent) {
    sixOpEnvelope.noteOn();
    patchChangePending = false;
    osc::EngineParameters p;
    p.trigger_flags = osc::TriggerFreeRunning;
    p.pitch = baseNote;
    p.timbre = param(VoiceParamId::Timbre);
    p.morph = param(VoiceParamId::Morph);
    p.harmonics = param(VoiceParamId::Harmonics);
    p.accent_level = kAccent;
    bool enveloped = engine->output_is_enveloped;
    engine->Render(p, mainOut, auxOut, 0, &enveloped);
  }

  // The new engine hears the sounding note as a fresh start.
  if (!amplitudeEnvelope.isIdle()) noteStartPending = true;

  if (firstSelection) {
    firstSelection = false;
  } else {
    switchRamp.setCurrentAndTargetValue(0.0f);
    switchRamp.setTargetValue(1.0f);
  }
}

// Engine choice: the parameter's slot, moved by the MPE engine value with
// hysteresis in user-facing order. Inline up to the check that nothing moved,
// which is what nearly every block finds.
inline int OscVoice::getMPEEngineIndex(float engineParameter) {
  const int s0 = ClampToIndex(engineParameter, 0, osc::kNumEngineSlots - 1);
  const int32_t user = osc::InternalToUser(s0);
  const float base = static_cast<float>(user);
  if (engineChoiceValid && base == engineChoiceBase && mpeEngineOffset == engineChoiceOffset &&
      engineQuantizer.last == engineChoiceLast)
    return osc::UserToInternal(engineChoiceLast);
  return chooseEngine(user);
}

int OscVoice::chooseEngine(int32_t user) {
  const float base = static_cast<float>(user);
  const int32_t before = engineQuantizer.last;
  const int q = engineQuantizer.Process(base, mpeEngineOffset);
  // Only a step that did not move repeats itself: the hysteresis looks at the last step.
  engineChoiceValid = q == before;
  engineChoiceBase = base;
  engineChoiceOffset = mpeEngineOffset;
  engineChoiceLast = q;
  return osc::UserToInternal(q);
}

bool OscVoice::renderBlock(const VoiceModulation& mod, float* left, float* right) {
  if (!startBlock(mod)) return false;
  renderEngine();
  ChannelPostProcessor::GateLane lanes[2];
  ChannelPostProcessor::ProcessGates(lanes, afterEngine(lanes), kBlockSize);
  finishBlock(left, right);
  return true;
}

bool OscVoice::startBlock(const VoiceModulation& mod) {
  applyPendingRequests();
  filterModulationValue = filterModulation(mod);
  if (amplitudeEnvelope.isIdle()) return false;

  // MPE gain: a rise is taken at once, a fall ramps over 60 ms. Below -1 the
  // voice stays muted rather than coming back at full gain.
  {
    const float x = Clamp(mod.mpe.gain + 1.0f, 0.0f, 1.0f);
    const float x2 = x * x;
    const float newGain = x2 * x2;
    // Looked at before it is taken: an exchange every block costs a locked instruction.
    if (mpeGainResetRequest.load(std::memory_order_relaxed) && mpeGainResetRequest.exchange(false))
      mpeGain.setCurrentAndTargetValue(1.0f);
    if (mpeGainSnap) {
      mpeGain.setCurrentAndTargetValue(newGain);
      mpeGainSnap = false;
    } else if (newGain >= mpeGain.getCurrentValue()) {
      mpeGain.setCurrentAndTargetValue(newGain);
    } else {
      mpeGain.setTargetValue(newGain);
    }
  }

  mpeNoteOffset = mod.mpe.frequency;
  mpeHarmonicsOffset = mod.mpe.harmonics;
  mpeTimbreOffset = mod.mpe.timbre;
  mpeMorphOffset = mod.mpe.morph;
  mpeEngineOffset = mod.mpe.engine;
  panOffset = mod.lfo[VoiceModulation::LfoPan].value;

  // One read of every parameter per block.
  float p[kNumVoiceParams];
  // Unrolled: as a loop the copy cost a quarter of the block's start.
#pragma GCC unroll 17
  for (int i = 0; i < kNumVoiceParams; ++i) p[i] = parameters[i].load(std::memory_order_relaxed);
  auto P = [&p](VoiceParamId id) { return p[static_cast<int>(id)]; };

  const bool gated = isGatedMode();
  const bool patched = gated && currentEngine != kChiptuneSlot;
  const float vf = 1.0f + (velocity - 1.0f) * velocityModAmount.load(std::memory_order_relaxed);
  const float timbreAmount = P(VoiceParamId::TimbreMod) * vf;
  const float fmAmount = P(VoiceParamId::FmMod) * vf;
  const float morphAmount = P(VoiceParamId::MorphMod) * vf;
  const float baseNote = static_cast<float>(note.load(std::memory_order_relaxed)) + pitchBend.load(std::memory_order_relaxed);
  {
    // Called only when a value moved; it would return at once otherwise.
    const CustomJuceADSR::Parameters want{P(VoiceParamId::Attack), P(VoiceParamId::Decay),
                                          P(VoiceParamId::Sustain), P(VoiceParamId::Release)};
    const CustomJuceADSR::Parameters& held = amplitudeEnvelope.getParameters();
    if (!(want.attack == held.attack && want.decay == held.decay && want.sustain == held.sustain &&
          want.release == held.release))
      amplitudeEnvelope.setParameters(want);
  }

  // Gate: on ordinary engines up for exactly one block per note start, on the
  // six-operator engines until the note-off.
  const bool oldGate = gate;
  if (oldGate && !sixOpCurrent) gate = false;
  if (!oldGate && !amplitudeEnvelope.isIdle() && noteStartPending) {
    gate = true;
    lowPassGate.rampUp = true;
    decayEnvelope = 1.0f;
    noteStartPending = false;
  }
  const bool newGate = gate;

  {
    const int slot = getMPEEngineIndex(P(VoiceParamId::Engine));
    const bool reload = reloadPending.load(std::memory_order_acquire) &&
                        reloadPending.exchange(false, std::memory_order_acq_rel);
    if (slot != currentEngine || reload) switchEngine(slot, osc::InternalToUser(slot), baseNote);
  }
  osc::Engine* engine = engines[currentEngine];

  const float frequency = (P(VoiceParamId::Frequency) + previousFrequency) * 0.5f;
  previousFrequency = P(VoiceParamId::Frequency);

  int trigger = osc::TriggerFreeRunning;
  if (patched) trigger = ((!oldGate && newGate) ? osc::TriggerEdge : 0) + (newGate ? osc::TriggerGateHigh : 0);

  if (!shortDecayValid || !(P(VoiceParamId::LpgDecay) == shortDecayControl) || !(sampleRate == shortDecayRate)) {
    shortDecayControl = P(VoiceParamId::LpgDecay);
    shortDecayRate = sampleRate;
    shortDecayValue = (2400.0f / sampleRate) * PitchRatio(-96.0f * shortDecayControl);
    shortDecayValid = true;
  }
  const float shortDecay = shortDecayValue;
  decayEnvelope *= 1.0f - 2.0f * shortDecay;

  const VoiceModulation::Lfo& lfoHarmonics = mod.lfo[VoiceModulation::LfoHarmonics];
  const float liveHarmonics = P(VoiceParamId::Harmonics) + lfoHarmonics.value + mpeHarmonicsOffset;
  float harmonics;
  if (!sixOpCurrent) {
    harmonics = Clamp(liveHarmonics, 0.0f, 1.0f);
    harmonicsLfoOffsetAtLatch = 0.0f;
  } else {
    // A new patch waits until the old one has faded out.
    harmonics = latchedHarmonics;
    const int a = patchQuantizer.Process(0.0f, latchedHarmonics);
    const int b = patchQuantizer.Process(0.0f, Clamp(liveHarmonics, 0.0f, 1.0f));
    if (a != b) {
      sixOpEnvelope.noteOff(true);
      patchChangePending = true;
    }
    if (patchChangePending && sixOpEnvelope.getLevel() <= 0.01f) {
      latchedHarmonics = liveHarmonics;
      harmonics = Clamp(liveHarmonics, 0.0f, 1.0f);
      harmonicsLfoOffsetAtLatch = lfoHarmonics.value;
      trigger = osc::TriggerEdge | osc::TriggerGateHigh;
      sixOpEnvelope.noteOn();
      patchChangePending = false;
    }
  }

  float envelopeAmount = 1.0f;
  float timbreEnvelopeAmount = 1.0f;
  if (currentEngine == kChiptuneSlot) {
    if (patched && !mod.lfo[VoiceModulation::LfoTimbre].active) {
      slot_types::SetChipEnvelope(chiptune, timbreAmount, 0);
      timbreEnvelopeAmount = 0.0f;
    } else {
      slot_types::SetChipEnvelope(chiptune, 2.0f, 0);
    }
  } else if (currentEngine == kSpeechSlot) {
    envelopeAmount = Clamp(2.0f - 6.0f * harmonics, 0.0f, 1.0f);
    slot_types::SetProsodyDepth(
        speech, patched && !mod.lfo[VoiceModulation::LfoFrequency].active ? fmAmount : 0.0f, 0);
    slot_types::SetWordRate(
        speech, patched && !mod.lfo[VoiceModulation::LfoMorph].active ? morphAmount : 0.0f, 0);
  }

  auto modulate = [&](const VoiceModulation::Lfo& lfo, float base, float amount, float envelopeTerm,
                      float defaultTerm) {
    if (lfo.active) return base + kLfoDepth * lfo.value;
    return base + Shape(amount) * (patched ? envelopeTerm : defaultTerm);
  };
  osc::EngineParameters ep;
  ep.trigger_flags = trigger;
  ep.pitch = Clamp(modulate(mod.lfo[VoiceModulation::LfoFrequency],
                            baseNote + frequency + mpeNoteOffset, fmAmount,
                            envelopeAmount * decayEnvelope * decayEnvelope * 48.0f, 1.0f),
                   -119.0f, 120.0f);
  ep.timbre = Clamp(modulate(mod.lfo[VoiceModulation::LfoTimbre],
                             P(VoiceParamId::Timbre) + mpeTimbreOffset, timbreAmount,
                             timbreEnvelopeAmount * decayEnvelope, 0.0f),
                    0.0f, 1.0f);
  ep.morph = Clamp(modulate(mod.lfo[VoiceModulation::LfoMorph], P(VoiceParamId::Morph) + mpeMorphOffset,
                            morphAmount, envelopeAmount, 0.0f),
                   0.0f, 1.0f);
  ep.harmonics = harmonics;
  ep.accent_level = kAccent;

  if (displayState != nullptr)
    displayState->publish((ep.pitch + 119.0f) / 239.0f, ep.timbre, ep.harmonics, ep.morph,
                          !amplitudeEnvelope.isIdle());

  blockEngineParameters = ep;
  blockSelfEnveloped = engine->output_is_enveloped;
  blockShortDecay = shortDecay;
  blockVelocityFactor = vf;
  blockLpgDecay = P(VoiceParamId::LpgDecay);
  blockLpgColor = P(VoiceParamId::LpgColor);
  blockOutput = ClampToIndex(P(VoiceParamId::Output), 0, 3);
  blockHeldLevel = gated ? 1.0f : (keyDown ? P(VoiceParamId::Sustain) : 0.0f);
  return true;
}

void OscVoice::renderEngine() {
  engines[currentEngine]->Render(blockEngineParameters, mainOut, auxOut, kBlockSize, &blockSelfEnveloped);
}

bool OscVoice::joinTogether(TogetherRender& together) {
  const osc::Engine* engine = engines[currentEngine];
  if (engine == &fm && together.fmCount < kTogether) {
    const int k = together.fmCount++;
    together.fm[k] = &fm;
    together.fmParameters[k] = &blockEngineParameters;
    together.fmOut[k] = mainOut;
    together.fmAux[k] = auxOut;
    return true;
  }
  if (engine == &sixOp && !together.aloneBefore && together.sixOpCount < kTogether) {
    const int k = together.sixOpCount++;
    together.sixOp[k] = &sixOp;
    together.sixOpParameters[k] = &blockEngineParameters;
    together.sixOpOut[k] = mainOut;
    together.sixOpAux[k] = auxOut;
    return true;
  }
  together.aloneBefore = true;
  return false;
}

void TogetherRender::render() {
  constexpr auto kSize = static_cast<size_t>(OscVoice::kBlockSize);
  slot_types::FMEngine::RenderTogether(fm, fmParameters, fmOut, fmAux, fmCount, kSize);
  slot_types::SixOpEngine::RenderTogether(sixOp, sixOpParameters, sixOpOut, sixOpAux, sixOpCount,
                                          kSize);
  fmCount = 0;
  sixOpCount = 0;
  aloneBefore = false;
}

int OscVoice::afterEngine(ChannelPostProcessor::GateLane* gates) {
  osc::Engine* engine = engines[currentEngine];
  const bool selfEnveloped = blockSelfEnveloped;
  if (sixOpCurrent) {
    for (int i = 0; i < kBlockSize; ++i) {
      if (std::isnan(mainOut[i])) mainOut[i] = 0.0f;
      if (std::isnan(auxOut[i])) auxOut[i] = 0.0f;
    }
  } else if (waveTerrain) {
    for (int i = 0; i < kBlockSize; ++i) {
      mainOut[i] = Clamp(mainOut[i], -1.0f, 1.0f);
      auxOut[i] = Clamp(auxOut[i], -1.0f, 1.0f);
    }
  }

  if (selfEnveloped)
    lowPassGate.bypass();
  else
    lowPassGate.advance(blockShortDecay, blockLpgDecay, blockLpgColor, blockEngineParameters.pitch,
                        blockVelocityFactor, sampleRate, engine->sample_rate);
  // The gate filters run later, beside those of the other voices. The lanes
  // go straight to the caller's list: a copy kept here and read back whole
  // stalled on the stores that had just written it in pieces.
  int count = 0;
  if (mainPost.processGain(engine->main_output_gain, selfEnveloped, lowPassGate.filterFrequency,
                           lowPassGate.hfBleed, mainOut, kBlockSize, gates[count]))
    ++count;
  if (auxPost.processGain(engine->aux_output_gain, selfEnveloped, lowPassGate.filterFrequency,
                          lowPassGate.hfBleed, auxOut, kBlockSize, gates[count]))
    ++count;
  blockFreeAmplitude = selfEnveloped && !sixOpCurrent;
  return count;
}

void OscVoice::finishBlock(float* left, float* right) {
  static_assert(kBlockSize % 4 == 0, "the products go four samples at a time");
  // Routing to the two channels, with the LFO pan; the pan law is taken
  // again only when the pan moves.
  const float pan = panOffset;
  if (!panLawValid || !(pan == panLawPan)) {
    const float angle = pan < -1.0f ? 0.0f : ((pan < 1.0f ? pan : 1.0f) + 1.0f) * (kPi / 4.0f);
    panLawCos = std::cos(angle);
    panLawSin = std::sin(angle);
    panLawPan = pan;
    panLawValid = true;
  }
  const float c = panLawCos;
  const float s = panLawSin;
  const float* const m = mainOut;
  const float* const a = auxOut;
  // One loop per routing, so that none branches per sample.
  switch (blockOutput) {
    case 0:
      for (int i = 0; i < kBlockSize; ++i) {
        workLeft[i] = c * m[i];
        workRight[i] = s * m[i];
      }
      break;
    case 1:
      for (int i = 0; i < kBlockSize; ++i) {
        workLeft[i] = c * a[i];
        workRight[i] = s * a[i];
      }
      break;
    case 2:
      if (pan == 0.0f) {
        for (int i = 0; i < kBlockSize; ++i) workLeft[i] = workRight[i] = m[i] + a[i];
      } else {
        for (int i = 0; i < kBlockSize; ++i) {
          const float sum = m[i] + a[i];
          workLeft[i] = c * sum;
          workRight[i] = s * sum;
        }
      }
      break;
    default:
      if (pan == 0.0f) {
        for (int i = 0; i < kBlockSize; ++i) {
          workLeft[i] = m[i];
          workRight[i] = a[i];
        }
      } else {
        for (int i = 0; i < kBlockSize; ++i) {
          workLeft[i] = c * m[i] + s * a[i];
          workRight[i] = c * a[i] + s * m[i];
        }
      }
      break;
  }

  // Envelopes and gains: the left pass, then the right pass, each advancing
  // the envelopes and ramps once per sample. The outputs start from +0 (not
  // copies of the products), as a sum into a cleared buffer does.
  const bool freeAmplitude = blockFreeAmplitude;
  const float heldLevel = blockHeldLevel;
  const float* const work[2] = {workLeft, workRight};
  float* const out[2] = {left, right};
  // Nothing moves while the envelopes sustain and neither ramp runs: the
  // same products with the values held.
  const bool steady = (freeAmplitude || amplitudeEnvelope.getState() == CustomJuceADSR::Sustain) &&
                      (!sixOpCurrent || sixOpEnvelope.getState() == CustomJuceADSR::Sustain) &&
                      !mpeGain.isSmoothing() && !switchRamp.isSmoothing();
  if (steady) {
    const float e = freeAmplitude ? heldLevel : amplitudeEnvelope.getNextSample();
    const float sixOpLevel = sixOpCurrent ? sixOpEnvelope.getNextSample() : 1.0f;
    const float gain = mpeGain.getTargetValue() * velocityGain;
    const float ramp = switchRamp.getTargetValue();
    // Four samples to a vector: the outputs may lie anywhere, so the
    // compiler would not vectorise these loops itself.
    const Float4 zero = Float4::Fill(0.0f), e4 = Float4::Fill(e), six4 = Float4::Fill(sixOpLevel),
                 gain4 = Float4::Fill(gain), ramp4 = Float4::Fill(ramp);
    for (int ch = 0; ch < 2; ++ch) {
      const float* const w = work[ch];
      float* const o = out[ch];
      for (int i = 0; i < kBlockSize; i += 4) {
        const Float4 x = sixOpCurrent ? Float4::Load(w + i) * six4 : Float4::Load(w + i);
        (zero + x * e4 * gain4 * ramp4).Store(o + i);
      }
    }
    return;
  }
  // The envelopes and ramps first, one step per sample of both passes; then
  // the products, free of calls and branches.
  constexpr int kSteps = 2 * kBlockSize;
  float envelope[kSteps], sixOpLevel[kSteps], gain[kSteps], ramp[kSteps];
  if (freeAmplitude)
    for (int k = 0; k < kSteps; ++k) envelope[k] = heldLevel;
  else
    amplitudeEnvelope.fill(envelope, kSteps);
  if (sixOpCurrent)
    sixOpEnvelope.fill(sixOpLevel, kSteps);
  else
    for (int k = 0; k < kSteps; ++k) sixOpLevel[k] = 1.0f;
  for (int k = 0; k < kSteps; ++k) {
    gain[k] = mpeGain.getNextValue() * velocityGain;
    ramp[k] = switchRamp.getNextValue();
  }
  for (int ch = 0; ch < 2; ++ch) {
    const float* const w = work[ch];
    float* const o = out[ch];
    const int k0 = ch * kBlockSize;
    const Float4 zero = Float4::Fill(0.0f);
    for (int i = 0; i < kBlockSize; i += 4) {
      const int k = k0 + i;
      const Float4 x = sixOpCurrent ? Float4::Load(w + i) * Float4::Load(sixOpLevel + k) : Float4::Load(w + i);
      (zero + x * Float4::Load(envelope + k) * Float4::Load(gain + k) * Float4::Load(ramp + k)).Store(o + i);
    }
  }
}

}  // namespace tevra
