#!/usr/bin/python3
"""Designs the three factory banks of the six-operator FM engine.

Every patch is written below as readable data: operators with frequency
ratios, modulation indices (in radians) or output levels, envelopes as
(seconds, level) segments, keyboard scaling, and a few voice-wide settings.
The helpers turn times and indices into the engine's 0-99 rates and levels
using the engine's own envelope and level arithmetic, so a patch reads the way
it sounds. Times are what a note around middle C hears at 48 kHz with the
Morph control centred (which stretches releases about 2.9 times, so release
times here are what one actually hears).

Outputs (all committed):
  engines/sixop/FmPatchesTable.cpp   the three 4096-byte banks as C++ arrays
  resources/fm_banks/quorvex_fm_bank_{1,2,3}.syx   DX7 32-voice bulk dumps
  resources/fm_banks/README.md       the patch list

Usage: /usr/bin/python3 tools/make_fm_banks.py [--check[=NOTE]]
  --check also renders every patch at note 60 (or NOTE) with a rough model of the engine
  and prints peak and RMS levels.
"""
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------------------
# Engine arithmetic the helpers invert (mirrors the six-operator engine).

SR_INT = 48000.0 * 47872.34 / 48000.0       # internal rate at 48 kHz
ENV_SCALE = 44100.0 / SR_INT
RELEASE_MULT = 0.35                          # E(-8 * |0.5 - 0.3|), morph centred


def fast_exp2(y):
    """The engine's E(y): IEEE bit trick, piecewise linear between octaves."""
    v = 127.0 + y
    e = math.floor(v)
    return 2.0 ** (e - 127) * (1.0 + (v - e))


def scaled_level(level):
    if level < 15:
        return ((36 - level) * level) >> 3
    if level < 20:
        return level + 27
    return level + 28


def env_units(env_level, output_level):
    """Envelope level in the engine's units (octaves of amplitude)."""
    c = (scaled_level(env_level) & ~1) + scaled_level(output_level)
    return 0.0625 if c < 134 else (c - 133) * 0.125


def rate_value(rate):
    q = (rate * 41) >> 6
    return ((4 + (q & 3)) << (2 + (q >> 2))) * 2.0 ** -24


def segment_increment(rate, frm, to, k, first_level_zero):
    r = rate_value(rate)
    if frm == to:
        inc = 0.6 * r
        if k == 0 and first_level_zero:
            inc *= 20
    elif to > frm:
        f, t = max(frm, 6.7), max(to, 6.7)
        inc = 1.0 if f == t else 7.2 * r / (t - f)
    else:
        inc = r / (frm - to)
    return inc * ENV_SCALE


def pitch_level_octaves(level):
    x = (level - 50) * 0.03125
    y = max(abs(x + 0.02) - 1.0, 0.0)
    return x * (1.0 + 5.3056 * y * y)


def pitch_rate_q(rate):
    r = rate * 0.01
    return (1.0 + 192.0 * r * (r ** 4 + 0.3333)) / 939329.94


def best_rate(seconds_of_rate):
    """Rate 0-99 whose segment time is closest (in log) to the target."""
    def pick(target):
        best, err = 99, None
        for rate in range(100):
            t = seconds_of_rate(rate)
            e = abs(math.log(max(t, 1e-9) / target))
            if err is None or e < err:
                best, err = rate, e
        return best
    return pick


# ---------------------------------------------------------------------------
# Patch DSL.

# Level-scaling curves.
NLIN, NEXP, PEXP, PLIN = 0, 1, 2, 3
# LFO waveforms.
TRI, SAWDN, SAWUP, SQUARE, SINE, SH = range(6)


class Op:
    """One operator.

    r      frequency ratio to the note (0.5 ... 31.99), or
    hz     a fixed frequency in Hz (1 ... 9772)
    lvl    output level 0-99 (carriers), or
    idx    peak modulation index in radians (modulators)
    env    four (seconds, level) segments: attack, decay 1, decay 2 (to the
           sustain level), release
    det    detune -7..7 (1.5 cents a step)
    ks     keyboard level scaling: (break note, left depth, right depth,
           left curve, right curve)
    rs     rate scaling 0-7, ams amplitude-modulation sensitivity 0-3,
    vel    velocity sensitivity 0-7
    """

    def __init__(self, r=1.0, hz=None, lvl=None, idx=None, env=None, det=0,
                 ks=None, rs=1, ams=0, vel=2):
        self.r, self.hz, self.det = r, hz, det
        if idx is not None:
            self.lvl = level_for_index(idx)
        else:
            self.lvl = 99 if lvl is None else lvl
        self.env = env if env is not None else organ()
        self.ks = ks if ks is not None else (60, 0, 0, NLIN, NLIN)
        self.rs, self.ams, self.vel = rs, ams, vel

    def pack(self):
        rates, levels = self.envelope_fields()
        bp_note, ld, rd, lc, rc = self.ks
        bp = min(max(bp_note - 15, 0), 99)
        mode, coarse, fine = self.frequency_fields()
        det = self.det + 7
        fields = [*rates, *levels, bp, ld, rd, lc | (rc << 2),
                  self.rs | (det << 3), self.ams | (self.vel << 2),
                  self.lvl, mode | (coarse << 1), fine]
        assert 0 <= det <= 14 and 0 <= self.rs <= 7 and 0 <= self.ams <= 3
        assert 0 <= self.vel <= 7 and lc in range(4) and rc in range(4)
        assert all(0 <= v <= 99 for v in [*rates, *levels, bp, ld, rd, self.lvl, fine])
        return fields

    def frequency_fields(self):
        if self.hz is not None:
            e = math.log10(self.hz)
            coarse = min(max(int(math.floor(e)), 0), 3)
            fine = min(max(int(round((e - coarse) * 100)), 0), 99)
            return 1, coarse, fine
        r = self.r
        if r < 1.0:
            coarse, fine = 0, int(round((r / 0.5 - 1.0) * 100))
        else:
            coarse = min(int(math.floor(r + 1e-9)), 31)
            fine = int(round((r / coarse - 1.0) * 100))
        assert 0 <= fine <= 99, (r, coarse, fine)
        actual = (0.5 if coarse == 0 else coarse) * (1 + fine / 100)
        assert abs(actual / r - 1) < 0.006, (r, actual)
        return 0, coarse, fine

    def envelope_fields(self):
        levels = [lv for _, lv in self.env]
        units = [env_units(lv, self.lvl) for lv in levels]
        ksmult = fast_exp2(self.rs * (60 * 0.33333 - 7) * 0.03125)
        rates = []
        for k, (seconds, _) in enumerate(self.env):
            frm, to = units[(k + 3) % 4], units[k]
            mult = ksmult * (RELEASE_MULT if k == 3 else 1.0)

            def seg_time(rate, frm=frm, to=to, k=k, mult=mult):
                inc = segment_increment(rate, frm, to, k, levels[0] == 0)
                return 1.0 / (inc * mult * SR_INT)
            rates.append(best_rate(seg_time)(max(seconds, 1e-4)))
        return rates, levels


def level_for_index(beta):
    """Output level whose full-envelope amplitude gives index beta (radians)."""
    amplitude = beta / (2 * math.pi)
    target = (math.log2(amplitude) + 14) * 8 + 133 - 126
    return min(range(100), key=lambda lv: abs(scaled_level(lv) - target))


def silent():
    return Op(lvl=0, env=[(0, 0), (0, 0), (0, 0), (0, 0)])


# Envelope shapes, each four (seconds, level) segments.
def organ(attack=0.004, release=0.06, level=99):
    return [(attack, level), (0.01, level), (0.01, level), (release, 0)]


def adsr(attack, decay, sustain, release, peak=99):
    return [(attack, peak), (decay, sustain), (0.01, sustain), (release, 0)]


def perc(decay, release=0.3, attack=0.0, peak=99):
    """Struck: quick rise, a short drop to 3/4, then a long fall to silence."""
    return [(attack, peak), (decay * 0.15, peak - 12), (decay, 0), (release, 0)]


def perc2(d1, mid, d2, release=0.3, attack=0.0, peak=99):
    """Struck with an explicit two-stage fall: to `mid` in d1, to 0 in d2."""
    return [(attack, peak), (d1, mid), (d2, 0), (release, 0)]


def swell(attack, peak, sustain, fall, release):
    """Rise, settle to the sustain level, hold."""
    return [(attack, peak), (fall, sustain), (0.01, sustain), (release, 0)]


def ks(bp=60, ld=0, rd=0, lc=NLIN, rc=NLIN):
    return (bp, ld, rd, lc, rc)


# Common key scalings: modulators darker up the keyboard, lows a little fuller.
DARKEN = ks(60, 0, 20, NLIN, NLIN)
DARKEN_HARD = ks(55, 0, 40, NLIN, NEXP)
FULL_LOW = ks(48, 12, 0, PLIN, NLIN)


class Lfo:
    def __init__(self, speed=35, delay=0, pmd=0, amd=0, wave=TRI, sync=0, pms=0):
        self.speed, self.delay, self.pmd, self.amd = speed, delay, pmd, amd
        self.wave, self.sync, self.pms = wave, sync, pms


NO_LFO = Lfo()
VIBRATO = Lfo(speed=34, delay=45, pmd=9, wave=TRI, pms=3)


def pitch_env(segments=None):
    """Four (seconds, semitones) segments; None is no pitch movement."""
    if segments is None:
        return [99, 99, 99, 99], [50, 50, 50, 50]
    def level_of(semis):
        return min(range(100), key=lambda lv: abs(pitch_level_octaves(lv) - semis / 12.0))
    levels = [level_of(s) for _, s in segments]
    octs = [pitch_level_octaves(lv) for lv in levels]
    rates = []
    for k, (seconds, _) in enumerate(segments):
        d = abs(octs[k] - octs[(k + 3) % 4])
        mult = RELEASE_MULT if k == 3 else 1.0

        def seg_time(rate, d=d, k=k, mult=mult):
            q = pitch_rate_q(rate)
            inc = (0.2 if k < 3 else q) if d == 0 else q / d
            return 1.0 / (inc * ENV_SCALE * mult * SR_INT)
        rates.append(best_rate(seg_time)(max(seconds, 1e-4)) if d > 0 else 99)
    return rates, levels


