#!/usr/bin/python3
"""Intelligibility check of the built-in word banks.

Renders every word through the speech engine as the voice plays it (pitch
near 100 Hz, prosody 1, speed 0, timbre 0.5, so the frames play at their own
pitch and 25 ms length) and compares it with the espeak-ng recording it was
made from, frame by frame at 8 kHz:

- spectrogram: correlation of the log spectra (100..3800 Hz) of render and
  source; and whether the render is closer to its own source than to the
  source of every other word of its bank (identification);
- formant track: F1 and F2 from the roots of a 10th-order LPC fit, compared on
  frames voiced in both.

Needs g++, espeak-ng, python3-numpy and python3-scipy.
Usage: /usr/bin/python3 tools/check_word_banks.py
"""
import glob
import os
import subprocess
import tempfile

import numpy as np
from scipy.signal import resample_poly, lfilter

import lpc_analysis as lpc
import make_word_banks as banks

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PITCH = 43.3  # 100 Hz: period 80 of the frames plays at its own pitch
TIMBRE = 0.5  # synthesis clock at 8 kHz, frames 25 ms long


def render_all(tmp):
    exe = os.path.join(tmp, 'render')
    sources = sorted(glob.glob(os.path.join(ROOT, 'engines', 'speech', '*.cpp')))
    subprocess.run(['g++', '-std=c++17', '-O2', '-I', os.path.join(ROOT, 'engines'),
                    os.path.join(ROOT, 'tools', 'render_speech_words.cpp'),
                    os.path.join(ROOT, 'engines', 'dsplib', 'Tables.cpp')] + sources +
                   ['-o', exe], check=True)
    subprocess.run([exe, tmp, str(PITCH), str(TIMBRE)], check=True)


def log_spectra(x):
    n = len(x) // lpc.FRAME
    window = np.hanning(lpc.FRAME)
    freqs = np.fft.rfftfreq(512, 1.0 / lpc.RATE)
    band = (freqs >= 100) & (freqs <= 3800)
    spectra = []
    for i in range(n):
        seg = x[i * lpc.FRAME:(i + 1) * lpc.FRAME] * window
        spectra.append(20 * np.log10(np.abs(np.fft.rfft(seg, 512))[band] + 1e-6))
    return np.array(spectra)


def formants(x):
    """(F1, F2) per frame, None where the frame is quiet or has no two."""
    tracks = []
    peak = max(np.sqrt(np.mean(x[i:i + lpc.FRAME] ** 2)) for i in range(0, len(x), lpc.FRAME))
    for i in range(len(x) // lpc.FRAME):
        seg = x[i * lpc.FRAME:(i + 1) * lpc.FRAME]
        if np.sqrt(np.mean(seg ** 2)) < 0.1 * peak:
            tracks.append(None)
            continue
        seg = lfilter([1.0, -0.9375], [1.0], seg) * np.hamming(lpc.FRAME)
        r = np.array([np.dot(seg[:lpc.FRAME - lag], seg[lag:]) for lag in range(11)])
        r[0] *= 1.0001
        k, _ = lpc.levinson(r)
        roots = np.roots(banks.error_filter(k))
        roots = roots[np.imag(roots) > 0]
        f = np.angle(roots) * lpc.RATE / (2 * np.pi)
        bw = -np.log(np.abs(roots)) * lpc.RATE / np.pi
        f = np.sort(f[(f > 200) & (f < 3500) & (bw < 500)])
        tracks.append((f[0], f[1]) if len(f) >= 2 else None)
    return tracks


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n].ravel(), b[:n].ravel()
    return float(np.corrcoef(a, b)[0, 1])


def main():
    with tempfile.TemporaryDirectory() as tmp:
        render_all(tmp)
        total_words = identified = 0
        all_corr, all_f1, all_f2 = [], [], []
        for b, (theme, words) in enumerate(banks.BANKS):
            sources = [banks.record(w)[0] for w in words]
            source_spectra = [log_spectra(x) for x in sources]
            print(f'bank {b} ({theme})')
            for w, word in enumerate(words):
                y = np.fromfile(os.path.join(tmp, f'bank{b}_word{w}.f32'), dtype=np.float32)
                y = resample_poly(y.astype(np.float64), 1, 6)[:len(sources[w])]
                spectra = log_spectra(y)
                own = correlation(spectra, source_spectra[w])
                others = [correlation(spectra, s) for j, s in enumerate(source_spectra) if j != w]
                best_other = max(others) if others else -1.0
                ok = own > best_other
                ft_source, ft_render = formants(sources[w]), formants(y)
                d1, d2 = [], []
                for s, r in zip(ft_source, ft_render):
                    if s and r:
                        d1.append(abs(s[0] - r[0]))
                        d2.append(abs(s[1] - r[1]))
                f1 = float(np.median(d1)) if d1 else float('nan')
                f2 = float(np.median(d2)) if d2 else float('nan')
                print(f'  {word:12s} spectrum r={own:.2f} (best other {best_other:.2f})'
                      f'{"" if ok else "  NOT IDENTIFIED"}  F1 {f1:4.0f} Hz  F2 {f2:4.0f} Hz'
                      f'  ({len(d1)} frames)')
                total_words += 1
                identified += ok
                all_corr.append(own)
                all_f1 += d1
                all_f2 += d2
        print(f'{identified}/{total_words} words closest to their own source; '
              f'median spectrum r {np.median(all_corr):.2f}; '
              f'median |dF1| {np.median(all_f1):.0f} Hz, |dF2| {np.median(all_f2):.0f} Hz')


if __name__ == '__main__':
    main()
