#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {

// A master sawtooth divided down into octaves, as in a divide-down organ or
// string machine: four band-limited sawtooth waves at 1/8, 1/4, 1/2 and 1 of
// the master frequency, mixed by a registration of saw and square octaves (a
// square is twice the saw of its octave minus the saw of the octave above).
// The output lags the phase by one sample.
class DivideDownOscillator {
 public:
  // Registration columns: saw and square at the note, at 2x, at 4x, then saw
  // at 8x.
  static constexpr int kNumRegistrations = 7;

  void Init() { *this = DivideDownOscillator(); }

  // Blends rows floor(x) and floor(x) + 1 of a table of saw and square mixes
  // (six columns, the saw at 8x left off) into a registration.
  static void InterpolateRegistration(const float (*rows)[6], int num_rows, float x,
                                      float* registration);

  // Adds one block at voice frequency f with gain G to out. Octaves that
  // would sound above the master rate are dropped; a note so high that the
  // master cannot run below half the rate is not rendered at all.
  void Render(float frequency, float gain, const float* registration, float* out, size_t size);

  // Four oscillators at once, each rendering exactly what its Render would;
  // oscillator k adds into outs[k], the four in order at every sample, so
  // outputs may be shared.
  static void RenderFour(DivideDownOscillator* oscillators, const float* frequencies,
                         const float* gains, const float* registration, float* const* outs,
                         size_t size);
  // The same for four oscillators held anywhere.
  static void RenderFour(DivideDownOscillator* const* oscillators, const float* frequencies,
                         const float* gains, const float* registration, float* const* outs,
                         size_t size);

  float master_phase() const { return master_phase_; }
  float master_frequency() const { return master_frequency_; }
  float amplitude(int k) const { return amplitude_[k]; }

 private:
  // The octaves' amplitude targets and the master frequency of a block;
  // false when the note is too high to render.
  static bool Targets(float frequency, float gain, const float* registration, float* targets,
                      float* fm);
  void RenderRamped(const float* targets, float fm, float* out, size_t size);
  static void RenderFourRamped(DivideDownOscillator* const* oscillators, const float (*targets)[4],
                               const float* fm, float* const* outs, size_t size);
  void SettleAmplitudes(const float* targets);

  float master_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  int32_t last_integer_ = 0;
  float master_frequency_ = 0.001f;
  float amplitude_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace osc
