#!/usr/bin/python3
"""Draws the editor's SVG icons into resources/icons/.

Three families share one drawing language (round caps and joins, one stroke
weight per family, few shapes, no text):
- engine icons m01..m24 and effect-page icons fx01..fx05: a 48-unit square in
  dark ink; the XY pads draw them over their whole area at 35 % opacity on the
  light pad colour, so the drawing keeps a margin clear of the pad's captions;
- LFO destination icons: a 24-unit square in white, drawn at 13..16 px on the
  blue centre of a knob or of a modulation dragger;
- button glyphs ArrowRechts, ArrowLinks (black, recoloured by the button) and
  Delete (white at 65 %, which the button's recolouring leaves alone).

Only plain paths and basic shapes with presentation attributes are written, so
JUCE's SVG parser draws every file exactly. Sizes are printed: the icon tables
carry each file's length.
Usage: /usr/bin/python3 tools/gen_icons.py [output folder]
"""
import math
import os
import random
import re
import sys

INK = '#1A1C20'      # pad icons: dark, read at 35 % on 0xFFE6E6E6
LIGHT = '#FFFFFF'    # LFO icons: white on the blue knob and dragger discs

PAD = 48             # engine and effect icons
PAD_STROKE = 2.2
LFO = 24             # LFO destination icons
LFO_STROKE = 2.0


def num(v):
    """Shortest text of v with at most two decimals."""
    s = f'{v:.2f}'.rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def pts(points):
    return ' '.join(f'{num(x)} {num(y)}' for x, y in points)


def polyline(points, close=False):
    d = f'M{pts(points[:1])}L{pts(points[1:])}'
    return d + ('Z' if close else '')


def smooth(points):
    """Catmull-Rom spline through the points as cubic segments."""
    n = len(points)
    d = f'M{pts(points[:1])}'
    for i in range(n - 1):
        p0 = points[max(i - 1, 0)]
        p1, p2 = points[i], points[i + 1]
        p3 = points[min(i + 2, n - 1)]
        c1 = (p1[0] + (p2[0] - p0[0]) / 6, p1[1] + (p2[1] - p0[1]) / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) / 6, p2[1] - (p3[1] - p1[1]) / 6)
        d += f'C{pts([c1, c2, p2])}'
    return d


def sample(fn, x0, x1, n, breaks=()):
    """Points (x, fn(x)) from x0 to x1; the curve keeps its corners at breaks."""
    edges = [x0] + sorted(b for b in breaks if x0 < b < x1) + [x1]
    runs = []
    for a, b in zip(edges, edges[1:]):
        k = max(2, round(n * (b - a) / (x1 - x0)))
        runs.append([(a + (b - a) * i / k, fn(a + (b - a) * i / k)) for i in range(k + 1)])
    return runs


def smooth_runs(runs):
    d = smooth(runs[0])
    for p in runs[1:]:
        d += smooth(p)[len(f'M{pts(p[:1])}'):]
    return d


def rounded_polygon(vertices, r):
    """Closed polygon whose corners are rounded with quadratic curves."""
    n = len(vertices)
    out = []
    for i in range(n):
        v = vertices[i]
        a, b = vertices[i - 1], vertices[(i + 1) % n]
        la, lb = math.dist(v, a), math.dist(v, b)
        p = (v[0] + (a[0] - v[0]) * r / la, v[1] + (a[1] - v[1]) * r / la)
        q = (v[0] + (b[0] - v[0]) * r / lb, v[1] + (b[1] - v[1]) * r / lb)
        out.append((p, v, q))
    d = f'M{pts([out[0][2]])}'
    for p, v, q in out[1:] + out[:1]:
        d += f'L{pts([p])}Q{pts([v, q])}'
    return d + 'Z'


