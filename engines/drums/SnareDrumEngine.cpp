/*
 * Renders two snare drums from one set of controls: Render clamps the parameters, turns pitch into
 * cycles per sample at the current rate, and passes the same f0 and snappiness to both drums, the
 * resonator drum writing out and the oscillator drum writing aux.
 */
#include "drums/SnareDrumEngine.h"

#include "drums/DrumControls.h"
#include "dsplib/Pitch.h"

namespace osc {

void SnareDrumEngine::Init(dsplib::BufferAllocator*) {
  resonator_drum_.Init();
  oscillator_drum_.Init();
}

void SnareDrumEngine::SetSampleRate(float rate) {
  Engine::SetSampleRate(rate);
  resonator_drum_.SetSampleRate(rate);
  oscillator_drum_.SetSampleRate(rate);
}

// Harmonics 0.5 gives 0.5; below about 0.045 gives 0 and above about 0.955 gives 1.
float SnareDrumEngine::Snappiness(float harmonics) {
  return drums::Clamp(1.1f * harmonics - 0.05f, 0.0f, 1.0f);
}

void SnareDrumEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                             size_t size, bool*) {
  if (size == 0) return;
  const EngineParameters p = drums::ClampedControls(parameters);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float snappiness = Snappiness(p.harmonics);
  resonator_drum_.Render(p, f0, snappiness, out, size);
  oscillator_drum_.Render(p, f0, snappiness, aux, size);
}

}  // namespace osc
