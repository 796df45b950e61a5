#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"

namespace osc {

// Single-cycle waves from a cube of 4 banks x 8 x 8 slots: timbre moves
// across a row, morph from row to row, harmonics from bank to bank (through
// banks 0..3 and back). The 8 waves around the position are blended and, as
// every wave is stored as its running sum, the blend is differentiated sample
// by sample, which keeps the output band-limited. Banks 0..2 are the built-in
// waves; bank 3 comes from the user wavetable or, without one, is a fixed
// pick of built-in waves. Aux: the main output quantised to 1/32 steps.
//
// User wavetable (4096 bytes, little-endian): a 64-byte wave map (byte i
// chooses the wave of bank-3 slot i: 0..191 a built-in wave, 192 + k user
// wave k), then 15 user waves of 132 samples (264 bytes) each, then the first
// 36 samples of a sixteenth user wave. That last wave does not fit the block,
// so map values 207..255 play user wave 14 instead of reading past its end.
class WavetableEngine : public Engine {
 public:
  static constexpr int kNumSlots = 256;
  static constexpr int kUserBank = 192;
  static constexpr size_t kUserDataSize = 4096;
  static constexpr int kWaveMapSize = 64;
  static constexpr int kUserWaveBytes = 264;
  static constexpr int kLastWholeUserWave = 14;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t* user_data) override;
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  // The wave a map byte selects: a built-in wave, or a user wave inside the
  // block (which may sit at any byte address, so waves are byte pointers).
  static const uint8_t* MappedWave(const uint8_t* user_data, uint8_t map_value);

  // Integral part of a filtered position. A position can round up to 7.0
  // when its target is exactly 7; the cell then stays 6 with a fraction of 1,
  // which plays the upper neighbour in full instead of a slot past the cube.
  static int Cell(float position);

  // The blend of the cube at phase (n + t) / 128 of the slot waves: banks at
  // slots base0 and base1 (their corner at the cell), fractions xr, yr, zr.
  static float ReadCube(const uint8_t* const* waves, int base0, int base1, int n, float t, float xr,
                        float yr, float zr);

  // Where the build and the processor allow it (HasEightLaneReads), the
  // cube's eight waves are read in one eight-lane pass instead of two
  // four-lane ones, with the same bits; elsewhere ReadCubeEightLanes is
  // ReadCube.
  static bool HasEightLaneReads();
  static float ReadCubeEightLanes(const uint8_t* const* waves, int base0, int base1, int n,
                                  float t, float xr, float yr, float zr);

  // The sample loop with the cube's reads in four lanes, or (where
  // HasEightLaneReads, else it falls back to four) in eight. Both give the
  // same bits.
  enum class Loop { kPlain, kEightLanes };

  // Tests compare the output worked out piece by piece with the one-sample
  // form it stands for, and the loops with each other.
  void set_sample_by_sample(bool on) { sample_by_sample_ = on; }
  void set_loop(Loop loop) { loop_ = loop; }

  const uint8_t* const* slot_table() const { return waves_; }
  const uint8_t* slot_wave(int slot) const { return waves_[slot]; }
  float phase() const { return phase_; }
  float x_smoothed() const { return x_smoothed_; }
  float y_smoothed() const { return y_smoothed_; }
  float z_smoothed() const { return z_smoothed_; }
  float x_filtered() const { return x_filtered_; }
  float y_filtered() const { return y_filtered_; }
  float z_filtered() const { return z_filtered_; }
  float ramp_frequency() const { return ramp_frequency_; }

 private:
  // The sample loop, written once over the cube's reads.
  template <class Reads>
  void RenderWith(const EngineParameters& parameters, float* out, float* aux, size_t size);
  // RenderWith in eight lanes, where the processor has AVX (GCC on x86-64).
  void RenderEightLanes(const EngineParameters& parameters, float* out, float* aux, size_t size);

  float phase_ = 0.0f;
  float x_smoothed_ = 0.0f;
  float y_smoothed_ = 0.0f;
  float z_smoothed_ = 0.0f;
  float x_filtered_ = 0.0f;
  float y_filtered_ = 0.0f;
  float z_filtered_ = 0.0f;
  float ramp_x_ = 0.0f;
  float ramp_y_ = 0.0f;
  float ramp_z_ = 0.0f;
  float ramp_frequency_ = 0.0f;
  const uint8_t** waves_ = nullptr;
  float differentiator_ = 0.0f;
  float previous_value_ = 0.0f;
  bool sample_by_sample_ = false;
  Loop loop_ = Loop::kEightLanes;
};

}  // namespace osc