class Icon:
    """One SVG document. A stroke weight above 0 puts the shapes in a group with
    the family's stroke behind an invisible frame; glyphs (weight 0) are filled
    shapes alone."""

    def __init__(self, width, height, colour, stroke):
        self.w, self.h = width, height
        self.colour, self.stroke = colour, stroke
        self.items = []

    def add(self, tag, **attrs):
        text = ' '.join(f'{k.replace("_", "-")}="{num(v) if isinstance(v, (int, float)) else v}"'
                        for k, v in attrs.items())
        self.items.append(f'<{tag} {text}/>')

    def path(self, d, **attrs):
        self.add('path', d=d, **attrs)

    def line(self, x1, y1, x2, y2, **attrs):
        self.add('line', x1=x1, y1=y1, x2=x2, y2=y2, **attrs)

    def circle(self, cx, cy, r, **attrs):
        self.add('circle', cx=cx, cy=cy, r=r, **attrs)

    def dot(self, cx, cy, r):
        self.circle(cx, cy, r, fill=self.colour, stroke='none')

    def rect(self, x, y, w, h, **attrs):
        self.add('rect', x=x, y=y, width=w, height=h, **attrs)

    def document(self):
        head = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.w}" height="{self.h}" '
                f'viewBox="0 0 {self.w} {self.h}">\n')
        body = ''.join(i + '\n' for i in self.items)
        if self.stroke > 0:
            # JUCE fits an icon by the bounds of its shapes, not by its view box: an
            # invisible frame over the whole box keeps the margin and one scale per family.
            body = (f'<rect width="{self.w}" height="{self.h}" fill="none" stroke="none"/>\n'
                    f'<g fill="none" stroke="{self.colour}" stroke-width="{num(self.stroke)}" '
                    'stroke-linecap="round" stroke-linejoin="round">\n' + body + '</g>\n')
        return head + body + '</svg>\n'


def pad_icon():
    return Icon(PAD, PAD, INK, PAD_STROKE)


def lfo_icon():
    return Icon(LFO, LFO, LIGHT, LFO_STROKE)


def hann(u):
    return 0.5 - 0.5 * math.cos(2 * math.pi * u) if 0 <= u <= 1 else 0.0


# ---------------------------------------------------------------- engines

def virtual_analog():
    i = pad_icon()
    # A saw tooth, then one cycle of a square.
    i.path('M7 32L20 16V32H27V16H34V32H41')
    return i


def waveshaping():
    i = pad_icon()
    # A sine driven through a sine folder: each crest folds back into a dip.
    x0, x1, drive = 7, 41, 2.6
    i.path(smooth(sample(lambda x: 24 - 13 * math.sin(drive * math.sin(2 * math.pi * (x - x0) / (x1 - x0))),
                         x0, x1, 48)[0]))
    return i


def operator_box(i, x, y, w, h, wave):
    i.rect(x, y, w, h, rx=2.5)
    if wave:
        a = h * 0.2
        i.path(smooth(sample(lambda px: y + h / 2 - a * math.sin(2 * math.pi * (px - x - w * 0.25) / (w * 0.5)),
                             x + w * 0.25, x + w * 0.75, 10)[0]), stroke_width=2)


def two_op_fm():
    i = pad_icon()
    # Modulator into carrier, with the modulator's feedback loop above it.
    operator_box(i, 7, 17, 13, 14, True)
    operator_box(i, 28, 17, 13, 14, True)
    i.line(20, 24, 28, 24)
    i.path('M24 24V10H13.5V17')
    return i


def granular_formant():
    i = pad_icon()
    # A train of short decaying bursts, the grains that build the formant.
    starts, length = (7, 19, 31), 9.5

    def f(x):
        for a in starts:
            if a <= x <= a + length:
                u = (x - a) / length
                return 24 - 13 * math.sin(2 * math.pi * 2 * u) * math.exp(-2.2 * u) * min(1, 6 * (1 - u))
        return 24
    breaks = list(starts) + [a + length for a in starts]
    i.path(smooth_runs(sample(f, 7, 41, 96, breaks)))
    return i


