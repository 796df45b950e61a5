"""Rough offline render of the factory FM patches, to catch silent or
overloaded ones while designing them (used by make_fm_banks.py --check).

A simplified model of the six-operator engine: the same level, envelope,
frequency and routing arithmetic, float phases instead of fixed point, no LFO,
Timbre and Morph centred, accent 0.8, one note (60 by default) held for
`hold` seconds and then released. All 96 patches render together with numpy.
"""
import math

import numpy as np

SR = 47872.34
ENV_SCALE = 44100.0 / SR

# Algorithm opcodes, engine numbering, operator index 0 first.
OPCODES = [
    '71 11 11 14 01 14', '01 11 11 14 71 14', '71 11 14 01 11 14', '31 11 54 01 11 14',
    '71 14 01 14 01 14', '31 54 01 14 01 14', '71 11 05 14 01 14', '01 11 75 14 01 14',
    '01 11 05 14 71 14', '01 05 14 71 11 14', '71 05 14 01 11 14', '01 05 05 14 71 14',
    '71 05 05 14 01 14', '71 05 11 14 01 14', '01 05 11 14 71 14', '71 11 02 25 05 14',
    '01 11 02 25 75 14', '01 11 11 75 05 14', '71 14 14 01 11 14', '01 05 14 71 14 14',
    '01 14 14 71 14 14', '71 14 14 14 01 14', '71 14 14 01 14 04', '71 14 14 14 04 04',
    '71 14 14 04 04 04', '71 05 14 01 14 04', '01 05 14 71 14 04', '04 71 11 14 01 14',
    '71 14 01 14 04 04', '04 71 11 14 04 04', '71 14 04 04 04 04', '74 04 04 04 04 04',
]


def routing(alg):
    """Modulation matrix M[i, j] (j modulates i), carrier mask, feedback."""
    ops = [int(x, 16) for x in OPCODES[alg].split()]
    bus = {1: set(), 2: set()}
    m = np.zeros((6, 6))
    carrier = np.zeros(6)
    fb_target = np.zeros(6)
    fb_source = [i for i, o in enumerate(ops) if o & 0x40][0]
    for i, o in enumerate(ops):
        src, dst, add = (o >> 4) & 3, o & 3, o & 4
        if src in (1, 2):
            for j in bus[src]:
                m[i, j] = 1
        elif src == 3:
            fb_target[i] = 1
        if dst == 0:
            carrier[i] = 1
        else:
            bus[dst] = (bus[dst] | {i}) if add else {i}
    return m, carrier, fb_target, fb_source


def fast_exp2(y):
    v = 127.0 + y
    e = np.floor(v)
    return 2.0 ** (e - 127) * (1.0 + (v - e))


def poly_exp2(y):
    n = np.floor(y)
    f = y - n
    return ((0.3435 * f + 0.6565) * f + 1.0) * 2.0 ** n


def scaled(level):
    level = int(level)
    if level < 15:
        return ((36 - level) * level) >> 3
    return level + 27 if level < 20 else level + 28


def rate_value(rate):
    q = (int(rate) * 41) >> 6
    return ((4 + (q & 3)) << (2 + (q >> 2))) * 2.0 ** -24


def pitch_level(level):
    x = (level - 50) * 0.03125
    y = max(abs(x + 0.02) - 1.0, 0.0)
    return x * (1.0 + 5.3056 * y * y)


