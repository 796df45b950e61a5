/*
 * Turns frame parameters into speech samples one tick at a time. PlayFrame interpolates pitch, the
 * two energies and ten reflection coefficients between two frames. Tick uses them to excite a
 * lattice filter with a pulse train placed to a fraction of a tick, plus two-level noise, and
 * returns both the excitation and the filtered sample.
 */
#include "speech/LPCSpeechSynth.h"

#include <algorithm>
#include <cmath>

#include "dsplib/Denormals.h"
#include "dsplib/Random.h"
#include "speech/SpeechTables.h"

namespace osc {

namespace {

struct FrameValues {
  float frequency, noise_energy, pulse_energy;
  float k[LPCSpeechSynth::kOrder];
};

// An unvoiced frame keeps the pitch the synthesiser already has.
FrameValues ValuesOf(const LPCSpeechSynth::Frame& f, float current_frequency) {
  const float energy = static_cast<float>(f.energy) / 256.0f;
  const bool voiced = f.period != 0;
  // A voiced frame gives 1/period cycles per tick, so a period of 80 gives 0.0125, and puts its
  // energy on the pulse; an unvoiced frame puts it on the noise.
  return {voiced ? 1.0f / static_cast<float>(f.period) : current_frequency,
          voiced ? 0.0f : energy,
          voiced ? energy : 0.0f,
          {static_cast<float>(f.k0) / 32768.0f, static_cast<float>(f.k1) / 32768.0f,
           static_cast<float>(f.k2) / 128.0f, static_cast<float>(f.k3) / 128.0f,
           static_cast<float>(f.k4) / 128.0f, static_cast<float>(f.k5) / 128.0f,
           static_cast<float>(f.k6) / 128.0f, static_cast<float>(f.k7) / 128.0f,
           static_cast<float>(f.k8) / 128.0f, static_cast<float>(f.k9) / 128.0f}};
}

inline float Lerp(float a, float b, float blend) { return a + (b - a) * blend; }

inline float PulseAt(int32_t index) {
  return static_cast<float>(lut_lpc_excitation_pulse[index]) / 128.0f;
}

}  // namespace

void LPCSpeechSynth::Init() { *this = LPCSpeechSynth(); }

void LPCSpeechSynth::PlayFrame(const Frame& f1, const Frame& f2, float blend) {
  const FrameValues a = ValuesOf(f1, frequency_);
  const FrameValues b = ValuesOf(f2, frequency_);
  frequency_ = Lerp(a.frequency, b.frequency, blend);
  noise_energy_ = Lerp(a.noise_energy, b.noise_energy, blend);
  pulse_energy_ = Lerp(a.pulse_energy, b.pulse_energy, blend);
  for (int m = 0; m < kOrder; ++m) k_[m] = Lerp(a.k[m], b.k[m], blend);
}

void LPCSpeechSynth::FlushTinyState() {
  for (float& v : s_) dsplib::FlushQuietInPlace(v);
  dsplib::FlushQuietInPlace(next_sample_);
}

void LPCSpeechSynth::Tick(float pitch_factor, float prosody_amount, float* excitation,
                          float* output) {
  // Prosody 0 flattens the pitch to 0.0125 whatever the frame says, and prosody 1 follows the
  // frame.
  float f = (0.0125f + (frequency_ - 0.0125f) * prosody_amount) * pitch_factor;
  f = std::min(std::max(f, 0.0f), 0.5f);

  float this_sample = next_sample_;
  float next = 0.0f;
  phase_ += f;
  if (phase_ >= 1.0f) {
    phase_ -= 1.0f;
    // t is how far into this tick the phase crossed 1: at f 0.0125 and phase 0.995, the phase
    // becomes 0.0075, t is 0.6, and the new pulse starts 19 entries into the 32x oversampled
    // table.
    const float t = phase_ / f;
    const int32_t offset = static_cast<int32_t>(static_cast<float>(kPulseOversampling) * t);
    // The pulse still sounding is cut where the new one starts.
    const int32_t cut = excitation_pulse_sample_index_ - offset;
    const float a = (excitation_pulse_sample_index_ < kPulseLength && cut >= 0)
                        ? PulseAt(cut) * pulse_energy_
                        : 0.0f;
    // The jump left by the cut pulse is spread as t^2/2 on this sample and (1 - t)^2/2 on the
    // next.
    this_sample -= a * 0.5f * t * t;
    next = a * 0.5f * (1.0f - t) * (1.0f - t);
    excitation_pulse_sample_index_ = offset;
  }

  const float noise = dsplib::DrawSigned16() > 0 ? noise_energy_ : -noise_energy_;

  if (excitation_pulse_sample_index_ < kPulseLength) {
    next += PulseAt(excitation_pulse_sample_index_) * pulse_energy_;
    excitation_pulse_sample_index_ += kPulseOversampling;
  }
  next_sample_ = next;

  const float e = 1.5f * (this_sample + noise);

  float x[kOrder];
  float above = e;
  for (int m = kOrder - 1; m >= 0; --m) {
    x[m] = above - k_[m] * s_[m];
    above = x[m];
  }
  // Output is held to ±2, and the states shift up one stage using this clamped value.
  const float y = std::min(std::max(x[0], -2.0f), 2.0f);
  for (int m = kOrder - 1; m >= 2; --m) s_[m] = s_[m - 1] + k_[m - 1] * x[m - 1];
  s_[1] = s_[0] + k_[0] * y;
  s_[0] = y;

  *excitation = e;
  *output = y;
}

}  // namespace osc