def additive():
    i = pad_icon()
    # A bar spectrum of partials with a bump.
    heights = [30, 18, 23, 11, 15]
    for k, h in enumerate(heights):
        x = 10 + 7 * k
        i.line(x, 39, x, 39 - h, stroke_width=3)
    return i


def wavetable():
    i = pad_icon()
    # A stack of wave frames; the front one shows its wave.
    i.path('M15 12V9.5Q15 7 17.5 7H38.5Q41 7 41 9.5V28.5Q41 31 38.5 31H37')
    i.path('M11 17V14.5Q11 12 13.5 12H34.5Q37 12 37 14.5V33.5Q37 36 34.5 36H33')
    i.rect(7, 17, 26, 24, rx=2.5)
    i.path(smooth(sample(lambda x: 29 - 6 * math.sin(2 * math.pi * (x - 11) / 18) * (1 - 0.35 * (x - 11) / 18),
                         11, 29, 20)[0]), stroke_width=2)
    return i


def chords():
    i = pad_icon()
    # A triad stacked on a staff.
    for y in (17, 24, 31, 38):
        i.line(7, y, 41, y, stroke_width=1.5)
    for y in (17, 24, 31):
        i.add('ellipse', cx=21, cy=y, rx=4.4, ry=3.2,
              transform=f'rotate(-20 21 {num(y)})', fill=INK, stroke='none')
    i.line(25, 31, 25, 6)
    return i


def speech():
    i = pad_icon()
    # A speech balloon holding a voiced waveform.
    i.path('M14 34H12Q7 34 7 29V14Q7 9 12 9H36Q41 9 41 14V29Q41 34 36 34H22L13 41Z')
    env = lambda u: hann(u) * (0.55 + 0.45 * math.sin(2 * math.pi * 1.5 * u + 1))
    i.path(smooth(sample(lambda x: 21.5 - 7 * env((x - 13) / 22) * math.sin(2 * math.pi * 3.5 * (x - 13) / 22),
                         13, 35, 60)[0]), stroke_width=2)
    return i


def granular_cloud():
    i = pad_icon()
    # A cloud of grains of many sizes.
    grains = [(20, 21, 4), (29, 17, 3), (30, 27, 3.6), (13, 28, 3), (22, 32, 2.6),
              (37, 22, 2.2), (11, 19, 2), (38, 31, 2), (27, 10, 1.8), (17, 12, 1.6),
              (15, 37, 1.6), (30, 36, 1.6), (40, 14, 1.4), (7.5, 24, 1.4)]
    for x, y, r in grains:
        i.dot(x, y, r)
    return i


def filtered_noise():
    i = pad_icon()
    # A band-pass response with the noise spectrum it lets through.
    rnd = random.Random(9)
    band = lambda x: math.exp(-((x - 24) / 8.5) ** 2)
    i.path(smooth(sample(lambda x: 40 - 30 * band(x), 7, 41, 30)[0]))
    noise = []
    x = 9
    while x <= 39:
        noise.append((x, 40 - (3 + 24 * band(x)) * (0.35 + 0.55 * rnd.random())))
        x += 1.5
    i.path(polyline(noise), stroke_width=1.5)
    return i


def particle_noise():
    i = pad_icon()
    # Sparse impulses of random height at random times.
    for x, h in [(8, 9), (12, 20), (19, 13), (24, 27), (30, 7), (34, 17), (40, 11)]:
        i.line(x, 40, x, 40 - h, stroke_width=2)
        i.dot(x, 40 - h, 2.4)
    return i


def string_model():
    i = pad_icon()
    # A string between its two bridges, swinging in its first mode.
    i.line(7, 17, 7, 31)
    i.line(41, 17, 41, 31)
    i.line(7, 24, 41, 24)
    i.path('M7 24Q24 11 41 24', stroke_width=1.5)
    i.path('M7 24Q24 37 41 24', stroke_width=1.5)
    return i