class Patch:
    def __init__(self, v, note):
        self.alg, self.fb = v[110] & 31, v[111] & 7
        self.m, self.carrier, self.fb_target, self.fb_source = routing(self.alg)
        self.lev = np.zeros((6, 4))
        self.inc = np.zeros((6, 4))
        self.ratio = np.zeros(6)
        self.fixed = np.zeros(6)
        self.headroom = np.zeros(6)
        self.offset = np.zeros(6)
        self.rs = np.zeros(6)
        vf = (math.pow(0.8, 1.0 / 3.0) - 0.918) * 16
        for i in range(6):
            o = v[17 * i:17 * i + 17]
            ol = o[14]
            for k in range(4):
                c = (scaled(o[4 + k]) & ~1) + scaled(ol)
                self.lev[i, k] = 0.0625 if c < 134 else (c - 133) * 0.125
            for k in range(4):
                frm, to = self.lev[i, (k + 3) % 4], self.lev[i, k]
                r = rate_value(o[k])
                if frm == to:
                    inc = 0.6 * r * (20 if k == 0 and o[4] == 0 else 1)
                elif to > frm:
                    f, t = max(frm, 6.7), max(to, 6.7)
                    inc = 1.0 if f == t else 7.2 * r / (t - f)
                else:
                    inc = r / (frm - to)
                self.inc[i, k] = inc * ENV_SCALE
            self.headroom[i] = 127 - scaled(ol)
            bp, ld, rd, curves = o[8], o[9], o[10], o[11]
            x = note - bp - 15
            depth, curve = (rd, curves >> 2) if x > 0 else (ld, curves & 3)
            cv = abs(x) if curve in (0, 3) else 96 * min(abs(x) * 0.010467, 1) ** 3
            if curve in (0, 1):
                cv = -cv
            self.offset[i] = depth * cv * 0.02677 + ((o[13] >> 2) & 7) * vf
            self.rs[i] = o[12] & 7
            mode, coarse, fine = o[15] & 1, (o[15] >> 1) & 31, o[16]
            det = (o[12] >> 3) - 7
            if mode == 0:
                base = -12.0 if coarse == 0 else 12 * math.log2(coarse)
                self.ratio[i] = (1 + fine * 0.01) * 2 ** ((base + det * 0.015) / 12)
            else:
                self.fixed[i] = 10 ** ((fine + 100 * (coarse & 3)) / 100.0) * 2 ** (det * 0.015 / 12)
        self.plev = np.array([pitch_level(v[106 + k]) for k in range(4)])
        self.pinc = np.zeros(4)
        for k in range(4):
            r = v[102 + k] * 0.01
            q = (1 + 192 * r * (r ** 4 + 0.3333)) / 939329.94
            d = abs(self.plev[k] - self.plev[(k + 3) % 4])
            self.pinc[k] = (q / d if d > 0 else (0.2 if k < 3 else q)) * ENV_SCALE


class Envelopes:
    """Stepped four-segment envelopes, vectorised over (patches, count)."""

    def __init__(self, levels, incs, reshape):
        self.lev, self.inc, self.reshape = levels, incs, reshape
        shape = levels.shape[:-1]
        self.stage = np.full(shape, 3)
        self.phase = np.ones(shape)
        self.start = np.zeros(shape)

    def value(self):
        take = lambda a, idx: np.take_along_axis(a, idx[..., None], -1)[..., 0]
        frm = np.where(self.start == -100, take(self.lev, (self.stage + 3) % 4), self.start)
        to = take(self.lev, self.stage)
        x = self.phase
        lin = frm + (to - frm) * x
        if not self.reshape:
            return lin
        f2, t2 = np.maximum(frm, 6.7), np.maximum(to, 6.7)
        shaped = f2 + (t2 - f2) * x * (2.5 - x) * 0.666667
        return np.where(to > frm, shaped, lin)

    def step(self, gate, n, mult):
        if gate:
            go = self.stage == 3
            self.start = np.where(go, self.value(), self.start)
            self.stage = np.where(go, 0, self.stage)
        else:
            go = self.stage != 3
            self.start = np.where(go, self.value(), self.start)
            self.stage = np.where(go, 3, self.stage)
        self.phase = np.where(go, 0.0, self.phase)
        inc = np.take_along_axis(self.inc, self.stage[..., None], -1)[..., 0]
        self.phase = self.phase + inc * n * mult
        done = self.phase >= 1
        early = done & (self.stage < 2)
        self.stage = np.where(early, self.stage + 1, self.stage)
        self.phase = np.where(early, 0.0, np.where(done, 1.0, self.phase))
        self.start = np.where(done, -100.0, self.start)
        return self.value()


