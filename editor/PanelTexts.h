/*
 * Five read-only tables index the panel text by number. Three knob-label vectors and the engine
 * help vector each hold 24 entries, one per user-facing engine number, and the effect help vector
 * holds 7, one per page. A panel fetches a label or help text with the same engine number from
 * each engine table, so all four must keep the same order. Each help text is built from adjacent
 * string literals that the compiler joins into one entry, with paragraphs separated by a blank
 * line; a missing comma between two entries would merge them and shift every later index.
 */
#pragma once

// The panels' words: the engines' knob labels and help texts and the effect
// pages' help texts. Built once during static initialisation and only read
// afterwards.

#include <juce_core/juce_core.h>

#include <vector>

// Knob labels by user-facing engine number. "\n" breaks a label over two lines.
inline const std::vector<juce::String> timbreNames{
    "Square\nwave",        "Wavefolder\namount", "Modulation\nindex",   "Formant\nfrequency",
    "Prominent\nharmonic", "Row index",          "Chord\nchange",       "Species\nselection",
    "Grain\ndensity",      "Clock freq",         "Particle\ndensity",   "Brightness",
    "Brightness",          "Brightness",         "Modes mix",           "Hipass",
    "Filter\ncutoff",      "Distortion\namount", "Modulator\nlevel",    "Modulator\nlevel",
    "Modulator\nlevel",    "Path\nradius",       "Chorus/filt\namount", "Chord\ninversion"};

// Holds the HARMONICS knob labels, one per line. The comma after the last entry adds no element,
// so the vector still has 24. Engines that share a control share a label: entries 2 and 3 read
// Frequency ratio for the FM and granular formant engines, 11 and 12 read Material select for the
// two resonators, and 18 to 20 read Preset selection for the three six-operator engines. The
// engine number must stay in 0 to 23, because std::vector::operator[] does no bounds check.
inline const std::vector<juce::String> harmonicsNames{
    "Detune\nwaveforms",
    "Waveshaper\nwaveform",
    "Frequency\nratio",
    "Frequency\nratio",
    "Number of\nbumps",
    "Bank\nselection",
    "Chord\ntype",
    "Formant\nfilter",
    "Pitch\nrandom",
    "Filter\nresponse",
    "Frequency\nrandom",
    "Material\nselect",
    "Material\nselect",
    "Attack\nsharpness",
    "Noise\nmix",
    "Noise\nmix",
    "Filtered\ncharacter",
    "Distortion\nfrequency",
    "Preset\nselection",
    "Preset\nselection",
    "Preset\nselection",
    "Terrain",
    "Chord",
    "Chord",
};

// Holds the MORPH knob labels, 24 entries by the same engine numbers. Entries 11 to 15 (the string
// model, the modal resonator and the three drums) all read Decay time, matching the MORPH
// paragraph of their help texts. A label changed here should keep agreeing with the MORPH
// paragraph at the same index in fullEngineDescription. The "\n" splits a label over two lines, so
// Decay sits above time.
inline const std::vector<juce::String> morphNames{
    "Saw wave",        "Waveform\nasymmetry",   "Feedback",        "Formant\nw. & shape",
    "Bump shape",      "Column\nindex",         "Waveform",        "Segment\nselection",
    "Grain\nduration", "Filter\nresonance",     "Filter\ntype",    "Decay\ntime",
    "Decay\ntime",     "Decay\ntime",           "Decay\ntime",     "Decay\ntime",
    "Waveform",        "Distortion\nasymmetry", "Env & mod\ntime", "Env & mod\ntime",
    "Env & mod\ntime", "Path\noffset",          "Waveform",        "PW/Sync"};

namespace panel_texts_detail {
// Holds the help text shared by engines 11 and 12, which fullEngineDescription copies into two
// separate entries. It is defined before that table, and both are inline variables defined in this
// order wherever the header is included, so the language initialises this string first and the
// table never copies an unconstructed one. Moving it below the table would lose that guarantee.
// Its four literals join into one string.
inline const juce::String kResonatorHelp =
    "HARMONICS: Amount of inharmonicity, or material selection.\n\n"
    "TIMBRE: Excitation brightness and dust density.\n\n"
    "MORPH: Decay time (energy absorption).\n\n"
    "AUX: Raw exciter signal.";
// Holds the help text shared by engines 18, 19 and 20, copied three times into
// fullEngineDescription, so an edit here shows on all three pages; the same ordering rule as the
// resonator text applies. Sentences inside one paragraph end with a space before the closing
// quote, because adjacent literals join with nothing between them, and without that space two
// sentences would run together.
inline const juce::String kSixOpHelp =
    "HARMONICS: Preset selection, one of the 32 presets of the bank.\n\n"
    "TIMBRE: Modulator level.\n\n"
    "MORPH: Envelope and modulation stretching: travels in time along the envelopes. "
    "Two voices are triggered in turn; without a trigger a single voice drones. "
    "The level input acts as velocity, changing loudness or timbre as each preset is "
    "programmed.\n\n"
    "HINT: DX7 banks are imported from the presets menu.";
}  // namespace panel_texts_detail