def modal_resonator():
    i = pad_icon()
    i.rect(8, 8, 32, 32, rx=4)
    # Nodal lines of a plate mode: a ring and four corner arcs.
    i.circle(24, 24, 6.5, stroke_width=2)
    for sx, sy in [(1, 1), (-1, 1), (1, -1), (-1, -1)]:
        cx, cy = 24 + 16 * sx, 24 + 16 * sy
        i.path(f'M{num(cx - 9 * sx)} {num(cy)}Q{num(cx - 9 * sx)} {num(cy - 9 * sy)} '
               f'{num(cx)} {num(cy - 9 * sy)}', stroke_width=2)
    return i


def bass_drum():
    i = pad_icon()
    # The front head of a kick drum standing on its two spurs.
    i.circle(24, 22, 15)
    i.circle(24, 22, 11, stroke_width=1.5)
    i.circle(28.5, 26.5, 2.6, stroke_width=1.8)
    for side in (-1, 1):
        a = math.radians(90 - side * 40)
        i.line(24 + 15 * math.cos(a), 22 + 15 * math.sin(a), 24 + side * 16, 42)
    return i


def snare_drum():
    i = pad_icon()
    # A snare seen from the side with two sticks on its head.
    i.add('ellipse', cx=24, cy=27, rx=15, ry=4.5)
    i.path('M9 27V36Q9 40.5 24 40.5Q39 40.5 39 36V27')
    for x in (14, 24, 34):
        i.line(x, 31.5 + (1 if x == 24 else 0), x, 39, stroke_width=1.5)
    i.line(10, 8, 22, 21)
    i.line(38, 8, 26, 21)
    return i


def hi_hat():
    i = pad_icon()
    # Two cymbals on their stand, cups facing, the upper one lifted open.
    i.path('M7 19Q14 18 19 16Q20.5 11.5 24 11.5Q27.5 11.5 29 16Q34 18 41 19Z',
           transform='rotate(-9 24 15)')
    i.path('M7 24Q14 25 19 27Q20.5 31.5 24 31.5Q27.5 31.5 29 27Q34 25 41 24Z')
    i.line(24, 7, 24, 11.5)
    i.line(24, 31.5, 24, 41)
    i.line(18, 41, 30, 41)
    return i


def va_vcf():
    i = pad_icon()
    # A resonant low-pass response over two saw teeth.
    i.path(lp_response(7, 41, 7, 24))
    i.path('M8 40L18 30V40L28 30V40', stroke_width=2)
    return i


def lp_response(x0, x1, top, bottom, q=4.0, floor_db=20.0):
    """Resonant two-pole low-pass response on a log frequency axis, peak at top."""
    peak_db = 20 * math.log10(q)

    def y(x):
        f = 2 ** ((x - x0) / (x1 - x0) * 3.6 - 2.3)
        db = -10 * math.log10((1 - f * f) ** 2 + (f / q) ** 2)
        return bottom - (max(db, -floor_db) + floor_db) / (peak_db + floor_db) * (bottom - top)
    return smooth([(x0 + (x1 - x0) * k / 40, y(x0 + (x1 - x0) * k / 40)) for k in range(41)])


def phase_distortion():
    i = pad_icon()
    # Two cycles of a cosine read through a bent phase, over the plain cosine.
    x0, x1, knee = 7, 41, 0.14
    period = (x1 - x0) / 2

    def warp(u):
        u %= 1.0
        return 0.5 * u / knee if u < knee else 0.5 + 0.5 * (u - knee) / (1 - knee)
    i.path(smooth(sample(lambda x: 24 + 12 * math.cos(2 * math.pi * (x - x0) / period), x0, x1, 40)[0]),
           stroke_width=1.5, stroke_opacity=0.45)
    breaks = [x0 + period * (k + knee) for k in range(2)] + [x0 + period]
    i.path(smooth_runs(sample(lambda x: 24 + 12 * math.cos(2 * math.pi * warp((x - x0) / period)),
                              x0, x1, 60, breaks)))
    return i