class Voice:
    def __init__(self, name, alg, fb, ops, desc, penv=None, lfo=NO_LFO, sync=1,
                 transpose=24):
        assert len(name) <= 10 and all(32 <= ord(c) < 127 for c in name), name
        self.name = name.ljust(10)
        self.alg, self.fb, self.desc = alg, fb, desc
        self.ops = [ops.get(i, silent()) for i in range(6)]
        assert set(ops) <= set(range(6)), name
        self.penv = pitch_env(penv)
        self.lfo, self.sync, self.transpose = lfo, sync, transpose

    def pack(self):
        out = []
        for op in self.ops:
            out += op.pack()
        rates, levels = self.penv
        lfo = self.lfo
        out += rates + levels
        out += [self.alg, self.fb | (self.sync << 3), lfo.speed, lfo.delay,
                lfo.pmd, lfo.amd, lfo.sync | (lfo.wave << 1) | (lfo.pms << 4),
                self.transpose]
        out += [ord(c) for c in self.name]
        assert len(out) == 128 and all(0 <= b < 128 for b in out), self.name
        assert 0 <= self.alg <= 31 and 0 <= self.fb <= 7 and lfo.wave <= 5
        return out


# ---------------------------------------------------------------------------
# Algorithms (engine numbering 0-31), as operator graphs:
#   0: 0fb>1>2>3 C, 4>5 C         2: 0fb>1>2 C, 3>4>5 C
#   4: 0fb>1 C, 2>3 C, 4>5 C       (three pairs: keys, mallets, plucks)
#  15: 0fb>1, 2>3, 4 all > 5 C     17: 0>1>2, 3fb, 4 all > 5 C
#  21: 0fb > 1,2,3 C; 4>5 C        22: 0fb > 1,2 C; 3>4 C; 5 C
#  23: 0fb > 1,2,3 C; 4 C; 5 C     28: 0fb>1 C, 2>3 C, 4 C, 5 C
#  30: 0fb>1 C, 2..5 C             31: all six carriers, 0 with feedback
#   1: 0>1>2>3 C, 4fb>5 C

# ---------------------------------------------------------------------------
# Bank 1: keys, mallets, bells.