def render(voices, note=60, hold=1.0, tail=0.6, turn=24):
    patches = [Patch(v, note) for v in voices]
    p = len(patches)
    stack = lambda name: np.array([getattr(x, name) for x in patches])
    m, carrier, fb_target = stack('m'), stack('carrier'), stack('fb_target')
    fb_source = np.array([x.fb_source for x in patches])
    fb = np.array([x.fb for x in patches])
    g = np.where(fb > 0, 2.0 ** fb / 512, 0.0)
    ratio, fixed, headroom, offset = stack('ratio'), stack('fixed'), stack('headroom'), stack('offset')
    ops_env = Envelopes(stack('lev'), stack('inc'), True)
    pitch_env = Envelopes(stack('plev'), stack('pinc'), False)
    rate_mult = fast_exp2(stack('rs') * (note * 0.33333 - 7) * 0.03125)
    release_mult = fast_exp2(-8 * abs(0.5 - 0.3))
    am = poly_exp2(6.4 * (0 - 1))
    total = int((hold + tail) * 48000) // turn * turn
    out = np.zeros((p, total))
    phase = np.zeros((p, 6))
    amp = np.zeros((p, 6))
    h1 = np.zeros(p)
    h2 = np.zeros(p)
    rows = np.arange(p)
    for t0 in range(0, total, turn):
        gate = t0 < hold * 48000
        k = 1.0 if gate else release_mult
        pe = pitch_env.step(gate, turn, k)
        e = ops_env.step(gate, turn, rate_mult * k)
        level = e + np.minimum(headroom, offset) * 0.125
        target = np.minimum(poly_exp2((1 - am) * level - 14), 4.0)
        f0 = 55.0 / SR * 0.25 * 2 ** ((12 * pe + note - 9) / 12)
        freq = np.where(fixed > 0, fixed / SR, ratio * f0[:, None])
        freq = np.minimum(freq, 0.5)
        ramp = (target - amp) / turn
        for s in range(turn):
            phase += freq
            y = np.zeros((p, 6))
            for i in range(6):
                mod = (m[:, i, :] * y).sum(1) + fb_target[:, i] * (h1 + h2) * g
                y[:, i] = np.sin(2 * np.pi * (phase[:, i] + mod)) * amp[:, i]
            h2, h1 = h1, y[rows, fb_source]
            out[:, t0 + s] = (y * carrier).sum(1)
            amp += ramp
    return out * 0.25


def soft_saturate(x):
    x = np.clip(x, -3, 3)
    return x * (27 + x * x) / (27 + 9 * x * x)


def report(banks, note=60, hold=2.0):
    voices, names = [], []
    for _, vs, data in banks:
        for k, v in enumerate(vs):
            voices.append(list(data[128 * k:128 * k + 128]))
            names.append(v.name)
    raw = render(voices, note, hold)
    out = soft_saturate(raw)
    f0 = 13.75 * 2 ** ((note - 9) / 12)
    win = 6000
    print(f'{"patch":12s} {"peak":>6s} {"raw":>6s} {"loud":>6s} {"at 1s":>6s} {"cent/f0":>7s}')
    for n, name in enumerate(names):
        spectrum = np.abs(np.fft.rfft(out[n, :16384] * np.hanning(16384)))
        freqs = np.fft.rfftfreq(16384, 1 / 48000)
        centroid = (spectrum * freqs).sum() / max(spectrum.sum(), 1e-12)
        frames = out[n, :int(hold * 48000) // win * win].reshape(-1, win)
        rms = np.sqrt((frames ** 2).mean(1))
        flag = ''
        if np.abs(out[n]).max() < 0.15 or rms.max() < 0.03:
            flag = '  QUIET'
        if np.abs(raw[n]).max() > 1.2:
            flag += '  HOT'
        print(f'{name:12s} {np.abs(out[n]).max():6.3f} {np.abs(raw[n]).max():6.3f} '
              f'{rms.max():6.3f} {rms[48000 // win]:6.3f} {centroid / f0:7.2f}{flag}')