def six_op(bank):
    i = pad_icon()
    # Three two-operator stacks summed, as a six-operator algorithm; pips tell the bank.
    for k in range(3):
        x = 8 + 12 * k
        i.rect(x, 6, 8, 8, rx=2)
        i.rect(x, 20, 8, 8, rx=2)
        i.line(x + 4, 14, x + 4, 20)
        i.line(x + 4, 28, x + 4, 33)
    i.line(12, 33, 36, 33)
    for k in range(bank):
        i.dot(24 + 7 * (k - (bank - 1) / 2), 40.5, 2.6)
    return i


def wave_terrain():
    i = pad_icon()
    # A wire-frame surface in perspective.
    n = 4

    def surface(u, v):
        return math.sin(math.pi * u * 1.6 + 0.4) * math.cos(math.pi * (v - 0.3)) * 0.8

    def proj(u, v):
        return 7 + 24 * u + 10 * v, 35 - 17 * v - 6 * surface(u, v)
    for r in range(n):
        v = r / (n - 1)
        i.path(smooth([proj(k / 12, v) for k in range(13)]), stroke_width=1.8)
    for c in range(n):
        u = c / (n - 1)
        i.path(smooth([proj(u, k / 8) for k in range(9)]), stroke_width=1.8)
    return i


def string_machine():
    i = pad_icon()
    # An ensemble of detuned waves over a keyboard.
    for k, y in enumerate((11, 18)):
        i.path(smooth(sample(lambda x: y - 2.6 * math.sin(2 * math.pi * (x - 8 + 2.5 * k) / 11), 8, 40, 40)[0]),
               stroke_width=2)
    i.rect(8, 26, 32, 14, rx=2)
    for x in (14.4, 20.8, 27.2, 33.6):
        i.line(x, 34, x, 40, stroke_width=1.5)
    for x in (14.4, 20.8, 33.6):
        i.rect(x - 1.8, 26, 3.6, 8, fill=INK, stroke='none')
    return i


def chiptune():
    i = pad_icon()
    # A square wave set in coarse pixels.
    cells = [(0, 5), (1, 5), (2, 5), (2, 4), (2, 3), (2, 2), (2, 1), (2, 0), (3, 0), (4, 0),
             (5, 0), (5, 1), (5, 2), (5, 3), (5, 4), (5, 5), (6, 5), (7, 5), (8, 5), (8, 4),
             (8, 3), (8, 2), (8, 1), (8, 0)]
    for cx, cy in cells:
        i.rect(6.4 + 4 * cx, 12.4 + 4 * cy, 3.2, 3.2, fill=INK, stroke='none')
    return i


ENGINES = [virtual_analog, waveshaping, two_op_fm, granular_formant, additive, wavetable,
           chords, speech, granular_cloud, filtered_noise, particle_noise, string_model,
           modal_resonator, bass_drum, snare_drum, hi_hat, va_vcf, phase_distortion,
           lambda: six_op(1), lambda: six_op(2), lambda: six_op(3), wave_terrain,
           string_machine, chiptune]


# ---------------------------------------------------------------- effect pages

def fx_distortion():
    i = pad_icon()
    # A sine clipped flat, over the sine it came from.
    x0, x1, drive, level = 7, 41, 1.6, 10.5
    wave = lambda x: drive * math.sin(2 * math.pi * (x - x0) / (x1 - x0))
    i.path(smooth(sample(lambda x: 24 - level * wave(x), x0, x1, 40)[0]),
           stroke_width=1.5, stroke_opacity=0.45)
    t = math.asin(1 / drive) / (2 * math.pi)
    breaks = [x0 + (x1 - x0) * b for b in (t, 0.5 - t, 0.5 + t, 1 - t)]
    i.path(smooth_runs(sample(lambda x: 24 - level * max(-1, min(1, wave(x))), x0, x1, 40, breaks)))
    return i