def bank_keys():
    v = []
    v.append(Voice('Tine EP', 4, 3, {
        5: Op(1, lvl=95, env=perc2(1.4, 78, 6.0, 0.35), ks=FULL_LOW, vel=3),
        4: Op(1, idx=1.3, env=perc2(0.9, 70, 4.0, 0.35), ks=DARKEN, vel=4),
        3: Op(1, lvl=86, det=3, env=perc2(1.2, 76, 5.0, 0.35)),
        2: Op(14, idx=1.6, env=perc2(0.12, 40, 0.25, 0.1), ks=DARKEN_HARD, vel=5),
        1: Op(1, lvl=78, det=-3, env=perc2(1.2, 76, 5.0, 0.35)),
        0: Op(1, idx=0.7, env=perc2(0.8, 70, 3.0, 0.35), ks=DARKEN),
    }, 'Bell-like tine electric piano with a short metallic strike'))
    v.append(Voice('Bright EP', 4, 5, {
        5: Op(1, lvl=95, env=perc2(1.2, 76, 5.0, 0.3), ks=FULL_LOW, vel=3),
        4: Op(1, idx=2.2, env=perc2(0.7, 66, 3.5, 0.3), ks=DARKEN, vel=5),
        3: Op(1, lvl=84, det=4, env=perc2(1.0, 74, 4.5, 0.3)),
        2: Op(14, idx=2.6, env=perc2(0.15, 45, 0.3, 0.1), ks=DARKEN_HARD, vel=6),
        1: Op(1, lvl=76, det=-4, env=perc2(1.0, 74, 4.5, 0.3)),
        0: Op(3, idx=0.9, env=perc2(0.4, 60, 2.0, 0.3), ks=DARKEN),
    }, 'Hard-hit electric piano with a glassy attack for ballads'))
    v.append(Voice('Soft EP', 4, 0, {
        5: Op(1, lvl=95, env=perc2(1.8, 80, 7.0, 0.45, attack=0.004), ks=FULL_LOW),
        4: Op(1, idx=0.7, env=perc2(1.0, 72, 5.0, 0.45), ks=DARKEN),
        3: Op(1, lvl=86, det=4, env=perc2(1.6, 78, 6.0, 0.45, attack=0.004)),
        2: Op(1, idx=0.5, env=perc2(0.8, 70, 4.0, 0.45), ks=DARKEN),
        1: Op(2, lvl=66, env=perc2(0.8, 70, 3.0, 0.45)),
        0: Op(1, idx=0.3, env=perc2(0.8, 70, 3.0, 0.45)),
    }, 'Mellow, round electric piano for quiet chords'))
    v.append(Voice('Reed EP', 4, 5, {
        5: Op(1, lvl=95, env=perc2(1.0, 82, 4.0, 0.2), ks=FULL_LOW, vel=3),
        4: Op(1, idx=2.4, env=perc2(0.5, 74, 3.0, 0.2), ks=DARKEN, vel=5),
        3: Op(1, lvl=80, det=3, env=perc2(1.0, 80, 4.0, 0.2)),
        2: Op(3, idx=0.9, env=perc2(0.15, 50, 0.6, 0.1), ks=DARKEN_HARD),
        1: Op(1, lvl=72, det=-2, env=perc2(1.0, 80, 4.0, 0.2)),
        0: Op(1, idx=0.5, env=perc2(0.6, 70, 3.0, 0.2)),
    }, 'Reedy, barking electric piano; raise Timbre for more growl'))
    v.append(Voice('FM Piano', 2, 3, {
        2: Op(1, lvl=95, env=perc2(0.9, 76, 7.0, 0.3), ks=FULL_LOW, rs=2, vel=3),
        1: Op(1, idx=1.6, env=perc2(0.5, 70, 4.0, 0.3), ks=DARKEN, rs=2, vel=4),
        0: Op(7, idx=0.8, env=perc2(0.06, 40, 0.2, 0.1), ks=DARKEN_HARD, rs=2),
        5: Op(1, lvl=92, det=2, env=perc2(0.9, 76, 7.0, 0.3), ks=FULL_LOW, rs=2),
        4: Op(3, idx=0.8, env=perc2(0.4, 66, 3.0, 0.3), ks=DARKEN, rs=2, vel=4),
        3: Op(1, idx=0.5, env=perc2(0.4, 66, 3.0, 0.3), rs=2),
    }, 'Acoustic-style piano with a hammer tick and detuned unison strings'))
    v.append(Voice('Harpsichd', 4, 6, {
        5: Op(1, lvl=95, env=perc2(1.5, 70, 5.0, 0.12), rs=2),
        4: Op(3, idx=3.0, env=perc2(0.8, 72, 4.0, 0.12), ks=DARKEN, rs=2),
        3: Op(2, lvl=82, env=perc2(1.2, 70, 4.0, 0.12), rs=2),
        2: Op(5, idx=2.0, env=perc2(0.5, 66, 3.0, 0.12), ks=DARKEN, rs=2),
        1: Op(4, lvl=70, env=perc2(0.08, 40, 0.2, 0.05), rs=2),
        0: Op(1, idx=1.0, env=perc2(0.1, 50, 0.3, 0.05)),
    }, 'Plucked, nasal harpsichord with a quill click'))
    v.append(Voice('Clavinet', 4, 6, {
        5: Op(1, lvl=95, env=perc2(0.5, 84, 4.0, 0.06), rs=2, vel=3),
        4: Op(1, idx=2.6, env=perc2(0.3, 80, 3.0, 0.06), ks=DARKEN, vel=5),
        3: Op(3, lvl=78, env=perc2(0.4, 80, 3.0, 0.06), rs=2),
        2: Op(1, idx=1.5, env=perc2(0.3, 78, 3.0, 0.06)),
        1: Op(1, lvl=70, det=3, env=perc2(0.4, 80, 3.0, 0.06)),
        0: Op(5, idx=1.5, env=perc2(0.04, 40, 0.1, 0.05)),
    }, 'Funky, percussive clavinet with a short damped release'))
    v.append(Voice('Celesta', 4, 0, {
        5: Op(1, lvl=95, env=perc(2.5, 0.5), rs=2),
        4: Op(4, idx=1.0, env=perc2(0.3, 50, 1.0, 0.3), ks=DARKEN, rs=2),
        3: Op(4, lvl=74, env=perc(1.0, 0.3), rs=2),
        2: Op(1, idx=0.3, env=perc(1.0, 0.3)),
        1: Op(2, lvl=64, env=perc(1.5, 0.3), rs=2),
        0: Op(1, idx=0.2, env=perc(1.0, 0.3)),
    }, 'Soft, sweet celesta, best an octave or two up'))
    v.append(Voice('Toy Piano', 4, 3, {
        5: Op(1, lvl=95, env=perc(1.8, 0.2), rs=3),
        4: Op(6, idx=1.2, env=perc2(0.1, 50, 0.4, 0.1), rs=3),
        3: Op(3.5, lvl=80, env=perc(0.6, 0.1), rs=3),
        2: Op(1, idx=0.5, env=perc(0.5, 0.1)),
        1: Op(1, lvl=78, det=5, env=perc(1.5, 0.2), rs=3),
        0: Op(2, idx=0.8, env=perc(0.5, 0.2)),
    }, 'Clanky, slightly out-of-tune toy piano'))
    v.append(Voice('Vibes', 4, 0, {
        5: Op(1, lvl=95, env=perc2(1.5, 82, 6.0, 0.8), rs=1, ams=2),
        4: Op(1, idx=0.35, env=perc2(1.0, 70, 4.0, 0.8)),
        3: Op(4, lvl=74, env=perc(0.6, 0.3), rs=2, ams=2),
        2: Op(1, idx=0.3, env=perc(0.6, 0.3)),
        1: Op(10, lvl=56, env=perc(0.08, 0.05), rs=2),
        0: Op(1, idx=0.2, env=perc(0.08, 0.05)),
    }, 'Vibraphone with motor tremolo', lfo=Lfo(speed=30, amd=28, wave=TRI)))
    v.append(Voice('Marimba', 4, 0, {
        5: Op(1, lvl=97, env=perc(1.4, 0.15), rs=2, ks=FULL_LOW),
        4: Op(1, idx=0.6, env=perc(0.25, 0.1), rs=2),
        3: Op(4, lvl=76, env=perc(0.4, 0.1), rs=3),
        2: Op(1, idx=0.3, env=perc(0.15, 0.1)),
        1: Op(10, lvl=58, env=perc(0.05, 0.05), rs=3),
        0: Op(1, idx=0.4, env=perc(0.05, 0.05)),
    }, 'Warm wooden marimba with a soft mallet knock'))
    v.append(Voice('Xylophone', 4, 3, {
        5: Op(1, lvl=95, env=perc(0.8, 0.1), rs=3),
        4: Op(3, idx=0.6, env=perc(0.15, 0.1), rs=3),
        3: Op(3, lvl=82, env=perc(0.5, 0.1), rs=3),
        2: Op(1, idx=0.3, env=perc(0.15, 0.1)),
        1: Op(6, lvl=62, env=perc(0.08, 0.05), rs=3),
        0: Op(2, idx=0.5, env=perc(0.05, 0.05)),
    }, 'Bright, dry xylophone'))
    v.append(Voice('Glocken', 4, 0, {
        5: Op(1, lvl=95, env=perc(3.0, 0.8), rs=2),
        4: Op(3.5, idx=0.6, env=perc(1.0, 0.5), ks=DARKEN, rs=2),
        3: Op(2.76, lvl=80, env=perc(1.5, 0.5), rs=2),
        2: Op(1, idx=0.2, env=perc(1.0, 0.5)),
        1: Op(5.4, lvl=70, env=perc(0.8, 0.4), rs=2),
        0: Op(1, idx=0.2, env=perc(0.8, 0.4)),
    }, 'Glockenspiel: small steel bars, clear and ringing'))
    v.append(Voice('Tubular Bl', 2, 2, {
        2: Op(1, lvl=95, env=perc(6.0, 1.5), rs=1),
        1: Op(3.5, idx=1.5, env=perc(3.0, 1.5), ks=DARKEN, rs=1),
        0: Op(1, idx=0.4, env=perc(2.0, 1.0)),
        5: Op(1, lvl=90, det=4, env=perc(5.0, 1.5), rs=1),
        4: Op(3.5, idx=1.2, det=-3, env=perc(2.5, 1.5), ks=DARKEN, rs=1),
        3: Op(2, idx=0.4, env=perc(2.0, 1.0)),
    }, 'Orchestral tubular bells with beating partials'))
    v.append(Voice('Bell Hall', 4, 2, {
        5: Op(1, lvl=93, env=perc(8.0, 2.5), rs=1),
        4: Op(1.41, idx=2.5, env=perc(5.0, 2.5), ks=DARKEN, rs=1),
        3: Op(0.5, lvl=86, env=perc(10.0, 2.5)),
        2: Op(1.58, idx=0.6, env=perc(5.0, 2.5)),
        1: Op(2, lvl=76, det=3, env=perc(3.0, 2.0), rs=1),
        0: Op(2.82, idx=1.0, env=perc(2.0, 2.0)),
    }, 'Large, dark bell with a long inharmonic decay'))
    v.append(Voice('Crystal', 4, 0, {
        5: Op(1, lvl=93, env=perc(4.0, 1.2), rs=1),
        4: Op(7, idx=1.0, env=perc(2.0, 1.0), ks=DARKEN, rs=1),
        3: Op(1, lvl=86, det=5, env=perc(4.0, 1.2), rs=1),
        2: Op(9, idx=0.8, env=perc(1.5, 1.0), ks=DARKEN, rs=1),
        1: Op(3, lvl=70, env=perc(1.2, 0.8), rs=1),
        0: Op(7.07, idx=0.6, env=perc(1.0, 0.8)),
    }, 'Glassy, shimmering keys with a long ring'))
    v.append(Voice('Music Box', 4, 0, {
        5: Op(1, lvl=95, env=perc(3.5, 0.6), rs=2),
        4: Op(5, idx=0.8, env=perc(0.3, 0.2), rs=2),
        3: Op(5.4, lvl=70, env=perc(0.4, 0.2), rs=2),
        2: Op(1, idx=0.2, env=perc(0.3, 0.2)),
        1: Op(1, lvl=80, det=-4, env=perc(3.0, 0.6), rs=2),
        0: Op(2, idx=0.3, env=perc(0.5, 0.3)),
    }, 'Tiny steel combs of a music box'))
    v.append(Voice('Kalimba', 4, 0, {
        5: Op(1, lvl=97, env=perc(2.0, 0.3), rs=2),
        4: Op(1, idx=0.6, env=perc(0.15, 0.1), rs=2),
        3: Op(6.1, lvl=70, env=perc(0.15, 0.1), rs=2),
        2: Op(1, idx=0.2, env=perc(0.1, 0.1)),
        1: Op(3, lvl=60, env=perc(0.3, 0.1), rs=2),
        0: Op(1, idx=0.2, env=perc(0.2, 0.1)),
    }, 'Thumb piano with a woody body'))
    v.append(Voice('Steel Drum', 4, 3, {
        5: Op(1, lvl=95, env=perc(2.5, 0.3), rs=2),
        4: Op(2, idx=1.2, env=[(0.03, 99), (0.2, 80), (1.0, 0), (0.2, 0)], rs=2),
        3: Op(2, lvl=85, env=perc(1.4, 0.3), rs=2),
        2: Op(3, idx=0.7, env=perc(0.3, 0.2)),
        1: Op(3, lvl=70, env=perc(0.5, 0.2), rs=2),
        0: Op(1, idx=0.4, env=perc(0.2, 0.2)),
    }, 'Caribbean steel pan with a blooming overtone'))
    v.append(Voice('Gamelan', 4, 0, {
        5: Op(1, lvl=93, env=perc(4.0, 1.0), rs=1),
        4: Op(2.41, idx=1.2, env=perc(2.0, 0.8), rs=1),
        3: Op(2.76, lvl=80, env=perc(2.0, 0.8), rs=1),
        2: Op(1, idx=0.4, env=perc(1.5, 0.8)),
        1: Op(5.4, lvl=68, det=2, env=perc(1.0, 0.6), rs=1),
        0: Op(1.5, idx=0.3, env=perc(1.0, 0.6)),
    }, 'Bronze metallophone with beating inharmonic partials'))
    v.append(Voice('Handbells', 4, 0, {
        5: Op(1, lvl=93, env=perc(3.0, 0.8), rs=1),
        4: Op(3, idx=1.0, env=perc(1.5, 0.6), ks=DARKEN, rs=1),
        3: Op(3, lvl=80, env=perc(1.5, 0.6), rs=1),
        2: Op(1, idx=0.5, env=perc(1.0, 0.6)),
        1: Op(1, lvl=84, det=3, env=perc(3.0, 0.8), rs=1),
        0: Op(5, idx=0.3, env=perc(0.8, 0.5)),
    }, 'Tuned handbells with a strong twelfth'))
    v.append(Voice('Church Bl', 28, 2, {
        1: Op(0.5, lvl=90, env=perc(10.0, 3.0)),
        0: Op(0.71, idx=1.4, env=perc(5.0, 2.5)),
        3: Op(1, lvl=86, env=perc(7.0, 3.0)),
        2: Op(1.2, idx=1.2, env=perc(4.0, 2.5)),
        4: Op(1.5, lvl=74, env=perc(4.0, 2.0)),
        5: Op(2, lvl=80, det=2, env=perc(3.0, 2.0)),
    }, 'Tower bell with hum, tierce and nominal partials'))
    v.append(Voice('Glass Keys', 4, 0, {
        5: Op(1, lvl=93, env=[(0.01, 99), (2.0, 78), (4.0, 60), (1.0, 0)]),
        4: Op(1, idx=0.4, env=[(0.01, 99), (2.0, 80), (4.0, 70), (1.0, 0)], ks=DARKEN),
        3: Op(2, lvl=76, env=[(0.01, 99), (1.5, 74), (3.0, 55), (1.0, 0)]),
        2: Op(5, idx=0.6, env=perc2(0.6, 60, 3.0, 1.0), ks=DARKEN),
        1: Op(4, lvl=64, env=perc(1.5, 0.8)),
        0: Op(1, idx=0.3, env=perc(1.5, 0.8)),
    }, 'Sustaining glassy keys that sit well under a melody'))
    v.append(Voice('Dulcimer', 4, 3, {
        5: Op(1, lvl=93, env=perc(3.5, 0.5), rs=2),
        4: Op(1, idx=1.5, env=perc2(0.3, 60, 1.5, 0.3), ks=DARKEN, rs=2),
        3: Op(1, lvl=88, det=5, env=perc(3.5, 0.5), rs=2),
        2: Op(3, idx=1.0, env=perc2(0.15, 50, 0.8, 0.2), ks=DARKEN, rs=2),
        1: Op(1, lvl=82, det=-5, env=perc(3.5, 0.5), rs=2),
        0: Op(4, idx=0.6, env=perc(0.1, 0.1)),
    }, 'Hammered dulcimer: courses of slightly detuned strings'))
    v.append(Voice('Pianet', 4, 2, {
        5: Op(1, lvl=95, env=perc2(0.6, 76, 3.0, 0.1), rs=2),
        4: Op(1, idx=1.0, env=perc2(0.15, 60, 1.0, 0.1), rs=2),
        3: Op(2, lvl=70, env=perc2(0.4, 70, 2.0, 0.1), rs=2),
        2: Op(7, idx=0.7, env=perc(0.05, 0.05)),
        1: Op(1, lvl=80, det=3, env=perc2(0.6, 76, 3.0, 0.1), rs=2),
        0: Op(1, idx=0.5, env=perc2(0.2, 60, 1.0, 0.1)),
    }, 'Sticky reed piano with a short, woody tone'))
    v.append(Voice('Digi Keys', 4, 4, {
        5: Op(1, lvl=95, env=adsr(0.002, 1.5, 86, 0.3)),
        4: Op(1, idx=2.5, env=swell(0.002, 99, 78, 0.6, 0.3), ks=DARKEN, vel=5),
        3: Op(3, lvl=74, env=adsr(0.002, 1.2, 80, 0.3)),
        2: Op(1, idx=1.2, env=swell(0.002, 99, 80, 0.8, 0.3), ks=DARKEN),
        1: Op(1, lvl=80, det=6, env=adsr(0.002, 1.5, 86, 0.3)),
        0: Op(2, idx=1.0, env=swell(0.002, 99, 80, 0.5, 0.3)),
    }, 'Bright digital keys that hold, for pop stabs'))
    v.append(Voice('Synth Keys', 2, 6, {
        2: Op(1, lvl=93, env=adsr(0.003, 1.0, 86, 0.25)),
        1: Op(1, idx=2.0, env=swell(0.003, 99, 84, 0.8, 0.25), ks=DARKEN),
        0: Op(1, idx=1.0, env=organ(0.003, 0.25)),
        5: Op(1, lvl=90, det=5, env=adsr(0.003, 1.0, 86, 0.25)),
        4: Op(1, idx=1.5, env=swell(0.003, 99, 82, 0.8, 0.25), ks=DARKEN),
        3: Op(2, idx=0.5, env=organ(0.003, 0.25)),
    }, 'Buzzy synth keys with a soft decay to a full sustain'))
    v.append(Voice('EP Chorus', 4, 2, {
        5: Op(1, lvl=93, env=perc2(1.4, 78, 6.0, 0.4), ks=FULL_LOW, vel=3),
        4: Op(1, idx=1.1, env=perc2(0.9, 70, 4.0, 0.4), ks=DARKEN, vel=4),
        3: Op(1, lvl=90, det=7, env=perc2(1.4, 78, 6.0, 0.4)),
        2: Op(14, idx=1.0, env=perc2(0.12, 40, 0.25, 0.1), ks=DARKEN_HARD, vel=5),
        1: Op(1, lvl=90, det=-7, env=perc2(1.4, 78, 6.0, 0.4)),
        0: Op(1, idx=0.9, env=perc2(0.9, 70, 4.0, 0.4), ks=DARKEN),
    }, 'Wide, chorused electric piano', lfo=Lfo(speed=22, pmd=4, wave=SINE, pms=2)))
    v.append(Voice('Hollow EP', 4, 2, {
        5: Op(1, lvl=95, env=perc2(1.4, 80, 6.0, 0.35), ks=FULL_LOW),
        4: Op(2, idx=1.0, env=perc2(0.8, 70, 4.0, 0.35), ks=DARKEN),
        3: Op(1, lvl=86, det=3, env=perc2(1.4, 80, 6.0, 0.35)),
        2: Op(2, idx=0.7, env=perc2(0.8, 70, 4.0, 0.35), ks=DARKEN),
        1: Op(3, lvl=64, env=perc(1.0, 0.3)),
        0: Op(1, idx=0.3, env=perc(1.0, 0.3)),
    }, 'Hollow, clarinet-tinged electric piano (odd harmonics)'))
    v.append(Voice('Bell Keys', 4, 0, {
        5: Op(1, lvl=93, env=perc2(1.5, 80, 6.0, 0.4), ks=FULL_LOW),
        4: Op(1, idx=1.0, env=perc2(1.0, 70, 4.0, 0.4), ks=DARKEN),
        3: Op(3, lvl=76, env=perc(2.5, 0.5), rs=1),
        2: Op(4.24, idx=1.2, env=perc(1.5, 0.5), ks=DARKEN, rs=1),
        1: Op(1, lvl=84, det=-3, env=perc2(1.5, 80, 6.0, 0.4)),
        0: Op(1, idx=0.4, env=perc2(1.0, 70, 4.0, 0.4)),
    }, 'Electric piano layered with a soft bell'))
    v.append(Voice('Woody Keys', 4, 2, {
        5: Op(1, lvl=97, env=perc(0.6, 0.08), rs=2),
        4: Op(1, idx=1.5, env=perc(0.05, 0.05), rs=2),
        3: Op(2, lvl=80, env=perc(0.2, 0.06), rs=2),
        2: Op(3.5, idx=1.0, env=perc(0.04, 0.05)),
        1: Op(4, lvl=60, env=perc(0.05, 0.05), rs=2),
        0: Op(1, idx=0.5, env=perc(0.05, 0.05)),
    }, 'Short, knocking wooden keys for rhythmic parts'))
    v.append(Voice('Chimes', 4, 0, {
        5: Op(1, lvl=92, env=perc(6.0, 2.0)),
        4: Op(3.46, idx=1.5, env=perc(4.0, 2.0), ks=DARKEN),
        3: Op(1, lvl=88, det=6, env=perc(6.0, 2.0)),
        2: Op(5.19, idx=1.3, env=perc(3.0, 2.0), ks=DARKEN),
        1: Op(4.2, lvl=70, env=perc(2.0, 1.5)),
        0: Op(1, idx=0.5, env=perc(2.0, 1.5)),
    }, 'Wind chimes with a long, clashing shimmer'))
    return v


