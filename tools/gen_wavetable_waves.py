#!/usr/bin/python3
"""Writes the 192 built-in single-cycle waves of the wavetable family.

Every wave is stored as the running sum of one 128-sample period followed by
copies of its first four samples, so that the engines can read it with a
four-point interpolator and differentiate the result (which keeps the output
band-limited). Each period has zero mean, its largest sample (= largest
neighbouring difference of the running sum, wrap-around included) is exactly
1024, and the running sum is shifted to (near) zero mean.

Design. The waves form three banks of 8 rows x 8 columns; wave number =
bank * 64 + row * 8 + column. The wavetable engine moves across columns with
timbre, across rows with morph and across banks with harmonics, so each row is
one family swept by a single parameter, and in banks 0 and 1 the waves get
brighter from column 0 to column 7. Within a family all waves share one phase
pattern, so that crossfades between neighbours morph instead of cancelling.

  bank 0, harmonic
    row 0  sines of harmonics 1..8 (fixed)
    row 1  sawtooth spectrum opening up: resonance-free low-pass from the
           fundamental alone to 32 harmonics
    row 2  the same for the square (odd harmonics)
    row 3  organ drawbar registrations, flute to full organ
    row 4  pulse width from 50 % to 6 %
    row 5  spectral tilt from 1/h^2.2 to 1/h^0.7 with low-crest phases
    row 6  string-like sawtooth through a resonant low-pass opening up
    row 7  flat buzz spectra from 2 to 40 harmonics with low-crest phases
  bank 1, formant and vocal
    row 0  one broad formant sweeping from harmonic 1.5 to 28
    row 1  one narrow resonant formant sweeping from harmonic 2 to 36
    row 2  male vowels u, U, O, a, V, ae, E, i (three formants each)
    row 3  the same vowels sung higher (fewer harmonics per formant)
    row 4  hard-synced sawtooth, slave ratio 1 to 7.75
    row 5  hard-synced sine, slave ratio 1 to 6
    row 6  two formants moving apart ("oo" to "ee", talk-box like)
    row 7  the vowel "a" on a glottal source getting brighter
  bank 2, sync, pulse, bell and digital
    row 0  skewed triangle, peak from the middle to the edge (a sawtooth)
    row 1  phase modulation 1:1, index 0.3 to 5
    row 2  phase modulation 1:2, index 0.5 to 6
    row 3  phase modulation 1:5, index 0.2 to 3.5 (metallic, bell-like)
    row 4  sawtooth through a resonant low-pass, brightest in column 0
    row 5  a fixed random ("digital") spectrum opening up
    row 6  tine and bell timbres; brightness rises to column 4, then falls
    row 7  stepped (sample-and-hold) sines, 24 down to 4 steps

The chord engine scans waves 177, 182, 180, 48, 49, 50, 55, 167, 166, ... 160
in this order, so those waves are chosen to grow steadily brighter along that
chain: soft tines (bank 2 row 6, in order of rising bell content), then the
string row (bank 0 row 6), then the resonant sawtooth row walked from its
mellow to its bright end. The wave terrain engine reads each bank as a grid of
64 neighbouring waves; the same continuity serves it.

Usage: /usr/bin/python3 tools/gen_wavetable_waves.py > engines/WavetableWaves.cpp
"""
import math
import sys

import numpy as np

from tablegen import print_int_array

N = 128          # samples per period
GUARD = 4        # copies of samples 0..3 after the period
PEAK = 1024      # largest sample of every period
TOP = 56         # highest harmonic any wave may hold
ANALYSIS = 4096  # points at which time-domain shapes are analysed


# --- spectra and shapes ------------------------------------------------------

