/*
 * Declares the interface every oscillator engine implements. Init takes an allocator, Render fills
 * a main and an aux buffer of size samples from one EngineParameters, and SetSampleRate updates
 * the rate the engine renders at.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/BaseRate.h"

namespace dsplib { class BufferAllocator; }

namespace osc {

// Distinct bit values, so the flags can be ORed together into trigger_flags.
enum TriggerFlags : int32_t {
  TriggerEdge = 1,
  TriggerFreeRunning = 2,
  TriggerGateHigh = 4,
};

struct EngineParameters {
  int32_t trigger_flags = 0;
  float pitch = 60.0f;
  float timbre = 0.5f;
  float morph = 0.5f;
  float harmonics = 0.5f;
  float accent_level = 0.8f;
};

// Engines are plain members of the voice and are never deleted through a base
// pointer, hence no virtual destructor.
class Engine {
 public:
  float main_output_gain = 1.0f;
  float aux_output_gain = 1.0f;
  bool output_is_enveloped = false;
  // Holds the base rate until SetSampleRate is called.
  float sample_rate = dsplib::kBaseSampleRate;

  virtual void Init(dsplib::BufferAllocator* allocator) = 0;
  virtual void Reset() = 0;
  virtual void LoadUserData(const uint8_t* user_data) = 0;
  virtual void Render(const EngineParameters& parameters, float* out, float* aux,
                      size_t size, bool* already_enveloped) = 0;
  // The base only stores the rate; an override may also reset its state.
  virtual void SetSampleRate(float rate) { sample_rate = rate; }

 protected:
  // Protected and non-copyable, so an Engine exists only as part of a derived engine.
  Engine() = default;
  ~Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
};

}  // namespace osc