# ---------------------------------------------------------------------------
# Bank 2: basses, leads, brass, winds, organs, bowed strings.

def bank_leads():
    v = []
    v.append(Voice('Solid Bass', 15, 5, {
        5: Op(1, lvl=97, env=[(0, 99), (1.5, 86), (6.0, 70), (0.1, 0)], ks=FULL_LOW),
        4: Op(1, idx=2.5, env=[(0, 99), (0.25, 82), (3.0, 72), (0.1, 0)], ks=DARKEN),
        3: Op(2, idx=1.0, env=perc(0.15, 0.1)),
        2: Op(1, idx=1.0, env=perc(0.15, 0.1)),
        1: Op(1, idx=0.5, env=[(0, 99), (0.5, 80), (3.0, 70), (0.1, 0)]),
        0: Op(1, idx=0.5, env=organ(0.0, 0.1)),
    }, 'Punchy, solid electric bass'))
    v.append(Voice('Slap Bass', 15, 4, {
        5: Op(1, lvl=97, env=[(0, 99), (1.0, 84), (4.0, 60), (0.08, 0)], ks=FULL_LOW),
        4: Op(1, idx=1.6, env=[(0, 99), (0.4, 76), (3.0, 60), (0.08, 0)]),
        3: Op(3, idx=3.0, env=perc(0.06, 0.05)),
        2: Op(5, idx=1.0, env=perc(0.05, 0.05)),
        1: Op(0.5, idx=0.8, env=perc(0.3, 0.1)),
        0: Op(1, idx=0.6, env=organ(0.0, 0.1)),
    }, 'Slapped bass with a bright popping attack'))
    v.append(Voice('Fingr Bass', 4, 2, {
        5: Op(1, lvl=97, env=[(0.002, 99), (1.0, 84), (5.0, 60), (0.1, 0)], ks=FULL_LOW),
        4: Op(1, idx=1.2, env=[(0.002, 99), (0.4, 70), (3.0, 60), (0.1, 0)], ks=DARKEN),
        3: Op(1, lvl=80, det=2, env=[(0.002, 99), (1.0, 84), (5.0, 60), (0.1, 0)]),
        2: Op(3, idx=0.6, env=perc(0.08, 0.05)),
        1: Op(2, lvl=62, env=perc(0.8, 0.1)),
        0: Op(1, idx=0.3, env=perc(0.5, 0.1)),
    }, 'Round fingered bass'))
    v.append(Voice('Synth Bass', 0, 6, {
        3: Op(1, lvl=97, env=adsr(0.0, 1.0, 88, 0.08), ks=FULL_LOW),
        2: Op(1, idx=2.5, env=swell(0.0, 99, 70, 0.35, 0.08), ks=DARKEN),
        1: Op(1, idx=0.8, env=organ(0.0, 0.08)),
        0: Op(1, idx=0.8, env=organ(0.0, 0.08)),
        5: Op(1, lvl=88, det=4, env=adsr(0.0, 1.0, 88, 0.08)),
        4: Op(1, idx=1.5, env=swell(0.0, 99, 70, 0.3, 0.08), ks=DARKEN),
    }, 'Fat synth bass with a filter-like decay'))
    v.append(Voice('Rubber Bs', 0, 3, {
        3: Op(1, lvl=97, env=adsr(0.0, 0.8, 86, 0.08), ks=FULL_LOW),
        2: Op(1, idx=1.6, env=swell(0.0, 99, 60, 0.3, 0.08)),
        1: Op(1, idx=0.5, env=organ(0.0, 0.08)),
        0: Op(1, idx=0.3, env=organ(0.0, 0.08)),
        5: Op(0.5, lvl=86, env=adsr(0.0, 0.8, 86, 0.08)),
        4: Op(1, idx=0.5, env=organ(0.0, 0.08)),
    }, 'Bouncy bass with a quick downward pitch blip',
        penv=[(0.0, 2.0), (0.05, 0.0), (0.01, 0.0), (30.0, 2.0)]))
    v.append(Voice('Fretless', 4, 0, {
        5: Op(1, lvl=97, env=[(0.01, 99), (1.5, 86), (6.0, 60), (0.12, 0)], ks=FULL_LOW),
        4: Op(1, idx=0.8, env=[(0.03, 99), (1.0, 76), (5.0, 60), (0.12, 0)], ks=DARKEN),
        3: Op(2, lvl=68, env=[(0.01, 99), (1.5, 80), (6.0, 60), (0.12, 0)]),
        2: Op(1, idx=0.4, env=organ(0.03, 0.12)),
        1: Op(1, lvl=78, det=3, env=[(0.01, 99), (1.5, 86), (6.0, 60), (0.12, 0)]),
        0: Op(4, idx=0.3, env=perc(0.1, 0.05)),
    }, 'Singing fretless bass with a soft attack',
        lfo=Lfo(speed=30, delay=60, pmd=6, pms=2)))
    v.append(Voice('Wood Bass', 4, 0, {
        5: Op(1, lvl=97, env=perc2(0.3, 84, 2.0, 0.1), ks=FULL_LOW, rs=2),
        4: Op(1, idx=1.0, env=perc2(0.2, 74, 1.2, 0.1), rs=2),
        3: Op(2, lvl=76, env=perc(0.6, 0.1), rs=2),
        2: Op(1, idx=0.4, env=perc(0.3, 0.1)),
        1: Op(3, lvl=60, env=perc(0.15, 0.05), rs=2),
        0: Op(7, idx=0.5, env=perc(0.04, 0.05)),
    }, 'Plucked upright bass'))
    v.append(Voice('Sub Bass', 4, 0, {
        5: Op(1, lvl=97, env=organ(0.003, 0.1)),
        4: Op(1, idx=0.3, env=organ(0.003, 0.1)),
        3: Op(0.5, lvl=88, env=organ(0.003, 0.1)),
        1: Op(2, lvl=60, env=perc2(0.3, 50, 1.0, 0.1)),
        0: Op(1, idx=0.4, env=perc(0.3, 0.1)),
    }, 'Deep, almost pure sub bass with a little bite'))
    v.append(Voice('Saw Lead', 4, 7, {
        1: Op(1, lvl=90, env=adsr(0.005, 0.5, 94, 0.15)),
        0: Op(1, idx=1.8, env=organ(0.005, 0.15)),
        3: Op(1, lvl=88, det=5, env=adsr(0.005, 0.5, 94, 0.15)),
        2: Op(1, idx=1.5, env=organ(0.005, 0.15)),
        5: Op(1, lvl=88, det=-5, env=adsr(0.005, 0.5, 94, 0.15)),
        4: Op(1, idx=1.5, env=organ(0.005, 0.15)),
    }, 'Bright, detuned saw-like lead with delayed vibrato', lfo=VIBRATO))
    v.append(Voice('Square Ld', 4, 0, {
        5: Op(1, lvl=89, env=organ(0.005, 0.12)),
        4: Op(2, idx=1.8, env=organ(0.005, 0.12), ks=DARKEN),
        3: Op(1, lvl=88, det=4, env=organ(0.005, 0.12)),
        2: Op(2, idx=1.8, env=organ(0.005, 0.12), ks=DARKEN),
        1: Op(1, lvl=84, det=-4, env=organ(0.005, 0.12)),
        0: Op(2, idx=1.5, env=organ(0.005, 0.12)),
    }, 'Hollow square-wave lead (odd harmonics)', lfo=VIBRATO))
    v.append(Voice('Sync Lead', 0, 7, {
        3: Op(1, lvl=95, env=adsr(0.003, 1.0, 92, 0.12)),
        2: Op(3, idx=3.5, env=swell(0.003, 99, 72, 0.8, 0.12), ks=DARKEN),
        1: Op(1, idx=1.0, env=organ(0.003, 0.12)),
        0: Op(1, idx=0.8, env=organ(0.003, 0.12)),
        5: Op(1, lvl=85, det=4, env=adsr(0.003, 1.0, 92, 0.12)),
        4: Op(2, idx=1.5, env=organ(0.003, 0.12)),
    }, 'Tearing lead whose edge sweeps down like hard sync', lfo=VIBRATO))
    v.append(Voice('Brass Sect', 21, 6, {
        1: Op(1, lvl=86, det=-4, env=swell(0.04, 99, 92, 0.3, 0.15)),
        2: Op(1, lvl=86, env=swell(0.04, 99, 92, 0.3, 0.15)),
        3: Op(1, lvl=86, det=4, env=swell(0.04, 99, 92, 0.3, 0.15)),
        0: Op(1, idx=3.0, env=swell(0.07, 99, 94, 0.3, 0.15), ks=DARKEN),
        5: Op(1, lvl=84, det=2, env=swell(0.04, 99, 92, 0.3, 0.15)),
        4: Op(1, idx=2.6, env=swell(0.07, 99, 92, 0.3, 0.15), ks=DARKEN),
    }, 'Brass section with a bright, blatty attack',
        penv=[(0.0, -0.8), (0.06, 0.0), (0.01, 0.0), (0.01, 0.0)], lfo=VIBRATO))
    v.append(Voice('Trumpet', 17, 6, {
        5: Op(1, lvl=97, env=swell(0.03, 99, 92, 0.3, 0.1)),
        4: Op(1, idx=2.0, env=swell(0.06, 99, 84, 0.3, 0.1), ks=DARKEN),
        3: Op(1, idx=0.7, env=swell(0.05, 99, 90, 0.3, 0.1)),
        2: Op(3, idx=0.8, env=swell(0.05, 99, 80, 0.3, 0.1)),
        1: Op(1, idx=0.4, env=organ(0.05, 0.1)),
        0: Op(1, idx=0.3, env=organ(0.05, 0.1)),
    }, 'Solo trumpet with a bright bell',
        penv=[(0.0, -1.0), (0.05, 0.0), (0.01, 0.0), (0.01, 0.0)],
        lfo=Lfo(speed=36, delay=55, pmd=10, pms=3)))
    v.append(Voice('Horns', 15, 2, {
        5: Op(1, lvl=97, env=swell(0.08, 99, 94, 0.4, 0.25)),
        4: Op(1, idx=1.2, env=swell(0.12, 99, 88, 0.4, 0.25), ks=DARKEN_HARD),
        3: Op(1, idx=0.6, env=organ(0.1, 0.25)),
        2: Op(2, idx=0.3, env=organ(0.1, 0.25)),
        1: Op(0.5, idx=0.3, env=organ(0.1, 0.25)),
        0: Op(1, idx=0.3, env=organ(0.1, 0.25)),
    }, 'Mellow French horns', lfo=Lfo(speed=32, delay=60, pmd=6, pms=2)))
    v.append(Voice('BrassSwell', 21, 6, {
        1: Op(1, lvl=86, det=-3, env=swell(0.6, 99, 94, 0.5, 0.3)),
        2: Op(1, lvl=86, env=swell(0.6, 99, 94, 0.5, 0.3)),
        3: Op(1, lvl=86, det=3, env=swell(0.6, 99, 94, 0.5, 0.3)),
        0: Op(1, idx=2.6, env=swell(1.0, 99, 95, 0.5, 0.3), ks=DARKEN),
        5: Op(0.5, lvl=80, env=swell(0.6, 99, 94, 0.5, 0.3)),
        4: Op(1, idx=1.5, env=swell(1.0, 99, 90, 0.5, 0.3), ks=DARKEN),
    }, 'Slowly swelling brass that brightens as it grows', lfo=VIBRATO))
    v.append(Voice('Trombone', 15, 5, {
        5: Op(1, lvl=97, env=swell(0.05, 99, 92, 0.3, 0.15), ks=FULL_LOW),
        4: Op(1, idx=2.2, env=swell(0.08, 99, 84, 0.3, 0.15), ks=DARKEN),
        3: Op(1, idx=0.5, env=organ(0.06, 0.15)),
        2: Op(2, idx=0.3, env=organ(0.06, 0.15)),
        1: Op(1, idx=0.5, env=organ(0.06, 0.15)),
        0: Op(1, idx=0.5, env=organ(0.06, 0.15)),
    }, 'Trombone with a lip scoop into the note',
        penv=[(0.0, -2.0), (0.08, 0.0), (0.01, 0.0), (0.01, 0.0)],
        lfo=Lfo(speed=33, delay=60, pmd=8, pms=3)))
    v.append(Voice('Clarinet', 4, 0, {
        5: Op(1, lvl=95, env=swell(0.04, 99, 94, 0.3, 0.1)),
        4: Op(2, idx=1.5, env=swell(0.06, 99, 88, 0.3, 0.1), ks=DARKEN),
        3: Op(3, lvl=64, env=organ(0.05, 0.1)),
        2: Op(2, idx=0.3, env=organ(0.05, 0.1)),
        1: Op(1, lvl=72, det=2, env=organ(0.05, 0.1)),
        0: Op(2, idx=0.8, env=organ(0.05, 0.1)),
    }, 'Woody clarinet (odd harmonics)', lfo=Lfo(speed=33, delay=70, pmd=5, pms=2)))
    v.append(Voice('Flute', 4, 7, {
        5: Op(1, lvl=95, env=swell(0.06, 99, 94, 0.3, 0.12)),
        4: Op(1, idx=0.4, env=swell(0.08, 99, 88, 0.3, 0.12), ks=DARKEN),
        3: Op(2, lvl=66, env=organ(0.06, 0.12)),
        2: Op(1, idx=0.1, env=organ(0.06, 0.12)),
        1: Op(3, lvl=56, env=perc2(0.08, 60, 0.4, 0.05)),
        0: Op(1, idx=3.0, env=organ(0.0, 0.05)),
    }, 'Breathy flute with a chiff', lfo=Lfo(speed=34, delay=50, pmd=8, pms=2)))
    v.append(Voice('Oboe', 15, 3, {
        5: Op(1, lvl=97, env=swell(0.05, 99, 94, 0.3, 0.1)),
        4: Op(4, idx=1.0, env=swell(0.07, 99, 88, 0.3, 0.1), ks=DARKEN),
        3: Op(2, idx=1.0, env=organ(0.06, 0.1), ks=DARKEN),
        2: Op(1, idx=0.5, env=organ(0.06, 0.1)),
        1: Op(1, idx=0.8, env=organ(0.06, 0.1)),
        0: Op(1, idx=0.5, env=organ(0.06, 0.1)),
    }, 'Nasal, reedy oboe', lfo=Lfo(speed=35, delay=60, pmd=6, pms=2)))
    v.append(Voice('Harmonica', 4, 5, {
        5: Op(1, lvl=95, env=swell(0.03, 99, 92, 0.3, 0.08), ams=2),
        4: Op(1, idx=1.5, env=swell(0.05, 99, 86, 0.3, 0.08), ks=DARKEN),
        3: Op(2, lvl=76, env=organ(0.03, 0.08), ams=2),
        2: Op(3, idx=1.0, env=organ(0.05, 0.08)),
        1: Op(1, lvl=82, det=3, env=organ(0.03, 0.08), ams=2),
        0: Op(1, idx=1.0, env=organ(0.05, 0.08)),
    }, 'Blues harp with a breathy tremolo',
        lfo=Lfo(speed=37, delay=40, pmd=4, amd=25, pms=2)))
    v.append(Voice('Sax Lead', 15, 6, {
        5: Op(1, lvl=97, env=swell(0.04, 99, 92, 0.4, 0.1)),
        4: Op(1, idx=2.5, env=swell(0.06, 99, 84, 0.4, 0.1), ks=DARKEN),
        3: Op(3, idx=0.8, env=organ(0.06, 0.1), ks=DARKEN),
        2: Op(1, idx=0.5, env=organ(0.06, 0.1)),
        1: Op(1, idx=0.8, env=organ(0.06, 0.1)),
        0: Op(1, idx=0.5, env=organ(0.06, 0.1)),
    }, 'Husky saxophone lead', lfo=Lfo(speed=36, delay=50, pmd=9, pms=3)))
    v.append(Voice('Organ Bars', 31, 0, {
        0: Op(0.5, lvl=84, env=organ()),
        1: Op(1, lvl=86, env=organ()),
        2: Op(1.5, lvl=76, env=organ()),
        3: Op(2, lvl=82, env=organ()),
        4: Op(3, lvl=72, env=organ()),
        5: Op(4, lvl=78, env=organ()),
    }, 'Drawbar organ, full registration', lfo=Lfo(speed=40, pmd=3, wave=SINE, pms=2)))
    v.append(Voice('Perc Organ', 31, 0, {
        0: Op(3, lvl=86, env=perc(0.5, 0.05)),
        1: Op(0.5, lvl=82, env=organ()),
        2: Op(1, lvl=88, env=organ()),
        3: Op(2, lvl=80, env=organ()),
        4: Op(4, lvl=68, env=organ()),
        5: Op(1, lvl=76, det=4, env=organ()),
    }, 'Jazz organ with a third-harmonic percussion ping'))
    v.append(Voice('Rock Organ', 31, 4, {
        0: Op(1, lvl=82, env=organ()),
        1: Op(0.5, lvl=84, env=organ()),
        2: Op(2, lvl=82, env=organ()),
        3: Op(3, lvl=74, env=organ()),
        4: Op(4, lvl=76, env=organ()),
        5: Op(8, lvl=70, env=[(0, 99), (0.04, 50), (0.01, 50), (0.06, 0)]),
    }, 'Gritty rock organ with key click',
        lfo=Lfo(speed=44, pmd=4, amd=10, wave=SINE, pms=2)))
    v.append(Voice('Pipe Organ', 23, 1, {
        1: Op(1, lvl=88, env=organ(0.08, 0.3)),
        2: Op(2, lvl=82, env=organ(0.09, 0.3)),
        3: Op(4, lvl=74, env=organ(0.1, 0.3)),
        0: Op(1, idx=0.4, env=organ(0.1, 0.3)),
        4: Op(0.5, lvl=82, env=organ(0.12, 0.3)),
        5: Op(3, lvl=66, env=organ(0.1, 0.3)),
    }, 'Church pipe organ, principal chorus'))
    v.append(Voice('Reed Organ', 4, 5, {
        5: Op(1, lvl=92, env=organ(0.05, 0.12), ams=1),
        4: Op(1, idx=1.5, env=organ(0.06, 0.12), ks=DARKEN),
        3: Op(1, lvl=86, det=4, env=organ(0.05, 0.12), ams=1),
        2: Op(2, idx=0.8, env=organ(0.06, 0.12)),
        1: Op(2, lvl=70, env=organ(0.05, 0.12), ams=1),
        0: Op(1, idx=0.8, env=organ(0.06, 0.12)),
    }, 'Pump organ / harmonium', lfo=Lfo(speed=30, amd=12, wave=SINE)))
    v.append(Voice('Accordion', 4, 4, {
        5: Op(1, lvl=90, env=organ(0.03, 0.1)),
        4: Op(1, idx=1.8, env=organ(0.04, 0.1), ks=DARKEN),
        3: Op(1, lvl=90, det=7, env=organ(0.03, 0.1)),
        2: Op(1, idx=1.8, env=organ(0.04, 0.1), ks=DARKEN),
        1: Op(2, lvl=74, det=-3, env=organ(0.03, 0.1)),
        0: Op(1, idx=1.2, env=organ(0.04, 0.1)),
    }, 'Musette accordion with detuned reeds'))
    v.append(Voice('Fuzz Lead', 0, 7, {
        3: Op(1, lvl=92, env=organ(0.003, 0.15)),
        2: Op(1, idx=4.0, env=organ(0.003, 0.15)),
        1: Op(2, idx=1.0, env=organ(0.003, 0.15)),
        0: Op(1, idx=1.5, env=organ(0.003, 0.15)),
        5: Op(1, lvl=88, det=7, env=organ(0.003, 0.15)),
        4: Op(1, idx=3.0, env=organ(0.003, 0.15)),
    }, 'Distorted, aggressive lead', lfo=VIBRATO))
    v.append(Voice('Whistle Ld', 4, 7, {
        5: Op(1, lvl=95, env=swell(0.04, 99, 96, 0.3, 0.12)),
        4: Op(1, idx=0.1, env=organ(0.04, 0.12)),
        3: Op(2, lvl=50, env=organ(0.04, 0.12)),
        1: Op(4, lvl=44, env=organ(0.04, 0.12)),
        0: Op(1, idx=3.0, env=organ(0.0, 0.12)),
    }, 'Pure whistled lead with a trace of breath',
        lfo=Lfo(speed=36, delay=40, pmd=10, pms=3)))
    v.append(Voice('Violin Ld', 1, 6, {
        3: Op(1, lvl=95, env=swell(0.1, 99, 94, 0.3, 0.2)),
        2: Op(1, idx=1.8, env=swell(0.12, 99, 90, 0.3, 0.2), ks=DARKEN),
        1: Op(3, idx=0.6, env=organ(0.12, 0.2)),
        0: Op(1, idx=0.4, env=organ(0.12, 0.2)),
        5: Op(1, lvl=88, det=3, env=swell(0.1, 99, 94, 0.3, 0.2)),
        4: Op(1, idx=1.5, env=organ(0.12, 0.2)),
    }, 'Expressive solo violin', lfo=Lfo(speed=38, delay=50, pmd=10, pms=3)))
    v.append(Voice('Cello', 1, 5, {
        3: Op(1, lvl=97, env=swell(0.15, 99, 94, 0.4, 0.3), ks=FULL_LOW),
        2: Op(1, idx=1.5, env=swell(0.2, 99, 88, 0.4, 0.3), ks=DARKEN),
        1: Op(2, idx=0.6, env=organ(0.2, 0.3)),
        0: Op(1, idx=0.3, env=organ(0.2, 0.3)),
        5: Op(1, lvl=86, det=-3, env=swell(0.15, 99, 94, 0.4, 0.3)),
        4: Op(1, idx=1.2, env=organ(0.2, 0.3)),
    }, 'Warm bowed cello', lfo=Lfo(speed=34, delay=55, pmd=9, pms=3)))
    v.append(Voice('Pick Bass', 4, 4, {
        5: Op(1, lvl=97, env=perc2(0.8, 82, 4.0, 0.08), ks=FULL_LOW),
        4: Op(1, idx=2.0, env=perc2(0.08, 72, 2.0, 0.08), ks=DARKEN),
        3: Op(1, lvl=84, det=3, env=perc2(0.8, 82, 4.0, 0.08)),
        2: Op(5, idx=1.5, env=perc(0.03, 0.03)),
        1: Op(2, lvl=64, env=perc(0.8, 0.08)),
        0: Op(1, idx=0.8, env=perc(0.5, 0.08)),
    }, 'Picked bass with a bright click'))
    return v


