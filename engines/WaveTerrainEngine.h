#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"

namespace osc {

// Traces a circular orbit at the note's frequency across a height field and
// plays the height. Harmonics chooses and crossfades the terrain (five
// formulas, three grids built from the built-in waves, and the user's block
// read as 64 x 64 signed 8-bit heights), timbre sets the orbit's radius,
// morph shifts it across the terrain. The orbit runs at twice the output
// rate and each output sample averages two orbit points. Aux: a sine whose
// phase follows the orbit's second coordinate plus the height.
class WaveTerrainEngine : public Engine {
 public:
  // The orbit buffer holds two coordinates of two points per output sample;
  // longer blocks are rendered in passes of this size.
  static constexpr size_t kMaxPass = 24;
  static constexpr int kNumBuiltInTerrains = 8;
  static constexpr int kUserTerrain = 8;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  // Keeps the pointer only: the block must stay in place while it is set.
  void LoadUserData(const uint8_t* user_data) override { user_terrain_ = user_data; }
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Height of terrain k at (x, y); grid terrains hold coordinates outside
  // -1..1 at their edge. Terrain 8 reads user_terrain and is 0 without one.
  static float Terrain(float x, float y, int k, const uint8_t* user_terrain);

  float orbit_x() const { return x_; }
  float orbit_y() const { return y_; }
  float coefficient() const { return coefficient_; }
  float radius() const { return radius_; }
  float offset() const { return offset_; }
  float terrain_position() const { return terrain_position_; }
  const float* orbit_buffer() const { return orbit_; }

 private:
  void RenderPass(const EngineParameters& parameters, float* out, float* aux, size_t size);

  float x_ = 1.0f;
  float y_ = 0.0f;
  float coefficient_ = 0.0f;
  float radius_ = 0.0f;
  float offset_ = 0.0f;
  float terrain_position_ = 0.0f;
  float* orbit_ = nullptr;
  const uint8_t* user_terrain_ = nullptr;
};

}  // namespace osc
