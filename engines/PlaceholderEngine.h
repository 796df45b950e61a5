#pragma once

#include <cstring>

#include "Engine.h"

namespace osc {

// Stands in a slot whose engine has not been built yet: renders silence.
class PlaceholderEngine : public Engine {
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