# ---------------------------------------------------------------------------
# Bank 3: pads, plucks, percussion, effects.

def bank_textures():
    v = []
    v.append(Voice('Warm Pad', 4, 3, {
        5: Op(1, lvl=92, env=swell(0.6, 99, 94, 1.0, 1.5)),
        4: Op(1, idx=0.8, env=swell(0.9, 99, 90, 1.0, 1.5), ks=DARKEN),
        3: Op(1, lvl=88, det=5, env=swell(0.7, 99, 94, 1.0, 1.5)),
        2: Op(2, idx=0.5, env=swell(1.0, 99, 90, 1.0, 1.5), ks=DARKEN),
        1: Op(0.5, lvl=80, det=-5, env=swell(0.8, 99, 94, 1.0, 1.5)),
        0: Op(1, idx=0.3, env=organ(1.0, 1.5)),
    }, 'Soft, warm analogue-style pad', lfo=Lfo(speed=12, pmd=4, wave=SINE, pms=2)))
    v.append(Voice('Str Ensmbl', 1, 5, {
        3: Op(1, lvl=92, env=swell(0.3, 99, 94, 0.5, 0.8)),
        2: Op(1, idx=1.5, env=swell(0.4, 99, 88, 0.5, 0.8), ks=DARKEN),
        1: Op(3, idx=0.3, env=organ(0.4, 0.8)),
        0: Op(1, idx=0.3, env=organ(0.4, 0.8)),
        5: Op(1, lvl=84, det=6, env=swell(0.3, 99, 94, 0.5, 0.8)),
        4: Op(1, idx=1.2, env=organ(0.4, 0.8), ks=DARKEN),
    }, 'String ensemble, bowed and slightly detuned',
        lfo=Lfo(speed=36, delay=45, pmd=7, pms=3)))
    v.append(Voice('Choir Pad', 22, 2, {
        1: Op(1, lvl=90, env=swell(0.4, 99, 94, 0.5, 1.0)),
        0: Op(1, idx=0.6, env=organ(0.5, 1.0), ks=DARKEN),
        2: Op(2, lvl=78, det=3, env=swell(0.5, 99, 94, 0.5, 1.0)),
        4: Op(3, lvl=72, env=swell(0.5, 99, 94, 0.5, 1.0), ks=DARKEN),
        3: Op(1, idx=0.4, env=organ(0.5, 1.0)),
        5: Op(1, lvl=86, det=-6, env=swell(0.4, 99, 94, 0.5, 1.0)),
    }, 'Airy "aah" choir', lfo=Lfo(speed=33, delay=40, pmd=6, pms=2)))
    v.append(Voice('Glass Pad', 4, 0, {
        5: Op(1, lvl=92, env=swell(0.2, 99, 88, 2.0, 2.0)),
        4: Op(3, idx=0.8, env=swell(0.2, 99, 80, 2.0, 2.0), ks=DARKEN),
        3: Op(2, lvl=78, det=4, env=swell(0.25, 99, 88, 2.0, 2.0)),
        2: Op(5, idx=0.6, env=swell(0.3, 99, 76, 2.0, 2.0), ks=DARKEN),
        1: Op(4, lvl=64, det=-3, env=swell(0.3, 99, 80, 2.0, 2.0)),
        0: Op(1, idx=0.2, env=organ(0.3, 2.0)),
    }, 'Crystalline pad with a glassy edge'))
    v.append(Voice('Sweep Pad', 1, 5, {
        3: Op(1, lvl=92, env=swell(0.3, 99, 94, 1.0, 1.5)),
        2: Op(1, idx=3.0, env=[(3.0, 99), (4.0, 60), (0.01, 60), (1.5, 0)], ks=DARKEN),
        1: Op(2, idx=0.8, env=organ(2.0, 1.5)),
        0: Op(1, idx=0.4, env=organ(2.0, 1.5)),
        5: Op(1, lvl=84, det=6, env=swell(0.3, 99, 94, 1.0, 1.5)),
        4: Op(1, idx=2.0, env=[(4.0, 99), (4.0, 60), (0.01, 60), (1.5, 0)], ks=DARKEN),
    }, 'Pad whose brightness sweeps up and back down'))
    v.append(Voice('Dark Pad', 4, 0, {
        5: Op(1, lvl=93, env=swell(0.8, 99, 94, 1.0, 2.5), ks=FULL_LOW),
        4: Op(1, idx=0.3, env=organ(1.0, 2.5), ks=DARKEN_HARD),
        3: Op(1, lvl=85, det=6, env=swell(0.9, 99, 94, 1.0, 2.5)),
        2: Op(0.5, idx=0.4, env=organ(1.2, 2.5), ks=DARKEN_HARD),
        1: Op(2, lvl=56, env=swell(1.2, 99, 90, 1.0, 2.5)),
    }, 'Deep, dark and slow pad', lfo=Lfo(speed=10, pmd=3, wave=SINE, pms=2)))
    v.append(Voice('Air Pad', 4, 7, {
        5: Op(1, lvl=90, env=swell(1.0, 99, 94, 1.0, 2.0)),
        4: Op(1, idx=0.2, env=organ(1.0, 2.0)),
        3: Op(2, lvl=76, det=5, env=swell(1.2, 99, 94, 1.0, 2.0)),
        2: Op(1, idx=0.2, env=organ(1.2, 2.0)),
        1: Op(4, lvl=62, env=swell(1.0, 99, 90, 1.0, 2.0), ams=2),
        0: Op(1, idx=3.0, env=organ(0.5, 2.0)),
    }, 'Breathy pad with a noisy air layer', lfo=Lfo(speed=15, amd=30, wave=SINE)))
    v.append(Voice('Brass Pad', 21, 5, {
        1: Op(1, lvl=86, det=-4, env=swell(0.3, 99, 94, 0.6, 0.8)),
        2: Op(1, lvl=86, env=swell(0.3, 99, 94, 0.6, 0.8)),
        3: Op(1, lvl=86, det=4, env=swell(0.3, 99, 94, 0.6, 0.8)),
        0: Op(1, idx=1.8, env=swell(0.5, 99, 86, 0.6, 0.8), ks=DARKEN),
        5: Op(0.5, lvl=80, env=swell(0.3, 99, 94, 0.6, 0.8)),
        4: Op(1, idx=1.2, env=swell(0.5, 99, 86, 0.6, 0.8), ks=DARKEN),
    }, 'Soft synth-brass pad', lfo=Lfo(speed=30, delay=50, pmd=5, pms=2)))
    v.append(Voice('Space Pad', 4, 2, {
        5: Op(1, lvl=92, env=swell(1.2, 99, 94, 1.0, 3.0)),
        4: Op(1, idx=0.5, env=organ(1.5, 3.0), ks=DARKEN),
        3: Op(1, lvl=86, det=7, env=swell(1.4, 99, 94, 1.0, 3.0), ams=1),
        2: Op(3.5, idx=0.5, env=organ(2.0, 3.0), ks=DARKEN, ams=2),
        1: Op(4.02, lvl=58, env=swell(1.5, 99, 90, 1.0, 3.0)),
        0: Op(1, idx=0.3, env=organ(1.5, 3.0)),
    }, 'Evolving, shimmering space pad',
        lfo=Lfo(speed=8, pmd=4, amd=30, wave=TRI, pms=1)))
    v.append(Voice('Bell Pad', 4, 0, {
        5: Op(1, lvl=92, env=swell(0.8, 99, 94, 1.0, 2.0)),
        4: Op(1, idx=0.5, env=organ(1.0, 2.0), ks=DARKEN),
        3: Op(1, lvl=86, det=4, env=perc(3.0, 1.5)),
        2: Op(3.5, idx=1.2, env=perc(2.0, 1.5), ks=DARKEN),
        1: Op(2, lvl=68, env=swell(1.0, 99, 90, 1.0, 2.0)),
        0: Op(1, idx=0.3, env=organ(1.0, 2.0)),
    }, 'Bell strike fading into a soft pad'))
    v.append(Voice('Nylon Gtr', 4, 3, {
        5: Op(1, lvl=97, env=perc2(0.4, 88, 5.0, 0.25), rs=2, ks=FULL_LOW),
        4: Op(1, idx=1.2, env=perc2(0.2, 70, 1.0, 0.2), ks=DARKEN, rs=2),
        3: Op(2, lvl=70, env=perc(1.0, 0.2), rs=2),
        2: Op(3, idx=0.6, env=perc(0.2, 0.1)),
        1: Op(1, lvl=72, det=3, env=perc2(0.4, 88, 5.0, 0.25), rs=2),
        0: Op(5, idx=0.5, env=perc(0.03, 0.05)),
    }, 'Classical nylon-string guitar'))
    v.append(Voice('Steel Gtr', 4, 5, {
        5: Op(1, lvl=95, env=perc2(0.4, 86, 5.0, 0.2), rs=2, ks=FULL_LOW),
        4: Op(1, idx=1.8, env=perc2(0.2, 70, 1.2, 0.2), ks=DARKEN, rs=2),
        3: Op(2, lvl=76, env=perc(1.2, 0.2), rs=2),
        2: Op(3, idx=1.5, env=perc(0.3, 0.1), ks=DARKEN),
        1: Op(1, lvl=80, det=4, env=perc2(0.4, 86, 5.0, 0.2), rs=2),
        0: Op(7, idx=0.8, env=perc(0.03, 0.05)),
    }, 'Bright steel-string acoustic guitar'))
    v.append(Voice('Harp', 4, 0, {
        5: Op(1, lvl=97, env=perc(4.5, 1.5), rs=2, ks=FULL_LOW),
        4: Op(1, idx=0.8, env=perc2(0.3, 60, 1.0, 0.5), ks=DARKEN, rs=2),
        3: Op(2, lvl=64, env=perc(1.5, 1.0), rs=2),
        2: Op(1, idx=0.2, env=perc(1.0, 0.5)),
        1: Op(1, lvl=78, det=3, env=perc(4.5, 1.5), rs=2),
        0: Op(4, idx=0.4, env=perc(0.05, 0.1)),
    }, 'Concert harp, soft and ringing'))
    v.append(Voice('Koto', 4, 4, {
        5: Op(1, lvl=95, env=perc(2.2, 0.3), rs=2),
        4: Op(3, idx=1.5, env=perc2(0.1, 60, 0.6, 0.2), ks=DARKEN, rs=2),
        3: Op(1, lvl=86, det=4, env=perc(2.2, 0.3), rs=2),
        2: Op(1, idx=1.0, env=perc(0.3, 0.2)),
        1: Op(2, lvl=64, env=perc(0.8, 0.2), rs=2),
        0: Op(7, idx=0.6, env=perc(0.04, 0.05)),
    }, 'Japanese koto with a sharp twang'))
    v.append(Voice('Banjo', 4, 5, {
        5: Op(1, lvl=95, env=perc(1.2, 0.15), rs=3),
        4: Op(2, idx=2.0, env=perc(0.2, 0.1), ks=DARKEN, rs=3),
        3: Op(3, lvl=78, env=perc(0.5, 0.1), rs=3),
        2: Op(1, idx=1.0, env=perc(0.2, 0.1)),
        1: Op(1, lvl=82, det=5, env=perc(1.2, 0.15), rs=3),
        0: Op(6, idx=1.0, env=perc(0.03, 0.05)),
    }, 'Twangy, bright banjo'))
    v.append(Voice('Sitar', 2, 6, {
        2: Op(1, lvl=95, env=perc2(0.5, 84, 4.0, 0.3), rs=1),
        1: Op(1, idx=2.5, env=perc2(1.0, 86, 4.0, 0.3), ks=DARKEN),
        0: Op(5, idx=0.8, env=organ(0.0, 0.3)),
        5: Op(1, lvl=86, det=5, env=perc2(0.5, 84, 4.0, 0.3), rs=1),
        4: Op(3, idx=1.0, env=perc2(0.8, 80, 3.0, 0.3)),
        3: Op(1, idx=0.5, env=organ(0.0, 0.3)),
    }, 'Buzzing sitar with a bending attack',
        penv=[(0.0, 0.4), (0.15, 0.0), (0.01, 0.0), (30.0, 0.4)]))
    v.append(Voice('Pizzicato', 4, 0, {
        5: Op(1, lvl=97, env=perc(0.7, 0.15), rs=2, ks=FULL_LOW),
        4: Op(1, idx=1.0, env=perc(0.15, 0.1), rs=2),
        3: Op(1, lvl=86, det=5, env=perc(0.7, 0.15), rs=2),
        2: Op(2, idx=0.6, env=perc(0.15, 0.1)),
        1: Op(3, lvl=56, env=perc(0.2, 0.1), rs=2),
        0: Op(1, idx=0.3, env=perc(0.1, 0.1)),
    }, 'Plucked orchestral strings'))
    v.append(Voice('Syn Pluck', 2, 6, {
        2: Op(1, lvl=95, env=perc2(0.2, 80, 1.2, 0.2), rs=1),
        1: Op(1, idx=3.0, env=perc2(0.08, 60, 0.6, 0.2), ks=DARKEN),
        0: Op(1, idx=1.0, env=organ(0.0, 0.2)),
        5: Op(1, lvl=88, det=6, env=perc2(0.2, 80, 1.2, 0.2), rs=1),
        4: Op(2, idx=1.5, env=perc2(0.08, 60, 0.6, 0.2), ks=DARKEN),
        3: Op(1, idx=0.5, env=organ(0.0, 0.2)),
    }, 'Synth pluck with a fast filter-like snap'))
    v.append(Voice('Kick Drum', 4, 0, {
        5: Op(0.5, lvl=99, env=perc2(0.12, 86, 0.5, 0.1)),
        4: Op(0.5, idx=1.2, env=perc(0.04, 0.05)),
        3: Op(hz=1200, lvl=66, env=perc(0.015, 0.02)),
        2: Op(hz=2900, idx=2.0, env=perc(0.015, 0.02)),
    }, 'Electronic kick drum with a pitch drop (play low)',
        penv=[(0.0, 24.0), (0.2, 0.0), (0.01, 0.0), (30.0, 24.0)], sync=1))
    v.append(Voice('Snare Drum', 30, 7, {
        1: Op(hz=1800, lvl=95, env=perc2(0.05, 84, 0.25, 0.1)),
        0: Op(hz=1300, lvl=99, env=organ(0.0, 0.1)),
        2: Op(1, lvl=90, env=perc(0.12, 0.05)),
        3: Op(1.6, lvl=82, env=perc(0.08, 0.05)),
    }, 'Snare: tuned shell with a noisy rattle',
        penv=[(0.0, 3.0), (0.05, 0.0), (0.01, 0.0), (30.0, 3.0)]))
    v.append(Voice('Hi-Hat', 30, 7, {
        1: Op(hz=6800, lvl=97, env=perc2(0.02, 80, 0.12, 0.06)),
        0: Op(hz=4300, lvl=99, env=organ(0.0, 0.1)),
        2: Op(hz=8200, lvl=66, env=perc(0.06, 0.04)),
        3: Op(hz=5200, lvl=62, env=perc(0.05, 0.04)),
    }, 'Closed hi-hat'))
    v.append(Voice('Tom Tom', 4, 7, {
        5: Op(1, lvl=99, env=perc2(0.1, 86, 0.6, 0.15)),
        4: Op(1.5, idx=0.6, env=perc(0.05, 0.05)),
        3: Op(1.6, lvl=70, env=perc(0.2, 0.05)),
        1: Op(3, lvl=62, env=perc(0.05, 0.03)),
        0: Op(1, lvl=99, env=organ(0.0, 0.1)),
    }, 'Tuned tom with a pitch drop',
        penv=[(0.0, 5.0), (0.25, 0.0), (0.01, 0.0), (30.0, 5.0)]))
    v.append(Voice('Cowbell', 4, 0, {
        5: Op(hz=540, lvl=92, env=perc2(0.05, 82, 0.35, 0.1)),
        4: Op(hz=540, idx=1.0, env=perc(0.2, 0.1)),
        3: Op(hz=800, lvl=88, env=perc2(0.05, 80, 0.3, 0.1)),
        2: Op(hz=800, idx=1.0, env=perc(0.2, 0.1)),
    }, 'Metallic cowbell at a fixed pitch'))
    v.append(Voice('Rim Shot', 30, 7, {
        1: Op(hz=1700, lvl=94, env=perc(0.04, 0.03)),
        0: Op(hz=2300, lvl=99, env=organ(0.0, 0.05)),
        2: Op(hz=500, lvl=90, env=perc(0.05, 0.03)),
        3: Op(hz=1100, lvl=80, env=perc(0.04, 0.03)),
    }, 'Sharp rim shot'))
    v.append(Voice('Log Drum', 4, 0, {
        5: Op(1, lvl=97, env=perc(0.7, 0.1), rs=2),
        4: Op(1, idx=0.8, env=perc(0.03, 0.03)),
        3: Op(2.76, lvl=70, env=perc(0.15, 0.05), rs=2),
        2: Op(1, idx=0.3, env=perc(0.05, 0.05)),
    }, 'Hollow wooden log drum'))
    v.append(Voice('Timpani', 4, 7, {
        5: Op(1, lvl=97, env=perc2(0.2, 86, 2.5, 0.8), ks=FULL_LOW),
        4: Op(1.5, idx=0.8, env=perc(0.2, 0.1)),
        3: Op(1.5, lvl=76, env=perc(1.2, 0.6)),
        2: Op(1, idx=0.3, env=perc(0.3, 0.2)),
        1: Op(2, lvl=60, env=perc(0.06, 0.05)),
        0: Op(1, lvl=99, env=organ(0.0, 0.1)),
    }, 'Orchestral timpani with a felt mallet',
        penv=[(0.0, 1.0), (0.2, 0.0), (0.01, 0.0), (30.0, 1.0)]))
    v.append(Voice('Cymbal', 30, 7, {
        1: Op(hz=4200, lvl=90, env=perc2(0.05, 84, 2.0, 0.5)),
        0: Op(hz=6100, lvl=99, env=organ(0.0, 1.0)),
        2: Op(hz=3150, lvl=70, env=perc(1.5, 0.5)),
        3: Op(hz=7400, lvl=68, env=perc(1.2, 0.5)),
        4: Op(hz=5300, lvl=66, env=perc(1.0, 0.5)),
    }, 'Crash cymbal with a long wash'))
    v.append(Voice('NoiseSweep', 4, 7, {
        1: Op(4, lvl=99, env=swell(1.5, 99, 94, 1.0, 2.0)),
        0: Op(1, lvl=99, env=organ(0.0, 2.0)),
        5: Op(1, lvl=70, env=swell(2.0, 99, 90, 1.0, 2.0)),
        4: Op(2, idx=2.0, env=swell(3.0, 99, 70, 2.0, 2.0)),
    }, 'Rising noise sweep for transitions',
        penv=[(4.0, 12.0), (4.0, 0.0), (0.01, 0.0), (30.0, 0.0)],
        lfo=Lfo(speed=20, pmd=30, wave=SINE, pms=3)))
    v.append(Voice('Laser Zap', 4, 2, {
        5: Op(1, lvl=97, env=perc2(0.15, 84, 0.5, 0.1)),
        4: Op(2, idx=2.5, env=perc(0.3, 0.1)),
        3: Op(1.5, lvl=80, det=7, env=perc(0.4, 0.1)),
        2: Op(1, idx=1.5, env=perc(0.3, 0.1)),
    }, 'Sci-fi laser zap (pitch dives)',
        penv=[(0.0, 36.0), (0.3, -12.0), (0.01, -12.0), (30.0, 36.0)]))
    v.append(Voice('Wind FX', 4, 7, {
        1: Op(1, lvl=99, env=swell(1.5, 99, 94, 1.0, 2.5), ams=3),
        0: Op(1, lvl=99, env=organ(0.0, 2.5)),
        5: Op(2, lvl=58, env=swell(2.0, 99, 90, 1.0, 2.5), ams=3),
        4: Op(5.3, idx=0.4, env=organ(1.0, 2.5)),
    }, 'Howling wind with slow gusts',
        lfo=Lfo(speed=6, pmd=20, amd=50, wave=TRI, pms=4)))
    v.append(Voice('Alien Talk', 4, 4, {
        5: Op(1, lvl=95, env=adsr(0.02, 1.0, 92, 0.3)),
        4: Op(2, idx=2.5, env=organ(0.02, 0.3)),
        3: Op(3, lvl=76, env=adsr(0.02, 1.0, 92, 0.3)),
        2: Op(1, idx=1.5, env=organ(0.02, 0.3)),
        1: Op(1, lvl=80, det=7, env=adsr(0.02, 1.0, 92, 0.3)),
        0: Op(1.5, idx=1.0, env=organ(0.02, 0.3)),
    }, 'Random-pitch chatter from a sample-and-hold LFO',
        lfo=Lfo(speed=72, pmd=60, wave=SH, pms=6)))
    v.append(Voice('Wah Drone', 4, 5, {
        5: Op(1, lvl=92, env=swell(0.5, 99, 94, 1.0, 2.0), ks=FULL_LOW),
        4: Op(1, idx=2.5, env=organ(0.5, 2.0), ams=3),
        3: Op(1, lvl=88, det=6, env=swell(0.5, 99, 94, 1.0, 2.0)),
        2: Op(2, idx=2.0, env=organ(0.5, 2.0), ams=3),
        1: Op(0.5, lvl=84, env=swell(0.5, 99, 94, 1.0, 2.0)),
        0: Op(1, idx=1.5, env=organ(0.5, 2.0), ams=2),
    }, 'Low drone whose brightness pulses with the LFO',
        lfo=Lfo(speed=25, amd=70, wave=SINE)))
    return v


