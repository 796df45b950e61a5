#include "ChordWavetableOscillator.h"

#include <algorithm>

#include "WavetableWaves.h"
#include "dsplib/Ramp.h"

namespace osc {

const int16_t* const wavetable[15] = {
    BuiltInWave(177), BuiltInWave(182), BuiltInWave(180), BuiltInWave(48),
    BuiltInWave(49),  BuiltInWave(50),  BuiltInWave(55),  BuiltInWave(167),
    BuiltInWave(166), BuiltInWave(165), BuiltInWave(164), BuiltInWave(163),
    BuiltInWave(162), BuiltInWave(161), BuiltInWave(160),
};

void ChordWavetableOscillator::Init() {
  *this = ChordWavetableOscillator();
  // The value the first read starts from (phase 0 of the first wave), so the
  // first difference is a step of the wave, not its whole running sum.
  previous_value_ = static_cast<float>(wavetable[0][0]);
}

void ChordWavetableOscillator::Render(float frequency, float amplitude, float scan, float* out,
                                      size_t size) {
  const float fw = std::min(std::max(1.004f * frequency, 1e-7f), 0.25f);
  dsplib::BlockRamp f(&frequency_, fw, size);
  dsplib::BlockRamp a(&amplitude_, amplitude * (1.0f - 2.0f * fw) / (131072.0f * fw), size);
  dsplib::BlockRamp index(&wave_index_, 13.9999f * std::min(std::max(scan, 0.0f), 1.0f), size);

  float phase = phase_;
  float lowpass = lowpass_;
  float differentiator = differentiator_;
  float previous = previous_value_;
  for (size_t n = 0; n < size; ++n) {
    const float frequency_now = f.Next();
    const float amplitude_now = a.Next();
    const float wave = index.Next();
    phase += frequency_now;
    if (phase >= 1.0f) phase -= 1.0f;
    const int i = std::min(static_cast<int>(wave), 13);
    const float u = wave - static_cast<float>(i);
    const float p = phase * 128.0f;
    const int pi = static_cast<int>(p);
    const float w = p - static_cast<float>(pi);
    const int16_t* wa = wavetable[i];
    const int16_t* wb = wavetable[i + 1];
    const float a0 = static_cast<float>(wa[pi]);
    const float b0 = static_cast<float>(wb[pi]);
    const float va = a0 + (static_cast<float>(wa[pi + 1]) - a0) * w;
    const float vb = b0 + (static_cast<float>(wb[pi + 1]) - b0) * w;
    const float s = va + (vb - va) * u;
    const float c = std::min(128.0f * frequency_now, 1.0f);
    differentiator += c * ((s - previous) - differentiator);
    previous = s;
    lowpass += c * (differentiator - lowpass);
    out[n] += amplitude_now * lowpass;
  }
  phase_ = phase;
  lowpass_ = lowpass;
  differentiator_ = differentiator;
  previous_value_ = previous;
}

}  // namespace osc