// Help text of each engine, by user-facing engine number.
inline const std::vector<juce::String> fullEngineDescription{
    // 0 virtual analog
    "HARMONICS: Detuning between the two waves.\n\n"
    "TIMBRE: Variable square, from narrow pulse through full square to hard-sync formants.\n\n"
    "MORPH: Variable saw, from triangle to saw with an ever wider notch.\n\n"
    "AUX: Sum of two hard-synced waveforms; MORPH sets their shape and HARMONICS their "
    "detuning. A very narrow pulse or a very wide notch gives silence.",
    // 1 waveshaping
    "HARMONICS: Waveshaper waveform.\n\n"
    "TIMBRE: Wavefolder amount.\n\n"
    "MORPH: Waveform asymmetry.\n\n"
    "AUX: A variant with another wavefolder curve.",
    // 2 two-operator FM
    "HARMONICS: Frequency ratio.\n\n"
    "TIMBRE: Modulation index.\n\n"
    "MORPH: Feedback. Past 12 o'clock operator 2 modulates its own phase (rough); before "
    "12 o'clock operator 1's phase (chaotic).\n\n"
    "AUX: Sub-oscillator.",
    // 3 granular formant
    "HARMONICS: Frequency ratio between formant 1 and 2.\n\n"
    "TIMBRE: Formant frequency.\n\n"
    "MORPH: Formant width and shape.\n\n"
    "AUX: Filtered waveforms simulated by windowed sine waves; HARMONICS chooses the filter "
    "type (peaking, low-pass, band-pass, high-pass).",
    // 4 additive
    "HARMONICS: Number of bumps in the spectrum.\n\n"
    "TIMBRE: Index of the most prominent harmonic.\n\n"
    "MORPH: Bump shape, from flat and wide to peaked and narrow.\n\n"
    "AUX: A variant with only the harmonics present in the drawbars of a tonewheel organ.",
    // 5 wavetable
    "HARMONICS: Bank selection: 4 interpolated banks, then the same 4 banks in reverse "
    "order without interpolation.\n\n"
    "TIMBRE: Row index; the waves of a row are sorted by spectral brightness.\n\n"
    "MORPH: Column index.\n\n"
    "AUX: Low-fi output.\n\n"
    "HINT: New wavetables are imported from the presets menu.",
    // 6 chords
    "HARMONICS: Chord type.\n\n"
    "TIMBRE: Chord inversion and transposition.\n\n"
    "MORPH: Waveform. The first half of the knob goes through raw string-machine "
    "waveforms, the second half scans a small wavetable.\n\n"
    "AUX: Root note of the chord.",
    // 7 speech
    "HARMONICS: Crossfades between formant filtering, a classic formant speech "
    "synthesizer and LPC vowels, then goes through several banks of LPC words.\n\n"
    "TIMBRE: Species selection, from deep robotic to tiny chipmunk-like voices.\n\n"
    "MORPH: Phoneme or word-segment selection. A trigger makes a word be uttered; the FM "
    "and MORPH attenuverters set intonation and speed.\n\n"
    "AUX: The unfiltered vocal-cord signal.",
    // 8 granular cloud
    "HARMONICS: Amount of pitch randomisation.\n\n"
    "TIMBRE: Grain density.\n\n"
    "MORPH: Grain duration and overlap.\n\n"
    "AUX: A variant with sine-wave oscillators.",
    // 9 filtered noise
    "HARMONICS: Filter response, from low-pass through band-pass to high-pass.\n\n"
    "TIMBRE: Clock frequency.\n\n"
    "MORPH: Filter resonance.\n\n"
    "AUX: A variant through two band-pass filters whose separation follows HARMONICS.",
    // 10 particle noise
    "HARMONICS: Amount of frequency randomisation.\n\n"
    "TIMBRE: Particle density.\n\n"
    "MORPH: Filter type: a reverberating all-pass network before 12 o'clock, then ever "
    "more resonant band-pass filters.\n\n"
    "AUX: Raw dust noise.",
    // 11 string model, 12 modal resonator
    panel_texts_detail::kResonatorHelp, panel_texts_detail::kResonatorHelp,
    // 13 bass drum
    "HARMONICS: Attack sharpness.\n\n"
    "TIMBRE: Brightness.\n\n"
    "MORPH: Decay time.\n\n"
    "AUX: Emulation of another classic bass-drum circuit.",
    // 14 snare drum
    "HARMONICS: Balance of the harmonic and noisy components.\n\n"
    "TIMBRE: Balance between the drum's modes.\n\n"
    "MORPH: Decay time.\n\n"
    "AUX: Emulation of another classic snare-drum circuit.",
    // 15 hi-hat
    "HARMONICS: Balance of metallic and filtered noise.\n\n"
    "TIMBRE: High-pass filter cutoff.\n\n"
    "MORPH: Decay time.\n\n"
    "AUX: A variant with tuned noise from ring-modulated square waves.",
    // 16 virtual analog with filter
    "HARMONICS: Resonance and filter character: gentle 24 dB/octave counter-clockwise, "
    "harsh 12 dB/octave clockwise.\n\n"
    "TIMBRE: Filter cutoff.\n\n"
    "MORPH: Waveform and sub level.\n\n"
    "OUT: Low-pass output.\n\n"
    "AUX: 12 dB/octave high-pass output.",
    // 17 phase distortion
    "HARMONICS: Distortion frequency.\n\n"
    "TIMBRE: Distortion amount.\n\n"
    "MORPH: Distortion asymmetry.\n\n"
    "OUT: Carrier synced (phase distortion).\n\n"
    "AUX: Carrier free-running (phase modulation).",
    // 18, 19, 20 six-operator FM
    panel_texts_detail::kSixOpHelp, panel_texts_detail::kSixOpHelp, panel_texts_detail::kSixOpHelp,
    // 21 wave terrain
    "HARMONICS: Terrain.\n\n"
    "TIMBRE: Path radius.\n\n"
    "MORPH: Path offset.\n\n"
    "OUT: Direct terrain height.\n\n"
    "AUX: Terrain height read as phase distortion.",
    // 22 string machine
    "HARMONICS: Chord.\n\n"
    "TIMBRE: Chorus/filter amount.\n\n"
    "MORPH: Waveform.\n\n"
    "OUT: Mostly voices 1 and 3.\n\n"
    "AUX: Mostly voices 2 and 4.",
    // 23 chiptune
    "HARMONICS: Chord.\n\n"
    "TIMBRE: Chord inversion.\n\n"
    "MORPH: Pulse width and sync.\n\n"
    "OUT: The square-wave voices.\n\n"
    "AUX: A triangle voice in the manner of an 8-bit game console; the TIMBRE "
    "attenuverter sets the envelope shape."};