BANKS = [
    ('Keys, mallets and bells', bank_keys),
    ('Basses, leads, brass, winds, organs and bowed strings', bank_leads),
    ('Pads, plucks, percussion and effects', bank_textures),
]


# ---------------------------------------------------------------------------
# Output.

def build_banks():
    banks = []
    for title, make in BANKS:
        voices = make()
        assert len(voices) == 32, (title, len(voices))
        data = []
        for voice in voices:
            data += voice.pack()
        assert len(data) == 4096
        banks.append((title, voices, bytes(data)))
    names = [v.name for _, voices, _ in banks for v in voices]
    dupes = {n for n in names if names.count(n) > 1}
    assert not dupes, dupes
    return banks


def write_cpp(banks, path):
    lines = ['// Generated by tools/make_fm_banks.py; do not edit.',
             '// Three banks of 32 packed six-operator voices (DX7 bulk format).',
             '#include "sixop/FmPatchesTable.h"', '', 'namespace osc {', '']
    for b, (title, voices, data) in enumerate(banks):
        lines.append(f'// {title}.')
        lines.append(f'const uint8_t syx_bank_{b}[4096] = {{')
        for k, voice in enumerate(voices):
            lines.append(f'    // {k:2d}: {voice.name.rstrip()}')
            chunk = data[128 * k:128 * (k + 1)]
            # One row per operator, then pitch envelope and voice settings, then name.
            for a, b in [(17 * i, 17 * i + 17) for i in range(6)] + [(102, 118), (118, 128)]:
                lines.append('    ' + ', '.join(f'{x:3d}' for x in chunk[a:b]) + ',')
        lines.append('};')
        lines.append('')
    lines.append('const uint8_t* const fm_patches_table[3] = {syx_bank_0, syx_bank_1, syx_bank_2};')
    lines += ['', '}  // namespace osc', '']
    with open(path, 'w') as f:
        f.write('\n'.join(lines))


