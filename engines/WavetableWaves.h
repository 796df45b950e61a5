#pragma once

#include <cstdint>

namespace osc {

// Built-in single-cycle waves. Each wave holds the running sum of one
// 128-sample period, then copies of its first four samples, so a four-point
// read starting anywhere in the period stays inside the wave. Every period has
// zero mean and its largest sample (neighbouring difference of the sum) is
// exactly 1024.
constexpr int kNumBuiltInWaves = 192;
constexpr int kWavePeriod = 128;
constexpr int kWaveLength = 132;
extern const int16_t wav_integrated_waves[kNumBuiltInWaves * kWaveLength];

constexpr const int16_t* BuiltInWave(int index) {
  return wav_integrated_waves + index * kWaveLength;
}

}  // namespace osc
