#pragma once

namespace tevra {

// What the user interface shows of a voice; written by the voice every block,
// field by field, and read from other threads without a lock.
struct VoiceDisplayState {
  float note = 0.0f;  // final note mapped from -119..120 to 0..1
  float timbre = 0.0f;
  float harmonics = 0.0f;
  float morph = 0.0f;
  bool active = false;
};

}  // namespace tevra
