/*
 * Renders one six-operator FM voice: it derives envelope, ratio and level settings from a Patch,
 * and turns each turn's controls into per-operator frequencies and amplitudes. The algorithm
 * table's render calls then run the operators over four sample buses. A turn is Prepare followed
 * by RenderCalls, or Render, which does both. Prepare caches note terms, the pitch ratio,
 * amplitude modulation and operator powers, and recomputes them only when the float bits of their
 * inputs change. After LoadPatch takes a new patch, the next Prepare only derives the settings and
 * renders nothing.
 */
#include "sixop/FmVoice.h"

#include <cmath>
#include <cstring>

#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"
#include "dsplib/Sine.h"
#include "sixop/FmTables.h"

namespace osc {
namespace fm {

// Reduces in 120-semitone steps, each one multiplying the ratio by 1024. For example, 250 becomes
// 130 and then 10, with g = 1024 * 1024.
float SemitonesToRatioReduced(float semitones) {
  // Bounds the reduction loops (and catches NaN); the ratio saturates there.
  if (!(semitones > -1200.0f)) semitones = -1200.0f;
  if (semitones > 1200.0f) semitones = 1200.0f;
  float g = 1.0f;
  while (semitones > 120.0f) {
    semitones -= 120.0f;
    g *= 1024.0f;
  }
  while (semitones < -120.0f) {
    semitones += 120.0f;
    g /= 1024.0f;
  }
  return g * dsplib::PitchRatioFromSemitones(semitones);
}

int ScaleLevel(int level) {
  // This is the quadratic part of the curve. Level 10 gives (26 * 10) >> 3 = 32, and level 14
  // gives 38. The next segments continue with 15 giving 42, 19 giving 46 and 20 giving 48.
  if (level < 15) return ((36 - level) * level) >> 3;
  if (level < 20) return level + 27;
  return level + 28;
}

// ---------------------------------------------------------------------------

void FMLfo::Reset(float one_hz_value) {
  phase = 0.0f;
  frequency = 0.1f;
  delay_phase = 0.0f;
  delay_increment[0] = 0.1f;
  delay_increment[1] = 0.1f;
  value = 0.0f;
  random_value = 0.0f;
  // one_hz is the per-sample phase step of 1 Hz. FMVoice passes 1 / rate.
  one_hz = one_hz_value;
  amp_mod_depth = 0.0f;
  pitch_mod_depth = 0.0f;
  waveform = 0;
  reset_phase = false;
  integral_phase = 0;
}

void FMLfo::Set(const Patch::Lfo& settings) {
  const int speed = settings.rate;
  // Example with speed 99: r = 16335 >> 6 = 255 and m = 11 + (95 >> 4) = 16, so the frequency is
  // about 23.9 Hz times one_hz.
  const int r = speed == 0 ? 1 : (speed * 165) >> 6;
  const int m = r < 160 ? 11 : 11 + ((r - 160) >> 4);
  frequency = static_cast<float>(r * m) * 0.005865f * one_hz;

  if (settings.delay == 0) {
    // With no delay, each increment is so large that delay_phase reaches 1 in the first Step.
    delay_increment[0] = delay_increment[1] = 100000.0f * one_hz;
  } else {
    const int e = 99 - settings.delay;
    // Example with delay 50: e = 49, so a = 17 << 4 = 272 and b = 256. The value a sets the rate
    // of the first half of the delay and b the rate of the second half. b is never below 128.
    const int a = (16 + (e & 15)) << ((e >> 4) + 1);
    int b = a & ~0x7f;
    if (b < 128) b = 128;
    delay_increment[0] = static_cast<float>(a) * 0.005865f * one_hz;
    delay_increment[1] = static_cast<float>(b) * 0.005865f * one_hz;
  }

  waveform = settings.waveform;
  reset_phase = settings.reset != 0;
  amp_mod_depth = static_cast<float>(settings.amp_mod_depth) * 0.01f;
  // Masking with 7 keeps the index inside the 8-entry table.
  pitch_mod_depth = lut_pitch_mod_sensitivity[settings.pitch_mod_sensitivity & 7] *
                    static_cast<float>(settings.pitch_mod_depth) * 0.01f;
}

// p is expected in [0, 1). Waveform 0 is a triangle (1 at p = 0, 0 at p = 0.5), 4 is a sine
// shifted by half a cycle, and 5 holds the value drawn at the last wrap. Any other value gives 0.
float FMLfo::Waveform(float p) const {
  switch (waveform) {
    case 0: return 2.0f * std::fabs(p - 0.5f);
    case 1: return 1.0f - p;
    case 2: return p;
    case 3: return p < 0.5f ? 0.0f : 1.0f;
    case 4: {
      const float x = p + 0.5f;
      return 0.5f + 0.5f * dsplib::SineLookup(x - static_cast<float>(static_cast<int32_t>(x)));
    }
    case 5: return random_value;
    default: return 0.0f;
  }
}

void FMLfo::Step(float n) {
  phase += frequency * n;
  if (phase >= 1.0f) {
    phase -= 1.0f;
    // A new random value is drawn once for each phase wrap.
    random_value = dsplib::DrawUnitFloat();
  }
  value = Waveform(phase);
  // delay_phase uses the first rate until it reaches 0.5 and the second rate after that.
  // SetLfoOutputs ramps only over that second half.
  delay_phase += n * (delay_phase < 0.5f ? delay_increment[0] : delay_increment[1]);
  if (delay_phase > 1.0f) delay_phase = 1.0f;
}

void FMLfo::Scrub(float t) {
  // Computes the position from absolute time instead of adding to it. A new random value is drawn
  // only when the whole-cycle count differs from the previous scrub.
  const float cycles = frequency * t;
  const int32_t whole = static_cast<int32_t>(cycles);
  phase = cycles - static_cast<float>(whole);
  if (whole != integral_phase) {
    integral_phase = whole;
    random_value = dsplib::DrawUnitFloat();
  }
  value = Waveform(phase);
  delay_phase = t * delay_increment[0];
  if (delay_phase > 0.5f) {
    // 0.5 / delay_increment[0] is the sample at which the first half ends. For example, with
    // increment 0.001 and t = 700, delay_phase = 0.5 + 200 * delay_increment[1].
    delay_phase = 0.5f + (t - 0.5f / delay_increment[0]) * delay_increment[1];
    if (delay_phase >= 1.0f) delay_phase = 1.0f;
  }
}

// ---------------------------------------------------------------------------

void FMVoice::Reset(const Algorithms<6>* algorithms, float rate) {
  // With no patch, Prepare returns false until LoadPatch is called.
  current_patch_ = nullptr;
  lfo_.Reset(1.0f / rate);

  algorithms_ = algorithms;
  rate_ = rate;
  one_hz_ = 1.0f / rate;
  base_frequency_ = 55.0f / rate;
  previous_gate_ = false;
  for (auto& o : operator_) o.Reset();
  feedback_state_[0] = feedback_state_[1] = 0.0f;
  patch_ = nullptr;
  patch_changed_ = true;
  // The envelopes scale their increments by 44100 / rate, which is about 0.921 at 47872.34.
  const float scale = 44100.0f / rate;
  for (auto& e : operator_envelope_) e.Init(scale);
  pitch_envelope_.Init(scale);
  velocity_factor_ = 10.0f;
  latched_note_ = 48.0f;
  for (int i = 0; i < 6; ++i) {
    ratios_[i] = 0.0f;
    level_headroom_[i] = 0.0f;
    level_[i] = 0.0f;
  }

  parameters_ = Parameters();
  lfo_pitch_mod_ = 0.0f;
  lfo_amp_mod_ = 0.0f;
  note_frequency_ = 0.0f;
  note_terms_valid_ = false;
  pitch_semitones_ = 0.0f;
  // Sets the cached semitone value and its ratio as a matching pair, so the bit comparison in
  // Prepare stays consistent.
  pitch_ratio_ = SemitonesToRatioReduced(0.0f);
  am_source_ = 0.0f;
  DeriveAmplitudeModulation();
  for (int i = 0; i < 6; ++i) {
    amplitude_exponent_[i] = 0.0f;
    // Each exponent of 0 is paired with its power FastPow2(0).
    amplitude_[i] = FastPow2(0.0f);
  }
}

void FMVoice::LoadPatch(const Patch* patch) {
  // Loading the same pointer again keeps all derived state and the LFO settings. The patch must
  // not be null, because its modulations are read.
  if (patch == current_patch_) return;
  current_patch_ = patch;
  patch_ = patch;
  patch_changed_ = true;
  lfo_.Set(patch->modulations);
}

void FMVoice::SetLfoOutputs(const FMLfo& source) {
  // The ramp is 0 during the first half of the delay and rises linearly to 1. For example,
  // delay_phase 0.75 gives 0.5.
  const float ramp = source.delay_phase < 0.5f ? 0.0f : 2.0f * (source.delay_phase - 0.5f);
  // A value of 0.5 gives no pitch modulation. For amplitude, a value of 1 gives none and a value
  // of 0 gives the full depth.
  lfo_pitch_mod_ = source.pitch_mod_depth * (source.value - 0.5f) * ramp;
  lfo_amp_mod_ = source.amp_mod_depth * (1.0f - source.value) * ramp;
}

void FMVoice::DeriveSettings() {
  const Patch& patch = *patch_;

  // Pitch envelope, in octaves.
  float level[4];
  float increment[4];
  for (int k = 0; k < 4; ++k) {
    // Converts the level to octaves, with the part beyond about ±1 expanded. Level 99 gives about
    // +4, level 0 about -4, and level 50 gives 0.
    const float x = (static_cast<float>(patch.pitch_envelope_level[k]) - 50.0f) * 0.03125f;
    float y = std::fabs(x + 0.02f) - 1.0f;
    if (y < 0.0f) y = 0.0f;
    level[k] = x * (1.0f + 5.3056f * y * y);
  }
  const float pitch_scale = pitch_envelope_.scale();
  for (int k = 0; k < 4; ++k) {
    const float r = static_cast<float>(patch.pitch_envelope_rate[k]) * 0.01f;
    const float q = (1.0f + 192.0f * r * (r * r * r * r + 0.3333f)) / 939329.94f;
    // Each stage moves from the previous stage's level, and stage 0 starts from stage 3. Dividing
    // by that distance gives each stage the same duration for a given rate, whatever its span.
    const float delta = std::fabs(level[k] - level[(k + 3) & 3]);
    if (delta == 0.0f) {
      increment[k] = k == 3 ? q : 0.2f;
    } else {
      increment[k] = q / delta;
    }
    increment[k] *= pitch_scale;
  }
  pitch_envelope_.Set(increment, level);

  for (int i = 0; i < 6; ++i) {
    const Patch::Operator& o = patch.op[i];
    const int scaled_output = ScaleLevel(o.level_out);
    for (int k = 0; k < 4; ++k) {
      // Example: level 99 with output 99 gives 126 + 127 = 253, so the stage level is (253 - 133)
      // / 8 = 15. Any c below 134 gives the floor of 0.0625.
      const int c = (ScaleLevel(o.level[k]) & ~1) + scaled_output;
      level[k] = c < 134 ? 0.0625f : static_cast<float>(c - 133) * 0.125f;
    }
    const float scale = operator_envelope_[i].scale();
    for (int k = 0; k < 4; ++k) {
      const int q = (o.rate[k] * 41) >> 6;
      // Example: rate 99 gives q = 63, so the rate is (7 << 17) / 2^24, about 0.0547.
      const float rate = static_cast<float>((4 + (q & 3)) << (2 + (q >> 2))) *
                         (1.0f / 16777216.0f);
      const float from = level[(k + 3) & 3];
      const float to = level[k];
      if (from == to) {
        increment[k] = 0.6f * rate;
        // An attack stage that stays at level 0 runs 20 times faster.
        if (k == 0 && o.level[0] == 0) increment[k] *= 20.0f;
      } else if (from < to) {
        // Rises are measured from 6.7 upward. A rise that stays entirely at or below 6.7 gets an
        // increment of 1.
        const float from_floor = from > 6.7f ? from : 6.7f;
        const float to_floor = to > 6.7f ? to : 6.7f;
        increment[k] = from_floor == to_floor ? 1.0f : 7.2f * rate / (to_floor - from_floor);
      } else {
        increment[k] = rate / (from - to);
      }
      increment[k] *= scale;
    }
    operator_envelope_[i].Set(increment, level);

    // This caps the velocity and scaling offset that Prepare adds to this operator.
    level_headroom_[i] = static_cast<float>(127 - scaled_output);

    float base;
    float multiplier;
    if (o.mode == 0) {
      base = lut_coarse[o.coarse & 31];
      multiplier = 1.0f + static_cast<float>(o.fine) * 0.01f;
    } else {
      // In fixed mode the semitones come from fine + 100 * (coarse & 3).
      base = static_cast<float>(o.fine + 100 * (o.coarse & 3)) * 0.39864f;
      multiplier = 1.0f;
    }
    // Detune 7 is the centre, and each step is worth 0.015 semitones.
    const float semitones = base + static_cast<float>(o.detune - 7) * 0.015f;
    const float ratio = multiplier * SemitonesToRatioReduced(semitones);
    // The sign marks fixed mode. Prepare multiplies a negative ratio's magnitude by one_hz_
    // instead of by the note frequency.
    ratios_[i] = o.mode == 0 ? ratio : -ratio;
  }
}

void FMVoice::DeriveNoteTerms() {
  const Patch& patch = *patch_;
  const float rate_scaling_note = latched_note_ * 0.33333f - 7.0f;
  for (int i = 0; i < 6; ++i) {
    const Patch::Operator& o = patch.op[i];
    rate_multiplier_[i] =
        Pow2Bits(static_cast<float>(o.rate_scaling) * rate_scaling_note * 0.03125f);

    // The keyboard break point is offset by 15 notes. Notes above it use the right-side depth and
    // curve.
    const float x = latched_note_ - static_cast<float>(o.break_point) - 15.0f;
    const bool right = x > 0.0f;
    const int curve = right ? o.right_curve : o.left_curve;
    const float depth = static_cast<float>(right ? o.right_depth : o.left_depth);
    const float distance = std::fabs(x);
    float c;
    if (curve == 0 || curve == 3) {
      c = distance;
    } else {
      // The cubic curves saturate at a distance of about 95.5 notes, where c reaches 96.
      float u = distance * 0.010467f;
      if (u > 1.0f) u = 1.0f;
      c = 96.0f * u * u * u;
    }
    if (curve < 2) c = -c;
    // Example: depth 99 with a linear curve at distance 10 gives 99 * 10 * 0.02677, about 26.5
    // (negative for curve 0).
    const float scaling = depth * c * 0.02677f;
    note_offset_[i] = scaling + static_cast<float>(o.velocity_sensitivity) * velocity_factor_;
  }
}

void FMVoice::DeriveAmplitudeModulation() {
  for (int k = 0; k < 4; ++k) {
    // With am_source_ at 0, every entry is 2^-6.4, about 0.012. Prepare multiplies the level by
    // one minus this value.
    am_by_sensitivity_[k] = FastPow2(6.4f * (lut_amp_mod_sensitivity[k] * am_source_ - 1.0f));
  }
}

void FMVoice::Render(float* const buses[4], size_t n) {
  // Renders without feedback lanes.
  if (Prepare(n)) RenderCalls(buses, n, nullptr);
}

bool FMVoice::Prepare(size_t n) {
  if (current_patch_ == nullptr) return false;
  if (patch_changed_) {
    DeriveSettings();
    patch_changed_ = false;
    // Marking the note terms stale makes them be derived again with the new operators on the next
    // turn, and this turn renders nothing.
    note_terms_valid_ = false;
    return false;
  }
  const Patch& patch = *patch_;
  const Parameters& p = parameters_;
  const float nf = static_cast<float>(n);

  const float morph = p.morph;
  // Morph 0.5 gives a multiplier of 1, morph 0 gives 16 and morph 1 gives 1/16. The release
  // multiplier peaks at 1 when morph is 0.3.
  const float gate_multiplier = Pow2Bits(8.0f * (0.5f - morph));
  const float release_multiplier = Pow2Bits(-8.0f * std::fabs(morph - 0.3f));
  const float envelope_multiplier = p.gate ? gate_multiplier : release_multiplier;
  // In scrub mode both envelopes are evaluated at the point morph * 1.5 s into a note whose gate
  // lasts 1.5 s.
  const float scrub_time = morph * 1.5f * rate_;
  const float scrub_gate_length = 1.5f * rate_;

  const float pitch_envelope = p.scrub
      ? pitch_envelope_.RenderAtSample(scrub_time, scrub_gate_length)
      : pitch_envelope_.Render(p.gate, nf, envelope_multiplier);
  const float semitones = 12.0f * (pitch_envelope + lfo_pitch_mod_) + p.note - 9.0f;
  // Held notes without pitch modulation keep their pitch bit for bit.
  if (BitsOf(semitones) != BitsOf(pitch_semitones_)) {
    pitch_semitones_ = semitones;
    pitch_ratio_ = SemitonesToRatioReduced(semitones);
  }
  // Example: note 48 gives 39 semitones, so f0 = 13.75 Hz * 2^3.25, about 130.8 Hz, in cycles per
  // sample.
  const float f0 = base_frequency_ * 0.25f * pitch_ratio_;
  note_frequency_ = f0;

  bool rising = false;
  // The gate is latched on every turn, including size-0 turns. Only a change from false to true
  // counts as a note start.
  if (p.gate) rising = !previous_gate_;
  previous_gate_ = p.gate;
  if (rising || p.scrub) {
    // Velocity 0.5 maps to index 8, and NaN maps to 0.
    float index = p.velocity * 16.0f;
    // The cube-root table has 17 entries; keep odd velocities inside it.
    if (!(index > 0.0f)) index = 0.0f;
    if (index > 16.0f) index = 16.0f;
    const float c = dsplib::TableLerp(lut_cube_root, index);
    velocity_factor_ = (c - 0.918f) * 16.0f;
    latched_note_ = p.note;
    note_terms_valid_ = false;
  }
  // Phase reset happens only on a real note start, never on a scrub.
  if (rising && patch.reset_phase) {
    for (auto& o : operator_) o.phase = 0;
  }

  const int algorithm = patch.algorithm & 31;
  // Timbre 0.5 adds nothing, and the range 0..1 gives -16..+16. It is added only to operators that
  // the algorithm marks as modulators.
  const float brightness = (p.timbre - 0.5f) * 32.0f;
  if (!note_terms_valid_) {
    DeriveNoteTerms();
    note_terms_valid_ = true;
  }
  // Amplitude modulation per sensitivity: the same for every operator of a
  // turn, and for every turn while the LFO's depth holds.
  if (BitsOf(lfo_amp_mod_) != BitsOf(am_source_)) {
    am_source_ = lfo_amp_mod_;
    DeriveAmplitudeModulation();
  }
  float* const frequency = block_frequency_;
  float* const amplitude = block_amplitude_;
  for (int i = 0; i < 6; ++i) {
    const Patch::Operator& o = patch.op[i];
    frequency[i] = ratios_[i] >= 0.0f ? ratios_[i] * f0 : -ratios_[i] * one_hz_;

    const float e = p.scrub
        ? operator_envelope_[i].RenderAtSample(scrub_time, scrub_gate_length)
        : operator_envelope_[i].Render(p.gate, nf, rate_multiplier_[i] * envelope_multiplier);

    float offset = note_offset_[i];
    if (algorithms_->is_modulator(algorithm, i)) offset += brightness;
    const float headroom = level_headroom_[i];
    // Example: offset 20 with headroom 10 adds 10 / 8 = 1.25 to the envelope.
    const float level = e + (offset < headroom ? offset : headroom) * 0.125f;
    level_[i] = level;

    // Sustained levels repeat the exponent bit for bit: reuse the power.
    const float am = am_by_sensitivity_[o.amp_mod_sensitivity & 3];
    const float exponent = (1.0f - am) * level - 14.0f;
    if (BitsOf(exponent) != BitsOf(amplitude_exponent_[i])) {
      amplitude_exponent_[i] = exponent;
      amplitude_[i] = FastPow2(exponent);
    }
    amplitude[i] = amplitude_[i];
  }

  // The size-0 note-on call moves nothing: skip the renderers altogether.
  return n > 0;
}

// Walks the render calls the same way RenderCalls does: an empty slot advances by one operator and
// a call skips its n operators.
bool FMVoice::FindFeedbackCall(int* first, int* n) const {
  const int algorithm = patch_->algorithm & 31;
  for (int i = 0; i < 6;) {
    const auto& call = algorithms_->render_call(algorithm, i);
    if (call.render_fn == nullptr || call.n <= 0) {
      ++i;
      continue;
    }
    if (call.feedback) {
      *first = i;
      *n = call.n;
      return true;
    }
    i += call.n;
  }
  return false;
}

void FMVoice::RenderCalls(float* const buses[4], size_t n, const float* feedback_out) {
  const Patch& patch = *patch_;
  const int algorithm = patch.algorithm & 31;
  for (int i = 0; i < 6;) {
    const auto& call = algorithms_->render_call(algorithm, i);
    if (call.render_fn == nullptr || call.n <= 0) {
      ++i;
      continue;
    }
    // Masking with 3 keeps the bus indexes inside the four buses.
    float* const out = buses[call.output_index & 3];
    // When an additive call is replaced by the supplied samples, they are added to the bus. When a
    // non-additive call is replaced, they overwrite it.
    if (call.feedback && feedback_out != nullptr) {
      // The chain's own output, added where its renderer would add it.
      for (size_t s = 0; s < n; ++s) out[s] = call.additive ? out[s] + feedback_out[s] : feedback_out[s];
    } else {
      // One render_fn call runs operators i to i + call.n - 1. It uses the block values that
      // Prepare wrote.
      call.render_fn(&operator_[i], &block_frequency_[i], &block_amplitude_[i], feedback_state_,
                     patch.feedback, buses[call.input_index & 3], out, n);
    }
    i += call.n;
  }
}

}  // namespace fm
}  // namespace osc
