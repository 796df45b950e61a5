"""Speech recording and LPC analysis for the word banks: espeak-ng speaks a
word into a WAV, which is analysed at the synthesis rate in 25 ms frames
(pitch, energy, ten reflection coefficients)."""

import os
import subprocess
import tempfile

import numpy as np
from scipy.io import wavfile
from scipy.signal import lfilter, resample_poly, butter, sosfiltfilt

RATE = 8000
FRAME = 200            # 25 ms
WINDOW = 240           # 30 ms analysis window, centred on the frame
PITCH_WINDOW = 400     # 50 ms: two periods at the lowest pitch
ORDER = 10
PRE_EMPHASIS = 0.9375  # the glottal pulse puts the spectral tilt back
# espeak speaks at 100..150 Hz; a shorter lag is a fricative, not a voice.
MIN_PERIOD, MAX_PERIOD = 40, 160


def speak(text, voice='en-us', speed=140, pitch=40):
    """espeak-ng's recording of text, resampled to the synthesis rate."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'word.wav')
        subprocess.run(['espeak-ng', '-v', voice, '-s', str(speed), '-p', str(pitch),
                        '-w', path, text], check=True)
        rate, data = wavfile.read(path)
    x = data.astype(np.float64) / 32768.0
    if x.ndim > 1:
        x = x.mean(axis=1)
    g = np.gcd(RATE, rate)
    return resample_poly(x, RATE // g, rate // g)


def trim(x, threshold_db=-45.0, margin=40):
    """Cuts the silence before and after the word (10 ms hops)."""
    hop = 80
    n = len(x) // hop
    rms = np.array([np.sqrt(np.mean(x[i * hop:(i + 1) * hop] ** 2)) + 1e-12 for i in range(n)])
    level = 20 * np.log10(rms / rms.max())
    active = np.nonzero(level > threshold_db)[0]
    start = max(active[0] * hop - margin, 0)
    end = min((active[-1] + 1) * hop + margin, len(x))
    return x[start:end]


def levinson(r):
    """Reflection coefficients of the all-pole model, in the lattice's sign
    convention: the error filter of order one is 1 + k0 z^-1."""
    a = np.zeros(ORDER + 1)
    a[0] = 1.0
    error = r[0]
    k = np.zeros(ORDER)
    for m in range(ORDER):
        acc = r[m + 1] + np.dot(a[1:m + 1], r[m:0:-1])
        km = -acc / error
        k[m] = km
        a[1:m + 2] = a[1:m + 2] + km * a[m::-1][:m + 1]
        error *= 1.0 - km * km
    return k, error


def frame_slice(x, centre, length):
    start = centre - length // 2
    pad_before = max(0, -start)
    pad_after = max(0, start + length - len(x))
    seg = x[max(start, 0):min(start + length, len(x))]
    return np.concatenate([np.zeros(pad_before), seg, np.zeros(pad_after)])


def pitch_of(segment):
    """Period in ticks and the normalised autocorrelation at it."""
    seg = segment - segment.mean()
    energy = np.dot(seg, seg)
    if energy <= 1e-9:
        return 0, 0.0
    best, best_lag = -1.0, 0
    for lag in range(MIN_PERIOD, MAX_PERIOD + 1):
        a, b = seg[:-lag], seg[lag:]
        c = np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b) + 1e-12)
        if c > best:
            best, best_lag = c, lag
    # Prefer the shortest lag that is nearly as good: avoids octave errors.
    for div in (3, 2):
        lag = int(round(best_lag / div))
        if lag >= MIN_PERIOD:
            a, b = seg[:-lag], seg[lag:]
            c = np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b) + 1e-12)
            if c > 0.85 * best:
                return lag, c
    return best_lag, best


def analyse(x):
    """Per 25 ms frame: rms, period (0 = unvoiced) and reflection coefficients."""
    emphasised = lfilter([1.0, -PRE_EMPHASIS], [1.0], x)
    low = sosfiltfilt(butter(4, 900, fs=RATE, output='sos'), x)
    window = np.hamming(WINDOW)
    frames = []
    count = int(np.ceil(len(x) / FRAME))
    peak_rms = max(np.sqrt(np.mean(frame_slice(x, i * FRAME + FRAME // 2, FRAME) ** 2))
                   for i in range(count))
    for i in range(count):
        centre = i * FRAME + FRAME // 2
        rms = np.sqrt(np.mean(frame_slice(x, centre, FRAME) ** 2))
        seg = frame_slice(emphasised, centre, WINDOW) * window
        r = np.array([np.dot(seg[:WINDOW - lag], seg[lag:]) for lag in range(ORDER + 1)])
        if r[0] <= 1e-12:
            k = np.zeros(ORDER)
        else:
            r[0] *= 1.0001  # a little white noise keeps the model stable
            r[1:] *= np.exp(-0.5 * (2 * np.pi * 60.0 * np.arange(1, ORDER + 1) / RATE) ** 2)
            k, _ = levinson(r)
        period, strength = pitch_of(frame_slice(low, centre, PITCH_WINDOW))
        crossings = np.mean(np.abs(np.diff(np.sign(frame_slice(x, centre, FRAME))))) / 2
        voiced = strength > 0.45 and crossings < 0.3 and rms > 0.02 * peak_rms
        frames.append({'rms': rms, 'period': period if voiced else 0, 'k': k})
    # One-frame voicing or octave slips are smoothed out.
    periods = [f['period'] for f in frames]
    for i in range(1, len(frames) - 1):
        neighbours = [p for p in (periods[i - 1], periods[i + 1]) if p]
        if periods[i] and len(neighbours) == 2:
            median = sorted([periods[i - 1], periods[i], periods[i + 1]])[1]
            frames[i]['period'] = median
    return frames