def fx_filter():
    i = pad_icon()
    # A resonant low-pass response.
    i.path(lp_response(7, 41, 10, 38))
    return i


def fx_chorus():
    i = pad_icon()
    # One voice and two faint copies drifting around it.
    def voice(shift):
        return smooth(sample(lambda x: 24 - 12 * math.sin(2 * math.pi * (x - 7 + shift) / 22), 7, 41, 40)[0])
    for shift in (-2.8, 2.8):
        i.path(voice(shift), stroke_width=1.5, stroke_opacity=0.45)
    i.path(voice(0))
    return i


def fx_phaser():
    i = pad_icon()
    # A comb of notches, and a faint copy where the sweep takes them next.
    def comb(shift):
        return lambda x: 14 + 20 * max(math.exp(-((x - n - shift) / 1.9) ** 2) for n in (13, 24, 35))
    i.path(smooth(sample(comb(3.5), 7, 41, 56)[0]), stroke_width=1.5, stroke_opacity=0.45)
    i.path(smooth(sample(comb(0), 7, 41, 56)[0]))
    return i


def fx_delay():
    i = pad_icon()
    # Echoes fading as they bounce between left (up) and right (down).
    i.line(7, 24, 41, 24, stroke_width=1.5)
    for k, h in enumerate([15, 11.5, 8.5, 6, 4]):
        x = 9 + 7.5 * k
        y = 24 - h if k % 2 == 0 else 24 + h
        i.line(x, 24, x, y)
        i.dot(x, y, 2.6)
    return i


def fx_reverb():
    i = pad_icon()
    # A dense tail dying away after the first reflections.
    rnd = random.Random(5)
    p = [(7, 24), (9, 9), (10.5, 38)]
    x = 12
    sign = -1
    while x < 41:
        env = 13 * math.exp(-(x - 11) / 10)
        p.append((x, 24 + sign * (0.5 + env * (0.5 + 0.5 * rnd.random()))))
        sign = -sign
        x += 1.4
    p.append((41, 24))
    i.path(polyline(p), stroke_width=1.6)
    return i


EFFECTS = {'fx01': fx_distortion, 'fx02': fx_filter, 'fx03c': fx_chorus, 'fx03f': fx_phaser,
           'fx04': fx_delay, 'fx05': fx_reverb}


# ---------------------------------------------------------------- LFO destinations

def lfo_freq():
    i = lfo_icon()
    # A wave whose cycles get shorter.
    i.path(smooth(sample(lambda x: 12 - 7 * math.sin(2 * math.pi * (0.55 * (x - 3) / 18 + 1.95 * ((x - 3) / 18) ** 2)),
                         3, 21, 48)[0]))
    return i


def sparkle(cx, cy, r, pinch):
    """Four-pointed star with curved sides; pinch is the waist radius over r."""
    p = []
    for k in range(8):
        a = math.pi / 4 * k - math.pi / 2
        rr = r if k % 2 == 0 else r * pinch
        p.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    d = f'M{pts(p[:1])}'
    for k in range(8):
        q = p[(k + 1) % 8]
        ctrl = ((p[k][0] + q[0]) / 2 * 0.35 + cx * 0.65, (p[k][1] + q[1]) / 2 * 0.35 + cy * 0.65)
        d += f'Q{pts([ctrl, q])}'
    return d + 'Z'


def lfo_timbre():
    i = lfo_icon()
    # Sparkles: brightness.
    i.path(sparkle(10.5, 13.5, 8.5, 0.3), fill=LIGHT, stroke='none')
    i.path(sparkle(19, 5.5, 3.5, 0.3), fill=LIGHT, stroke='none')
    return i


