#pragma once

namespace osc {

// Phase delay of the string's loop filter at the fundamental, as a fraction of
// a period, by cutoff in semitones above the note (0..256); one padding entry.
extern const float lut_svf_shift[258];

// Stiffness of the modal resonator's mode spacing by structure x 64 (0..64):
// negative compresses, 0 is harmonic, positive stretches; one padding entry.
extern const float lut_stiffness[66];

}  // namespace osc
