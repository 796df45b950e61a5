#!/usr/bin/python3
"""Makes the five built-in word banks of the speech engine.

Each word is spoken by espeak-ng (only as a recording), analysed by
lpc_analysis at 8 kHz in 25 ms frames, quantised against the decoder's own
tables (speech_tables) with the repeat and unvoiced rules, and packed into
the bank bit stream. Needs the Debian packages espeak-ng, python3-numpy and
python3-scipy.

Usage: /usr/bin/python3 tools/make_word_banks.py > engines/speech/WordBanks.cpp
"""
import sys

import numpy as np
from scipy.signal import lfilter

import lpc_analysis as lpc
import speech_tables as t

# Word counts matter: morph picks the word by its share of the bank.
BANKS = [
    ('days of the week',
     ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday']),
    ('numbers',
     ['zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten']),
    ('letters', [chr(c) for c in range(ord('A'), ord('Z') + 1)]),
    ('music',
     ['bass', 'beat', 'chord', 'drum', 'echo', 'filter', 'funk', 'groove', 'hertz', 'jam',
      'key', 'loop', 'mix', 'note', 'octave', 'phase', 'pitch', 'rhythm', 'sample', 'sine',
      'synth', 'tempo', 'tone', 'tune', 'voice', 'wave']),
    ('robot',
     ['hello', 'goodbye', 'yes', 'no', 'robot', 'computer', 'error', 'system', 'online',
      'offline', 'warning', 'danger', 'activate', 'initiate', 'processing', 'ready',
      'scanning', 'target', 'human', 'affirmative', 'negative', 'override']),
]
WORD_COUNTS = [7, 11, 26, 26, 22]
MIN_FRAMES, MAX_FRAMES = 10, 58
MAX_BANK_FRAMES, MAX_BANK_WORDS = 1024, 31

# A word's loudest frame sits just under the top energy step.
PEAK_ENERGY = 150.0
# Frames more than this far below the word's peak are silent.
SILENCE_DB = -38.0

PULSE = np.array(t.excitation_pulse(), dtype=np.float64) / 128.0


def nearest(table, value):
    return int(np.argmin(np.abs(np.asarray(table, dtype=np.float64) - value)))


def error_filter(k):
    """Direct-form error filter of the lattice's reflection coefficients."""
    a = np.array([1.0])
    for km in k:
        a = np.concatenate([a, [0.0]])
        a = a + km * a[::-1]
    return a


def model_gain(k, period):
    """Output RMS of the synthesiser at energy 256 for this frame."""
    a = error_filter(k)
    n = 1200
    if period:
        e = np.zeros(n)
        taps = PULSE[::32]
        for start in range(0, n, period):
            end = min(start + len(taps), n)
            e[start:end] += taps[:end - start]
    else:
        e = np.where(np.random.default_rng(1).integers(0, 2, n) > 0, 1.0, -1.0)
    y = np.clip(lfilter([1.0], a, 1.5 * e), -2.0, 2.0)
    return np.sqrt(np.mean(y[400:] ** 2)) + 1e-9


class BitWriter:
    def __init__(self):
        self.bits = []

    def field(self, value, width):
        assert 0 <= value < (1 << width)
        self.bits += [(value >> (width - 1 - b)) & 1 for b in range(width)]

    def to_bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(bits[i + b] << b for b in range(8)) for i in range(0, len(bits), 8))


def quantise_k(k):
    return [nearest(table, k[m] * t.K_SCALE[m]) for m, table in enumerate(t.K_TABLES)]


def decoded_k(indices):
    return np.array([t.K_TABLES[m][i] / t.K_SCALE[m] for m, i in enumerate(indices)])


def close_enough(new, held, count):
    """The repeat rule: the held coefficients stand in for new ones that are
    at most one step away in each of the coded coefficients."""
    deltas = [abs(new[m] - held[m]) for m in range(count)]
    return max(deltas) <= 1 and sum(deltas) <= 3


