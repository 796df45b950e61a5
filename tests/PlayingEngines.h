#pragma once

// User-facing engine numbers ("Osc Engine" choices) whose engines make sound
// today. The others are silent placeholders: add each number here when its
// engine lands, and the conformance suite and the golden renders expect sound
// from it.
namespace quorvextest {

constexpr int kPlayingUserEngines[] = {
    0,   // Virtual Analog
    1,   // Waveshaping
    2,   // 2 OP FM
    4,   // Additive
    16,  // Virt. Analog VCF
    17,  // Phase Distortion
    18,  // 6 OP FM 1
    19,  // 6 OP FM 2
    20,  // 6 OP FM 3
};

constexpr bool isPlayingUserEngine(int engine) {
  for (int e : kPlayingUserEngines)
    if (e == engine) return true;
  return false;
}

}  // namespace quorvextest