def harmonics():
    return np.arange(1, N // 2, dtype=np.float64)


def from_spectrum(amplitudes, phases=None):
    """Sum of sines sin(2 pi h n / N + phase_h) for h = 1 .. N/2 - 1."""
    h = harmonics()
    a = np.zeros_like(h)
    a[:len(amplitudes)] = amplitudes[:len(h)]
    p = np.zeros_like(h) if phases is None else np.asarray(phases[:len(h)], dtype=np.float64)
    n = np.arange(N, dtype=np.float64)
    return np.sin(2.0 * math.pi * np.outer(n, h) / N + p) @ a


def taper(h, start=24.0, stop=TOP):
    """Raised-cosine roll-off of the top harmonics: limits ringing and aliasing."""
    x = np.clip((h - start) / (stop - start), 0.0, 1.0)
    return 0.5 * (1.0 + np.cos(math.pi * x))


def from_shape(shape, start=24.0, stop=TOP):
    """Band-limits a periodic function of t in [0, 1) and samples it at N points."""
    t = np.arange(ANALYSIS, dtype=np.float64) / ANALYSIS
    x = shape(t)
    h = harmonics()
    k = np.arange(ANALYSIS, dtype=np.float64)
    angle = 2.0 * math.pi * np.outer(h, k) / ANALYSIS
    re = np.cos(angle) @ x * (2.0 / ANALYSIS)
    im = np.sin(angle) @ x * (2.0 / ANALYSIS)
    g = taper(h, start, stop)
    n = np.arange(N, dtype=np.float64)
    out_angle = 2.0 * math.pi * np.outer(n, h) / N
    return np.cos(out_angle) @ (re * g) + np.sin(out_angle) @ (im * g)


def lowpass(h, cutoff, order=4):
    return 1.0 / np.sqrt(1.0 + (h / cutoff) ** (2 * order))


def resonant_lowpass(h, cutoff, q):
    r = h / cutoff
    return 1.0 / np.sqrt((1.0 - r * r) ** 2 + (r / q) ** 2)


def formant(h, centre, bandwidth):
    return 1.0 / (1.0 + ((h - centre) / (0.5 * bandwidth)) ** 2)


def saw_spectrum():
    return 1.0 / harmonics()


def square_spectrum():
    h = harmonics()
    return np.where(h % 2 == 1, 1.0 / h, 0.0)


def low_crest_phases(count=40.0):
    """Schroeder phases: a flat spectrum without a tall spike."""
    h = harmonics()
    return -math.pi * h * (h - 1.0) / count


def sweep(a, b, column):
    """Exponential sweep from a (column 0) to b (column 7)."""
    return a * (b / a) ** (column / 7.0)


def lerp(a, b, column):
    return a + (b - a) * column / 7.0


# --- quantisation ---------------------------------------------------------------

def quantise(wave):
    """Integer period with zero sum whose largest magnitude is exactly PEAK."""
    w = np.asarray(wave, dtype=np.float64)
    w = w - np.mean(w)
    w = w * (PEAK / np.max(np.abs(w)))
    q = np.round(w).astype(np.int64)
    q = np.clip(q, -PEAK, PEAK)
    # Spread the rounding residue over the samples that rounded furthest,
    # never touching the peaks.
    residue = int(np.sum(q))
    error = w - q
    free = np.abs(q) < PEAK
    while residue != 0:
        step = -1 if residue > 0 else 1
        candidates = np.where(free & (np.abs(q + step) < PEAK))[0]
        k = candidates[np.argmax(error[candidates] * step)]
        q[k] += step
        error[k] -= step
        residue += step
    assert np.max(np.abs(q)) == PEAK and np.sum(q) == 0
    return q


def integrate(q):
    s = np.cumsum(q)
    s = s - int(round(float(np.mean(s))))
    assert np.max(np.abs(s)) <= 32767, 'running sum leaves 16 bits'
    return [int(v) for v in s] + [int(v) for v in s[:GUARD]]


def brightness(q):
    """Spectral centroid in harmonics, weighted by amplitude."""
    spectrum = np.abs(np.fft.rfft(q))[1:]
    h = np.arange(1, len(spectrum) + 1)
    return float(np.sum(h * spectrum) / np.sum(spectrum))


# --- the families -------------------------------------------------------------

def sine_row(column):
    h = harmonics()
    return from_spectrum(np.where(h == column + 1, 1.0, 0.0))


def saw_opening(column):
    h = harmonics()
    return from_spectrum(saw_spectrum() * lowpass(h, sweep(1.0, 32.0, column)) * taper(h, 32.0))


def square_opening(column):
    h = harmonics()
    return from_spectrum(square_spectrum() * lowpass(h, sweep(1.2, 36.0, column)) * taper(h, 32.0))


# Drawbar levels 0..8 of the footages 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'.
DRAWBAR_HARMONICS = [1, 2, 3, 4, 5, 6, 8]
DRAWBARS = [
    [8, 3, 0, 0, 0, 0, 0],
    [8, 6, 3, 0, 0, 0, 0],
    [8, 8, 6, 3, 0, 0, 0],
    [8, 8, 8, 5, 0, 2, 0],
    [8, 8, 8, 8, 4, 4, 2],
    [6, 8, 8, 8, 6, 6, 6],
    [5, 6, 8, 8, 8, 8, 8],
    [4, 4, 6, 8, 8, 8, 8],
]


def organ(column):
    a = np.zeros(N // 2 - 1)
    for harmonic, level in zip(DRAWBAR_HARMONICS, DRAWBARS[column]):
        if level:
            a[harmonic - 1] = 2.0 ** ((level - 8) / 2.0)  # 3 dB a step
    if column == 7:
        for harmonic, level in ((10, 0.25), (12, 0.2), (16, 0.15)):
            a[harmonic - 1] = level
    return from_spectrum(a)


def pulse(width, start=20.0):
    return from_shape(lambda t: np.where(t < width, 1.0 - width, -width), start)


def pulse_width(column):
    return pulse(sweep(0.5, 0.06, column))


def tilt(column):
    h = harmonics()
    p = lerp(2.2, 0.7, column)
    return from_spectrum(h ** -p * taper(h, 28.0), low_crest_phases())


def strings(column):
    h = harmonics()
    a = saw_spectrum() * resonant_lowpass(h, sweep(3.0, 8.0, column), 2.0) * taper(h, 30.0)
    return from_spectrum(a)


def buzz(column):
    h = harmonics()
    count = sweep(2.0, 40.0, column)
    a = np.clip(count - h + 1.0, 0.0, 1.0) * taper(h, 40.0)
    return from_spectrum(a, low_crest_phases())


def glottal(h, slope=1.0):
    return h ** -slope


def formant_sweep(column):
    h = harmonics()
    centre = sweep(1.5, 28.0, column)
    a = glottal(h, 0.6) * (0.08 + formant(h, centre, 0.5 * centre + 1.5)) * taper(h, 36.0)
    return from_spectrum(a)


def resonant_sweep(column):
    h = harmonics()
    centre = sweep(2.0, 36.0, column)
    a = glottal(h, 0.8) * (0.05 + formant(h, centre, 0.2 * centre + 1.0)) * taper(h, 44.0)
    return from_spectrum(a)


# Formant frequencies (Hz) and relative levels of eight vowels, dark to bright.
VOWELS = [
    ((300, 870, 2240), (1.0, 0.5, 0.1)),    # u
    ((440, 1020, 2240), (1.0, 0.5, 0.12)),  # U
    ((570, 840, 2410), (1.0, 0.6, 0.1)),    # O
    ((730, 1090, 2440), (1.0, 0.7, 0.2)),   # a
    ((640, 1190, 2390), (1.0, 0.7, 0.25)),  # V
    ((660, 1720, 2410), (1.0, 0.6, 0.3)),   # ae
    ((530, 1840, 2480), (1.0, 0.6, 0.35)),  # E
    ((270, 2290, 3010), (0.8, 0.5, 0.4)),   # i
]


def vowel(index, fundamental, scale=1.0, source_slope=1.0):
    h = harmonics()
    frequencies, levels = VOWELS[index]
    a = np.zeros_like(h)
    for f, level in zip(frequencies, levels):
        centre = f * scale / fundamental
        a += level * formant(h, centre, max(1.2, 90.0 * scale / fundamental + 0.08 * centre))
    return from_spectrum(glottal(h, source_slope) * (0.02 + a) * taper(h, 40.0))


def by_brightness(make):
    """The eight vowels of one voice, ordered from dark to bright."""
    order = sorted(range(len(VOWELS)), key=lambda v: brightness(quantise(make(v))))
    return lambda column: make(order[column])


male_vowel = by_brightness(lambda v: vowel(v, 110.0))
high_vowel = by_brightness(lambda v: vowel(v, 220.0, 1.17))


def synced_saw(column):
    # Whole-number ratios sound brighter than their neighbours; this linear
    # sweep passes them off-centre and so brightens steadily.
    ratio = lerp(1.0, 7.75, column)
    return from_shape(lambda t: (t * ratio) % 1.0 - 0.5, 28.0)


def synced_sine(column):
    ratio = sweep(1.0, 6.0, column)
    # The window keeps the reset edge soft, as in a classic sync lead.
    return from_shape(lambda t: np.sin(2.0 * math.pi * ratio * t) * np.sin(math.pi * t), 28.0)


def talk_box(column):
    h = harmonics()
    f1 = sweep(4.0, 2.5, column)
    f2 = sweep(5.0, 30.0, column)
    a = glottal(h, 0.7) * (0.03 + formant(h, f1, 2.0) + 0.7 * formant(h, f2, 0.15 * f2 + 1.5))
    return from_spectrum(a * taper(h, 40.0))


def vowel_a_brightening(column):
    return vowel(3, 110.0, 1.0, lerp(2.0, 0.5, column))


def skewed_triangle(column):
    peak = lerp(0.5, 0.02, column)
    return from_shape(lambda t: np.where(t < peak, t / peak, (1.0 - t) / (1.0 - peak)) - 0.5, 28.0)


def phase_modulation(ratio, index):
    return from_shape(lambda t: np.sin(2.0 * math.pi * t + index * np.sin(2.0 * math.pi * ratio * t)),
                      40.0)


def pm_one(column):
    return phase_modulation(1, sweep(0.3, 5.0, column))


def pm_two(column):
    return phase_modulation(2, sweep(0.5, 6.0, column))


def pm_five(column):
    return phase_modulation(5, sweep(0.2, 3.5, column))


def brass(column):
    # Column 0 is the brightest: the chord engine walks this row downwards.
    h = harmonics()
    a = saw_spectrum() * resonant_lowpass(h, sweep(40.0, 9.0, column), 4.0) * taper(h, 44.0)
    return from_spectrum(a)


def digital(column):
    rng = np.random.default_rng(1108)
    h = harmonics()
    spectrum = rng.uniform(0.1, 1.0, len(h)) / np.sqrt(h)
    phases = rng.uniform(0.0, 2.0 * math.pi, len(h))
    return from_spectrum(spectrum * lowpass(h, sweep(4.0, 48.0, column)) * taper(h, 44.0), phases)


# Bell content per column: rises to column 4, then falls, so that the chord
# engine's chain 177 -> 182 -> 180 grows brighter.
TINE_BELL = [0.1, 0.0, 0.2, 0.35, 0.45, 0.4, 0.3, 0.15]


def tine(column):
    b = TINE_BELL[column]
    a = np.zeros(N // 2 - 1)
    a[0] = 1.0
    a[1] = 0.15 + 0.25 * b
    a[2] = 0.04 + 0.2 * b
    for harmonic, level in ((5, 0.5), (7, 0.25), (9, 0.12)):
        a[harmonic - 1] = level * b
    return from_spectrum(a)


def stepped_sine(column):
    steps = [24, 16, 12, 10, 8, 6, 5, 4][column]
    return from_shape(lambda t: np.sin(2.0 * math.pi * (np.floor(t * steps) + 0.5) / steps), 36.0)


BANKS = [
    [sine_row, saw_opening, square_opening, organ, pulse_width, tilt, strings, buzz],
    [formant_sweep, resonant_sweep, male_vowel, high_vowel, synced_saw, synced_sine, talk_box,
     vowel_a_brightening],
    [skewed_triangle, pm_one, pm_two, pm_five, brass, digital, tine, stepped_sine],
]


def build():
    waves = []
    for bank, rows in enumerate(BANKS):
        for row, family in enumerate(rows):
            for column in range(8):
                waves.append(quantise(family(column)))
    return waves


def check(waves):
    for bank in (0, 1):
        for row in range(8):
            b = [brightness(waves[bank * 64 + row * 8 + c]) for c in range(8)]
            assert all(x < y for x, y in zip(b, b[1:])), f'bank {bank} row {row} not brightening: {b}'
    chain = [177, 182, 180, 48, 49, 50, 55, 167, 166, 165, 164, 163, 162, 161, 160]
    b = [brightness(waves[w]) for w in chain]
    assert all(x < y for x, y in zip(b, b[1:])), f'chord chain not brightening: {b}'


def main():
    waves = build()
    check(waves)
    if '--report' in sys.argv:
        for w, q in enumerate(waves):
            print(f'{w:3d} centroid {brightness(q):6.2f}', file=sys.stderr)
    samples = []
    for q in waves:
        samples += integrate(q)
    print('// Generated by tools/gen_wavetable_waves.py; do not edit.')
    print('#include "WavetableWaves.h"\n')
    print('namespace osc {\n')
    print_int_array('wav_integrated_waves', samples)
    print('\n}  // namespace osc')


if __name__ == '__main__':
    main()