// Help texts of the effect pages. Page 5 (LFO) shows row 6; row 5 stays empty.
inline const std::vector<juce::String> fullFxDescription{
    "X: Filter frequency (low-pass or high-pass).\n"
    "Y: Filter resonance.",
    "X: Distortion strength.\n"
    "Y: Input gain.\n\n"
    "MODEL: Tanh = tanh saturation; Pow = power curve; Dwsp = asymmetrical saturation; "
    "BitCrsh = downsampler; Sine = bitcrusher.",
    "X: Chorus or phaser rate.\n"
    "Y: Chorus or phaser depth.\n\n"
    "FEEDBACK: Chorus or phaser feedback.",
    "X: Delay time.\n"
    "Y: Delay feedback.\n\n"
    "SPREAD: Stereo widening, from mono to stereo.",
    "X: Reverb time.\n"
    "Y: Reverb damping.\n\n"
    "SPREAD: Stereo widening, from mono to stereo.",
    "",
    "X: LFO shape.\n"
    "Y: LFO frequency.\n\n"
    "LFOs: Tap LFO 1 to 4 to switch between the LFO pages. The XY pad sets shape (X) "
    "and frequency (Y) and records modulations; further parameters sit in the controls on the "
    "left. Tap an LFO label in a corner to enable or disable that LFO.\n\n"
    "MIX: Sets how strongly each active LFO acts on each target: the closer a target lies "
    "to an LFO, the stronger. All active LFOs always add up to 100% (for example 50%, 30% "
    "and 20%).\n\n"
    "Target Amount knobs: The overall modulation depth of each target. In the four LFO "
    "views the outer ring shows how much the selected LFO contributes."};