def syx_dump(data):
    checksum = (-sum(data)) & 0x7F
    return bytes([0xF0, 0x43, 0x00, 0x09, 0x20, 0x00]) + data + bytes([checksum, 0xF7])


def write_readme(banks, path):
    out = ['# Factory six-operator FM banks', '',
           'The three banks played by the engines "6 OP FM 1" to "6 OP FM 3", '
           'generated by `tools/make_fm_banks.py` (the patches are designed there '
           'as readable data). Each `.syx` file is a standard 32-voice bulk dump '
           '(4104 bytes) that can be imported into any of the three slots.', '',
           'The Harmonics control picks the patch (slot 0 at the left, 31 at the '
           'right); Timbre brightens or darkens the modulators; Morph stretches '
           'or shortens the envelopes.', '']
    for b, (title, voices, _) in enumerate(banks):
        out += [f'## Bank {b + 1} (`quorvex_fm_bank_{b + 1}.syx`): {title}', '',
                '| Slot | Name | Description |', '|---|---|---|']
        for k, voice in enumerate(voices):
            out.append(f'| {k} | {voice.name.rstrip()} | {voice.desc} |')
        out.append('')
    with open(path, 'w') as f:
        f.write('\n'.join(out))


def main():
    banks = build_banks()
    write_cpp(banks, os.path.join(ROOT, 'engines', 'sixop', 'FmPatchesTable.cpp'))
    folder = os.path.join(ROOT, 'resources', 'fm_banks')
    os.makedirs(folder, exist_ok=True)
    for b, (_, _, data) in enumerate(banks):
        path = os.path.join(folder, f'quorvex_fm_bank_{b + 1}.syx')
        with open(path, 'wb') as f:
            f.write(syx_dump(data))
        with open(path, 'rb') as f:
            dump = f.read()
        # What the importer does: a 4104-byte file gives the 4096 bytes after its first 6.
        assert len(dump) == 4104 and dump[6:4102] == data and sum(dump[6:4103]) % 128 == 0
    write_readme(banks, os.path.join(folder, 'README.md'))
    for arg in sys.argv[1:]:
        if arg.startswith('--check'):
            import fm_check
            fm_check.report(banks, note=int(arg.split('=')[1]) if '=' in arg else 60)


if __name__ == '__main__':
    main()