def lfo_morph():
    i = lfo_icon()
    # A circle turning into a square.
    i.circle(9, 12, 6)
    i.rect(11.5, 6.5, 10, 11, rx=1.5)
    return i


def lfo_harmo():
    i = lfo_icon()
    # Partials, as on the additive engine.
    for k, h in enumerate([16, 10, 13, 6]):
        x = 4.5 + 5 * k
        i.line(x, 20, x, 20 - h, stroke_width=2.6)
    return i


def lfo_filter():
    i = lfo_icon()
    # The effect page's filter response, in small.
    i.path(lp_response(2.5, 21.5, 4, 20))
    return i


def lfo_stereo():
    i = lfo_icon()
    # A position between left and right.
    i.line(3, 12, 21, 12)
    i.path('M7 8L3 12L7 16')
    i.path('M17 8L21 12L17 16')
    i.dot(12, 12, 2.6)
    return i


LFOS = {'LFO_FREQ': lfo_freq, 'LFO_TIMBRE': lfo_timbre, 'LFO_MORPH': lfo_morph,
        'LFO_HARMO': lfo_harmo, 'LFO_FILTER': lfo_filter, 'LFO_STEREO': lfo_stereo}


# ---------------------------------------------------------------- button glyphs

def arrow(pointing_right):
    i = Icon(14, 19, '#000000', 0)
    tri = [(1, 1), (13.5, 9.5), (1, 18)]
    if not pointing_right:
        tri = [(14 - x, y) for x, y in tri]
    i.path(rounded_polygon(tri, 1.8), fill='#000000')
    return i


def delete_cross():
    # One outline: a plus of arm half-width a with round ends, turned by 45 degrees.
    i = Icon(16, 15, '#FFFFFF', 0)
    a, reach = 1.5, 7.0
    cx, cy = 8, 7.5
    c, s = math.cos(math.pi / 4), math.sin(math.pi / 4)

    def rot(x, y):
        return cx + x * c - y * s, cy + x * s + y * c
    d = ''
    dirs = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    for k, (ux, uy) in enumerate(dirs):
        nx, ny = -uy, ux
        start = rot(a * ux - a * nx, a * uy - a * ny)
        end0 = rot(reach * ux - a * nx, reach * uy - a * ny)
        end1 = rot(reach * ux + a * nx, reach * uy + a * ny)
        d += ('M' if k == 0 else 'L') + pts([start]) + 'L' + pts([end0])
        d += f'A{num(a)} {num(a)} 0 0 1 {pts([end1])}'
    i.path(d + 'Z', fill='#FFFFFF', fill_opacity=0.65, fill_rule='evenodd')
    return i


GLYPHS = {'ArrowRechts': lambda: arrow(True), 'ArrowLinks': lambda: arrow(False),
          'Delete': delete_cross}


# ---------------------------------------------------------------- output

ALLOWED = {'svg', 'g', 'path', 'line', 'circle', 'ellipse', 'rect'}


def check(name, text):
    assert text.startswith('<?xml version="1.0"'), name
    tags = set(re.findall(r'<([a-z]+)', text))
    assert tags <= ALLOWED, (name, tags - ALLOWED)
    for banned in ('style', 'class', 'href', 'url(', 'filter', 'Gradient'):
        assert banned not in text, (name, banned)


def all_icons():
    icons = [(f'm{k + 1:02d}', make) for k, make in enumerate(ENGINES)]
    icons += list(LFOS.items()) + list(EFFECTS.items()) + list(GLYPHS.items())
    return icons


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources', 'icons')
    os.makedirs(out, exist_ok=True)
    for name, make in all_icons():
        text = make().document()
        check(name, text)
        data = text.encode('ascii')
        with open(os.path.join(out, name + '.svg'), 'wb') as f:
            f.write(data)
        print(f'{name}.svg {len(data)}')


if __name__ == '__main__':
    main()
