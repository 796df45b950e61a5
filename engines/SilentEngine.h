#pragma once

#include <cstring>

#include "Engine.h"

namespace osc {

// Renders silence: the instrument benchmark puts it in every voice to time
// the voice path without an engine's cost.
class SilentEngine : public Engine {
 public:
  void Init(dsplib::BufferAllocator*) override {}
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters&, float* out, float* aux, size_t size,
              bool*) override {
    if (size == 0) return;
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
  }
};

}  // namespace osc