def encode_word(frames):
    """Bit stream of one word and the number of frames it decodes to."""
    peak = max(f['rms'] for f in frames)
    writer = BitWriter()
    held = [nearest(table, 0.0) for table in t.K_TABLES]
    held_values = [0] * 10  # what the decoder holds: zeros before the first frame
    held_known = False
    count = 0
    stats = {'silent': 0, 'repeat': 0, 'unvoiced': 0, 'voiced': 0}
    for f in frames + [None]:
        count += 1
        if f is None or 20 * np.log10(f['rms'] / peak + 1e-12) < SILENCE_DB:
            writer.field(0, 4)
            stats['silent'] += 1
            continue
        period_index = nearest(t.PERIOD[1:], f['period']) + 1 if f['period'] else 0
        indices = quantise_k(f['k'])
        voiced = period_index != 0
        coded = 10 if voiced else t.UNVOICED_K
        repeat = held_known and close_enough(indices, held, coded)
        k_used = list(held) if repeat else indices[:coded] + held[coded:]
        k_values = decoded_k(k_used)
        if not voiced and not held_known:
            # Before any voiced frame the decoder holds zeros for k4..k9.
            k_values[t.UNVOICED_K:] = 0.0
        gain = model_gain(k_values, t.PERIOD[period_index])
        target = PEAK_ENERGY * f['rms'] / peak
        energy = target * model_gain_reference / gain
        energy_index = max(1, nearest(t.ENERGY[:t.STOP_CODE], energy))
        writer.field(energy_index, 4)
        writer.field(1 if repeat else 0, 1)
        writer.field(period_index, 6)
        if repeat:
            stats['repeat'] += 1
        else:
            for m in range(coded):
                writer.field(indices[m], t.K_BITS[m])
            held = k_used
            held_known = held_known or voiced
            stats['voiced' if voiced else 'unvoiced'] += 1
    writer.field(t.STOP_CODE, 4)
    return writer.to_bytes(), count, stats


# Scales the word's loudness by how loud the synthesiser makes its loudest
# kind of frame: a mid vowel at period 80 plays at energy PEAK_ENERGY.
model_gain_reference = 1.0


def record(word):
    """The trimmed recording of the word and its frames, re-spoken faster or
    slower to fit 10..58 frames with the closing silent one."""
    for speed in (140, 160, 180, 200, 120, 100, 80):
        x = lpc.trim(lpc.speak(word, speed=speed))
        frames = lpc.analyse(x)
        if MIN_FRAMES <= len(frames) + 1 <= MAX_FRAMES:
            return x, frames, speed
    raise SystemExit(f'{word}: cannot fit {MIN_FRAMES}..{MAX_FRAMES} frames')


def calibrate():
    """Energy per unit output: the first vowel of the built-in phonemes."""
    vowel = t.LPC_PHONEMES[0]
    k = [vowel[2] / 32768.0, vowel[3] / 32768.0] + [v / 128.0 for v in vowel[4:]]
    return model_gain(np.array(k), vowel[1])


def main():
    global model_gain_reference
    model_gain_reference = calibrate()
    out = sys.stdout
    banks = []
    for (theme, words), expected in zip(BANKS, WORD_COUNTS):
        assert len(words) == expected
        data = bytearray()
        frames_total = 0
        listing = []
        for word in words:
            _, frames, speed = record(word)
            coded, count, stats = encode_word(frames)
            data += coded
            frames_total += count
            listing.append(f'{word} ({count} frames)')
            print(f'{theme}: {word}: {count} frames, {len(coded)} bytes, espeak speed {speed}, '
                  f'{stats}', file=sys.stderr)
        assert frames_total <= MAX_BANK_FRAMES and len(words) <= MAX_BANK_WORDS
        banks.append((theme, words, bytes(data), frames_total, listing))

    out.write('// Generated by tools/make_word_banks.py; do not edit.\n')
    out.write('#include "speech/WordBanks.h"\n\nnamespace osc {\n\n')
    for n, (theme, words, data, frames_total, listing) in enumerate(banks):
        out.write(f'// {theme}: {len(words)} words, {frames_total} frames, {len(data)} bytes.\n')
        for k in range(0, len(listing), 6):
            out.write('// ' + ', '.join(listing[k:k + 6]) + '\n')
        out.write(f'const uint8_t bank_{n}[{len(data)}] = {{\n')
        for k in range(0, len(data), 16):
            out.write('    ' + ', '.join(f'0x{b:02x}' for b in data[k:k + 16]) + ',\n')
        out.write('};\n\n')
    out.write('const WordBankData word_banks_[kNumWordBanks] = {\n')
    for n, (_, _, data, _, _) in enumerate(banks):
        out.write(f'    {{bank_{n}, {len(data)}}},\n')
    out.write('};\n\n')
    out.write('const WordBankContents word_bank_contents[kNumWordBanks] = {\n')
    for _, words, _, frames_total, _ in banks:
        out.write(f'    {{{len(words)}, {frames_total}}},\n')
    out.write('};\n\n}  // namespace osc\n')


if __name__ == '__main__':
    main()
