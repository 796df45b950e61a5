#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "Oscillator.h"

namespace osc {

// Band-limited slope wave from the oscillator record: rises from -1 to +1 over
// the fraction pulse_width of a cycle and falls back over the rest. Frequency
// and pulse width ramp from their stored values over the block; the record's
// high flag means "rising".
void RenderSlope(Oscillator& oscillator, float frequency, float pulse_width,
                 float* out, size_t size);

// A slope wave through a morphing waveshaper and a wavefolder; the auxiliary
// output crossfades a sine-shaped triangle into a second fold curve.
class WaveshapingEngine : public Engine {
 public:
  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux,
              size_t size, bool* already_enveloped) override;

  // Position read from the fold curves for a folder input v (|v| <= 0.49 in
  // use): entries k..k+3 with fraction q.
  struct FoldPosition {
    int k;
    float q;
  };
  static float Waveshape(float x, float shape);
  static FoldPosition FoldAt(float v);
  static float FoldRead(const float* table, FoldPosition position);
  // Shaper, folder and aux crossfade over size samples: out holds the slope
  // wave and aux the triangle on entry, the engine's outputs on return.
  static void Shape(float* out, float* aux, const float* shape, const float* fold_gain,
                    const float* overtone_gain, size_t size);

  const Oscillator& slope_oscillator() const { return slope_; }
  const Oscillator& triangle_oscillator() const { return triangle_; }
  float shape() const { return shape_; }
  float fold_gain() const { return fold_gain_; }
  float overtone_gain() const { return overtone_gain_; }

 private:
  Oscillator slope_;
  Oscillator triangle_;
  float shape_ = 0.0f;
  float fold_gain_ = 0.0f;
  float overtone_gain_ = 0.0f;
};

}  // namespace osc
