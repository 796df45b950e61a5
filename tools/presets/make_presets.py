#!/usr/bin/python3
"""Designs the factory preset library: 606 presets in eight categories.

Every preset's name is its category's marker followed by a descriptive
adjective and one template word ("Brem Amber Pad", "MPE Silk Strings",
"Kalto Nervous Bass"). The template word picks the engine and the character
of the sound; the category adds what it is about (MPE routings, LFOs on the
modulation pad, or a spread of engines, effects and playing styles). Each
template draws its macros, envelopes, gate, filter, effects and LFOs within
musical ranges from a generator seeded with the library seed and the
preset's name, so presets of one template differ audibly and the library is
the same on every run.

The list of settings goes to the preset tool (tools/presets/PresetTool.cpp),
which builds each preset in a fresh processor from the state Init gives,
stages "Global Gain" so the preset's test phrase peaks at PEAK_DBFS with the
limiter off, and writes resources/presets/<name>.demo with the writer a user
save uses. The outputs are committed; run this when the library changes:

  /usr/bin/python3 tools/presets/make_presets.py [--tool PATH] [--list-only]

--tool defaults to build/release/tools/presets/quorvex_preset_tool.
--list-only writes tools/presets/library.tsv and stops.
"""
import os
import random
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PRESET_DIR = os.path.join(ROOT, 'resources', 'presets')
LIST_PATH = os.path.join(ROOT, 'tools', 'presets', 'library.tsv')
SEED = 19061
PEAK_DBFS = -6.0

# User-facing engine numbers ("Osc Engine").
VA, WAVESHAPE, FM2, FORMANT, ADDITIVE, WAVETABLE, CHORDS, SPEECH = range(8)
CLOUD, FNOISE, PNOISE, STRING, MODAL, KICK, SNARE, HIHAT = range(8, 16)
VCF, PHASEDIST, SIXOP1, SIXOP2, SIXOP3, TERRAIN, STRINGMACHINE, CHIP = range(16, 24)

# Category markers and sizes. Category 3 uses four prefixes, shown in this
# order by the browser.
CATEGORIES = [
    # (key, prefixes with their counts)
    ('factory', [('', 117)]),
    ('mpe', [('MPE ', 69)]),
    ('lfo', [('LFO ', 40), ('Fennowisp - LFO ', 20), ('Kalto ', 20), ('Qv_', 15)]),
    ('dulo', [('Dulo - ', 75)]),
    ('brem', [('Brem ', 172)]),
    ('mertisk', [('Mertisk ', 30)]),
    ('kw', [('Kw ', 21)]),
    ('qe', [('qe - ', 26)]),
]

ADJECTIVES = """
Amber Velvet Silver Dusty Warm Cold Hollow Bright Dark Soft Deep Rubber Liquid
Frozen Golden Copper Iron Misty Foggy Lunar Solar Polar Tidal Midnight Morning
Evening Autumn Winter Summer Electric Analog Digital Vintage Modern Tiny Giant
Wide Narrow Round Sharp Gentle Rough Smooth Broken Crystal Paper Wooden Stone
Marble Neon Ember Smoky Hazy Drifting Floating Falling Rising Spinning Pulsing
Slow Fast Lazy Nervous Restless Quiet Distant Open Muted Bent Tilted Woven Silk
Cotton Wool Honey Salt Citrus Mint Cedar Pine Moss Fern Coral Ocean River Harbor
Desert Canyon Meadow Arctic Cosmic Orbit Nebula Comet Static Vapor Chrome Plastic
Rusty Bitter Sweet Sour Humble Lonely Sleepy Dreamy Ghost Shadow Mirror Prism
Satin Bronze Ivory Onyx Indigo Crimson Scarlet Azure Ochre Umber Cobalt Saffron
Tender Brittle Heavy Airy Murky Glowing Shiny Sunken Hidden Twilight Dawn Dusk
Thunder Storm Cinder Quartz Granite Feather Velour Lantern Candle Harvest Frost
""".split()


def u(rng, a, b, digits=3):
    return round(rng.uniform(a, b), digits)


def slot(k):
    """Harmonics value that picks patch k (0..31) of a six-operator bank."""
    return round((k + 0.5) / 32.0, 3)


# ---------------------------------------------------------------------------
# Building blocks: envelopes, gate, filter and effects.

# Amplitude envelopes: attack, decay, sustain, release; a pair is a range to
# draw from, a number is fixed.
ENVELOPES = {
    'pluck': (0.005, (0.25, 0.9), (0.0, 0.2), (0.2, 0.7)),
    'pad': ((0.35, 1.0), (0.6, 1.6), (0.6, 0.9), (1.0, 2.2)),
    'keys': ((0.005, 0.012), (0.6, 1.6), (0.3, 0.6), (0.3, 0.9)),
    'bass': ((0.005, 0.01), (0.15, 0.5), (0.45, 0.8), (0.06, 0.2)),
    'lead': ((0.005, 0.04), (0.2, 0.8), (0.65, 0.95), (0.15, 0.5)),
    'organ': ((0.005, 0.012), (0.1, 0.3), 1.0, (0.05, 0.15)),
    'swell': ((0.08, 0.3), (0.4, 1.0), (0.7, 0.95), (0.4, 1.2)),
    # The patch shapes a six-operator note; the voice envelope only frames it.
    'sixop': (0.005, (0.6, 1.5), (0.85, 1.0), (0.4, 1.2)),
    'hit': (0.005, (0.2, 0.6), 0.0, (0.3, 0.8)),
}


def env(rng, kind):
    stages = ('Osc Attack', 'Osc Decay', 'Osc Sustain', 'Osc Release')
    return {k: u(rng, *v) if isinstance(v, tuple) else v for k, v in zip(stages, ENVELOPES[kind])}


def gate(rng, kind):
    """The low-pass gate: open for sustained sounds, closing for plucks."""
    if kind == 'open':
        return {'Osc LPG Color': u(rng, 0.88, 1.0), 'Osc LPG Decay': u(rng, 0.4, 0.8)}
    return {'Osc LPG Color': u(rng, 0.15, 0.5), 'Osc LPG Decay': u(rng, 0.3, 0.65)}


def lowpass(rng, lo, hi, reso=(1.0, 2.2)):
    return {'Filter On': 1, 'Filter Freq': u(rng, lo, hi), 'Filter Reso': u(rng, *reso, digits=2)}


def dcblock(rng):
    """The voice filter just on its high-pass side: keeps the offset some
    engines carry (narrow pulses, terrain heights) out of the mix."""
    return {'Filter On': 1, 'Filter Freq': u(rng, 0.5, 0.53), 'Filter Reso': u(rng, 1.0, 1.4, digits=2)}


# Engines whose output can carry an offset; their voice filter stays a high-pass.
DC_PRONE = (VA, VCF, TERRAIN, PHASEDIST, WAVESHAPE)


def reverb(rng, mix=(0.12, 0.3), time=(0.45, 0.62)):
    return {'Reverb Mix': u(rng, *mix, digits=2), 'Reverb Time': u(rng, *time, digits=2),
            'Reverb Damping': u(rng, 0.4, 0.85, digits=2), 'Reverb Diffusion': u(rng, 0.35, 0.75, digits=2)}


def chorus(rng, mix=(0.25, 0.55)):
    return {'FX Modulation Select': 0, 'FX Modulation Mix': u(rng, *mix, digits=2),
            'Chorus Rate': u(rng, 0.2, 1.5, digits=2), 'Chorus Depth': u(rng, 0.2, 0.6, digits=2),
            'Chorus Feedback': u(rng, 0.0, 0.35, digits=2)}


def phaser(rng, mix=(0.25, 0.55)):
    return {'FX Modulation Select': 1, 'FX Modulation Mix': u(rng, *mix, digits=2),
            'Phaser Rate': u(rng, 0.1, 1.2, digits=2), 'Phaser Depth': u(rng, 0.3, 0.8, digits=2),
            'Phaser Frequency': u(rng, 400.0, 2500.0, digits=0), 'Phaser Feedback': u(rng, 0.2, 0.6, digits=2)}


def delay(rng, mix=(0.12, 0.3)):
    return {'Delay Mix': u(rng, *mix, digits=2), 'Delay Synced': 1,
            'Delay SyncedTime': rng.choice([1, 3, 4, 5, 6]), 'Delay Feedback': u(rng, 0.2, 0.5, digits=2),
            'Delay Spread': u(rng, 0.4, 1.0, digits=2)}


def drive(rng, mix=(0.1, 0.35), models=(0, 1, 2)):
    return {'Dist Model': rng.choice(models), 'Dist Mix': u(rng, *mix, digits=2),
            'Dist Input': u(rng, 1.2, 2.6), 'Dist Strenght': u(rng, 0.2, 0.6)}


def crush(rng):
    return {'Dist Model': 3, 'Dist Mix': u(rng, 0.15, 0.4, digits=2), 'Dist Input': u(rng, 1.0, 1.8),
            'Dist Strenght': u(rng, 0.2, 0.5)}


def merge(*parts):
    out = {}
    for p in parts:
        out.update(p)
    return out


def space(rng, wet=1.0):
    """A typical effects mix: some of chorus or phaser, delay, reverb."""
    parts = []
    roll = rng.random()
    if roll < 0.35:
        parts.append(chorus(rng, (0.15 * wet, 0.45 * wet)))
    elif roll < 0.5:
        parts.append(phaser(rng, (0.15 * wet, 0.4 * wet)))
    if rng.random() < 0.4:
        parts.append(delay(rng, (0.08 * wet, 0.25 * wet)))
    if rng.random() < 0.75:
        parts.append(reverb(rng, (0.08 * wet, 0.28 * wet)))
    return merge(*parts)


def fx_page(s):
    """Shows the page of the most prominent effect."""
    if s.get('Reverb Mix', 0) > 0:
        page = 4
    elif s.get('Delay Mix', 0) > 0:
        page = 3
    elif s.get('FX Modulation Mix', 0) > 0:
        page = 2
    elif s.get('Dist Mix', 0) > 0:
        page = 1
    else:
        page = 0
    return {'FX Selection': page}


def macros(engine, h, t, m):
    return {'Osc Engine': engine, 'Osc Harmonics': h, 'Osc Timbre': t, 'Osc Morph': m}


def voice(rng, choices):
    """One of (engine, harmonics, timbre, morph ranges), with its macros drawn;
    an entry listed twice is picked twice as often."""
    engine, h, t, m = rng.choice(choices)
    return macros(engine, u(rng, *h), u(rng, *t), u(rng, *m))


# ---------------------------------------------------------------------------
# Templates: the template word of a name picks one. Each returns settings.

def t_bass(rng):
    kind = rng.choice(['va', 'vcf', 'vcf', 'fm', 'sixop'])
    base = {'Global Polyphony': 0}
    if kind == 'va':
        s = merge(macros(VA, u(rng, 0.0, 0.3), u(rng, 0.4, 0.7), u(rng, 0.4, 0.9)), gate(rng, 'pluck'),
                  {'Osc Timbre Mod': u(rng, 0.0, 0.3)})
    elif kind == 'vcf':
        s = merge(macros(VCF, u(rng, 0.1, 0.5), u(rng, 0.25, 0.55), u(rng, 0.2, 0.8)), gate(rng, 'open'),
                  {'Osc Timbre Mod': u(rng, 0.25, 0.7), 'Osc LPG Decay': u(rng, 0.35, 0.65)})
    elif kind == 'fm':
        s = merge(macros(FM2, u(rng, 0.0, 0.28), u(rng, 0.2, 0.5), u(rng, 0.45, 0.6)), gate(rng, 'pluck'),
                  {'Osc Timbre Mod': u(rng, 0.2, 0.5)}, lowpass(rng, 0.35, 0.45))
    else:
        s = merge(macros(SIXOP2, slot(rng.choice(range(8))), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6)),
                  env(rng, 'sixop'))
    s = merge(base, env(rng, 'bass'), s)
    if rng.random() < 0.4:
        s.update(drive(rng, (0.1, 0.3)))
    return s


def t_sub(rng):
    # The filtered analog voice or a near-sine FM pair: the plain analog
    # voice always carries a bright square.
    kind = rng.choice(['vcf', 'fm'])
    base = {'Global Polyphony': 0, 'Osc Frequency': rng.choice([0, 0, -12])}
    if kind == 'vcf':
        s = macros(VCF, u(rng, 0.0, 0.3), u(rng, 0.22, 0.38), u(rng, 0.0, 0.35))
    else:
        s = macros(FM2, u(rng, 0.0, 0.1), u(rng, 0.0, 0.15), u(rng, 0.48, 0.52))
    return merge(base, s, gate(rng, 'open'), env(rng, 'bass'), lowpass(rng, 0.26, 0.34, (1.0, 1.6)))


def t_pad(rng):
    s = voice(rng, [(WAVETABLE, (0.0, 0.45), (0.2, 0.8), (0.2, 0.8)),
                    (STRINGMACHINE, (0.0, 1.0), (0.3, 0.8), (0.2, 0.8)),
                    (CHORDS, (0.0, 1.0), (0.3, 0.7), (0.1, 0.9)),
                    (CLOUD, (0.05, 0.3), (0.5, 0.9), (0.5, 0.9))])
    return merge(s, gate(rng, 'open'), env(rng, 'pad'), lowpass(rng, 0.38, 0.47), chorus(rng),
                 reverb(rng, (0.18, 0.35), (0.5, 0.62)))


def t_choir(rng):
    # The vowel rows of the wavetable engine, formants, or a dense cloud.
    vowels = (WAVETABLE, (0.15, 0.3), (0.3, 0.5), (0.1, 0.9))
    s = voice(rng, [vowels, vowels, (FORMANT, (0.2, 0.6), (0.3, 0.6), (0.3, 0.7)),
                    (CLOUD, (0.05, 0.2), (0.6, 0.9), (0.6, 0.95))])
    return merge(s, gate(rng, 'open'), env(rng, 'pad'), lowpass(rng, 0.4, 0.47), chorus(rng, (0.3, 0.6)),
                 reverb(rng, (0.2, 0.35), (0.5, 0.62)))


def t_strings(rng):
    machine = (STRINGMACHINE, (0.0, 1.0), (0.4, 0.9), (0.1, 0.6))
    s = voice(rng, [machine, machine, machine, (CHORDS, (0.0, 0.3), (0.3, 0.7), (0.0, 0.45))])
    e = env(rng, 'pad')
    e['Osc Attack'] = u(rng, 0.15, 0.6)
    return merge(s, gate(rng, 'open'), e, lowpass(rng, 0.4, 0.47), chorus(rng, (0.2, 0.5)),
                 reverb(rng, (0.15, 0.3), (0.5, 0.62)))


def t_bell(rng):
    kind = rng.choice([MODAL, MODAL, FM2, SIXOP1])
    if kind == MODAL:
        s = merge(macros(MODAL, u(rng, 0.35, 0.9), u(rng, 0.5, 0.8), u(rng, 0.44, 0.52)), env(rng, 'keys'))
    elif kind == FM2:
        s = merge(macros(FM2, u(rng, 0.55, 0.85), u(rng, 0.25, 0.55), u(rng, 0.48, 0.55)), gate(rng, 'open'),
                  {'Osc Attack': 0.005, 'Osc Decay': u(rng, 1.2, 2.6), 'Osc Sustain': 0.0,
                   'Osc Release': u(rng, 1.0, 2.0), 'Osc Timbre Mod': u(rng, 0.1, 0.4)})
    else:
        s = merge(macros(SIXOP1, slot(rng.choice([12, 13, 14, 20, 21, 31])), u(rng, 0.4, 0.6), u(rng, 0.35, 0.55)),
                  env(rng, 'sixop'))
    return merge(s, reverb(rng, (0.15, 0.32), (0.5, 0.7)), delay(rng, (0.0, 0.15)) if rng.random() < 0.3 else {})


def t_mallet(rng):
    if rng.random() < 0.65:
        s = merge(macros(MODAL, u(rng, 0.05, 0.4), u(rng, 0.3, 0.6), u(rng, 0.3, 0.5)), env(rng, 'keys'))
    else:
        s = merge(macros(SIXOP1, slot(rng.choice([9, 10, 11, 17, 24, 30])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6)),
                  env(rng, 'sixop'))
    return merge(s, reverb(rng, (0.1, 0.25), (0.4, 0.7)))


def t_glass(rng):
    kind = rng.choice([MODAL, MODAL, FM2, SIXOP1])
    if kind == MODAL:
        s = merge(macros(MODAL, u(rng, 0.6, 0.95), u(rng, 0.6, 0.9), u(rng, 0.42, 0.52)), env(rng, 'keys'))
    elif kind == FM2:
        s = merge(macros(FM2, u(rng, 0.65, 0.95), u(rng, 0.15, 0.4), u(rng, 0.5, 0.56)), gate(rng, 'open'),
                  env(rng, 'keys'), {'Osc Timbre Mod': u(rng, 0.2, 0.5)})
    else:
        s = merge(macros(SIXOP1, slot(rng.choice([15, 22])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6)), env(rng, 'sixop'))
    return merge(s, reverb(rng, (0.2, 0.35), (0.5, 0.62)), chorus(rng, (0.1, 0.3)) if rng.random() < 0.4 else {})


def t_pluck(rng):
    if rng.random() < 0.75:
        s = merge(macros(STRING, u(rng, 0.1, 0.5), u(rng, 0.4, 0.8), u(rng, 0.3, 0.46)), env(rng, 'pluck'))
    else:
        s = merge(macros(SIXOP3, slot(rng.choice([16, 17])), u(rng, 0.4, 0.6), u(rng, 0.35, 0.55)),
                  env(rng, 'sixop'))
    return merge(s, delay(rng), reverb(rng, (0.08, 0.22)) if rng.random() < 0.6 else {})


def t_harp(rng):
    if rng.random() < 0.7:
        s = merge(macros(STRING, u(rng, 0.0, 0.25), u(rng, 0.3, 0.6), u(rng, 0.44, 0.52)), env(rng, 'keys'))
    else:
        s = merge(macros(SIXOP3, slot(12), u(rng, 0.35, 0.6), u(rng, 0.4, 0.6)), env(rng, 'sixop'))
    return merge(s, reverb(rng, (0.18, 0.32), (0.5, 0.7)))


def t_guitar(rng):
    if rng.random() < 0.5:
        s = merge(macros(STRING, u(rng, 0.2, 0.6), u(rng, 0.35, 0.7), u(rng, 0.4, 0.5)), env(rng, 'keys'))
    else:
        s = merge(macros(SIXOP3, slot(rng.choice([10, 11, 13, 14, 15])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6)),
                  env(rng, 'sixop'))
    return merge(s, space(rng))


def drum(rng, engine, frequency, h, t, m):
    s = merge(macros(engine, u(rng, *h), u(rng, *t), u(rng, *m)), env(rng, 'hit'),
              {'Osc Frequency': frequency, 'Osc Output': rng.choice([0, 0, 1])})
    if rng.random() < 0.3:
        s.update(drive(rng, (0.1, 0.3)))
    if rng.random() < 0.3:
        s.update(reverb(rng, (0.05, 0.15), (0.3, 0.6)))
    return s


def t_kick(rng):
    return drum(rng, KICK, rng.choice([-24, -12]), (0.3, 0.85), (0.2, 0.55), (0.3, 0.7))


def t_tom(rng):
    return drum(rng, KICK, rng.choice([-12, 0]), (0.2, 0.6), (0.3, 0.6), (0.45, 0.75))


def t_snare(rng):
    return drum(rng, SNARE, rng.choice([0, 12]), (0.3, 0.8), (0.2, 0.7), (0.3, 0.6))


def t_hat(rng):
    s = drum(rng, HIHAT, rng.choice([12, 24]), (0.3, 0.9), (0.4, 0.8), (0.1, 0.5))
    s.update({'Filter Freq': u(rng, 0.5, 0.62), 'Filter Reso': u(rng, 1.0, 2.0, digits=2)})
    return s


def t_perc(rng):
    engine = rng.choice([KICK, SNARE, HIHAT])
    s = drum(rng, engine, rng.choice([0, 12]), (0.0, 1.0), (0.2, 0.9), (0.2, 0.6))
    if rng.random() < 0.5:
        s.update(delay(rng, (0.1, 0.25)))
    return s


def t_vox(rng):
    s = macros(SPEECH, u(rng, 0.0, 0.32), u(rng, 0.3, 0.7), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'open'), env(rng, 'swell'), {'Osc Fm Mod': u(rng, 0.0, 0.4)},
                 chorus(rng, (0.1, 0.35)), reverb(rng, (0.1, 0.25)))


def t_talk(rng):
    s = macros(SPEECH, u(rng, 0.55, 1.0), u(rng, 0.3, 0.7), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'open'), env(rng, 'lead'),
                 {'Osc Fm Mod': u(rng, 0.1, 0.4), 'Osc Morph Mod': u(rng, 0.2, 0.6)},
                 delay(rng, (0.08, 0.2)) if rng.random() < 0.5 else {}, reverb(rng, (0.08, 0.2)))


def t_wind(rng):
    s = macros(FNOISE, u(rng, 0.3, 0.6), u(rng, 0.3, 0.7), u(rng, 0.55, 0.9))
    return merge(s, gate(rng, 'open'), env(rng, 'pad'), reverb(rng, (0.2, 0.35), (0.5, 0.62)))


def t_noise(rng):
    if rng.random() < 0.5:
        s = macros(FNOISE, u(rng, 0.0, 1.0), u(rng, 0.2, 0.9), u(rng, 0.2, 0.9))
    else:
        s = macros(PNOISE, u(rng, 0.0, 1.0), u(rng, 0.5, 0.9), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'open'), env(rng, rng.choice(['pad', 'swell', 'pluck'])), space(rng))


def t_rain(rng):
    s = macros(PNOISE, u(rng, 0.3, 0.8), u(rng, 0.45, 0.75), u(rng, 0.6, 0.95))
    return merge(s, gate(rng, 'open'), env(rng, 'pad'), reverb(rng, (0.2, 0.35), (0.5, 0.62)))


def t_organ(rng):
    if rng.random() < 0.7:
        s = merge(macros(ADDITIVE, u(rng, 0.2, 0.6), u(rng, 0.1, 0.45), u(rng, 0.3, 0.7)),
                  {'Osc Output': rng.choice([0, 1, 2])})
    else:
        s = merge(macros(SIXOP2, slot(rng.choice([21, 22, 23, 24, 25])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6)),
                  env(rng, 'organ'))
    fx = phaser(rng, (0.2, 0.45)) if rng.random() < 0.5 else chorus(rng, (0.2, 0.45))
    return merge(env(rng, 'organ'), s, gate(rng, 'open'), fx, reverb(rng, (0.08, 0.22)))


def t_chip(rng):
    s = macros(CHIP, u(rng, 0.0, 0.2), u(rng, 0.0, 1.0), u(rng, 0.1, 0.9))
    s = merge(s, gate(rng, 'open'), env(rng, rng.choice(['lead', 'organ'])),
              {'Osc Timbre Mod': u(rng, 0.0, 0.6)}, delay(rng, (0.1, 0.25)))
    if rng.random() < 0.5:
        s['Global Polyphony'] = 0
    if rng.random() < 0.4:
        s.update(crush(rng))
    return s


def t_ep(rng):
    s = macros(SIXOP1, slot(rng.choice([0, 1, 2, 3, 24, 27, 28, 29])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6))
    fx = phaser(rng, (0.15, 0.4)) if rng.random() < 0.5 else chorus(rng, (0.15, 0.45))
    return merge(s, env(rng, 'sixop'), fx, reverb(rng, (0.08, 0.22)))


def t_keys(rng):
    s = macros(SIXOP1, slot(rng.choice([4, 5, 6, 7, 8, 23, 25, 26, 30])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6))
    return merge(s, env(rng, 'sixop'), space(rng))


def t_lead(rng):
    kind = rng.choice([VA, VA, PHASEDIST, WAVESHAPE, VCF, SIXOP2])
    if kind == VA:
        s = macros(VA, u(rng, 0.0, 0.35), u(rng, 0.4, 0.8), u(rng, 0.3, 0.9))
    elif kind == PHASEDIST:
        s = macros(PHASEDIST, u(rng, 0.2, 0.7), u(rng, 0.3, 0.8), u(rng, 0.2, 0.8))
    elif kind == WAVESHAPE:
        s = macros(WAVESHAPE, u(rng, 0.0, 1.0), u(rng, 0.2, 0.7), u(rng, 0.2, 0.8))
    elif kind == VCF:
        s = merge(macros(VCF, u(rng, 0.2, 0.7), u(rng, 0.35, 0.7), u(rng, 0.3, 0.9)),
                  {'Osc Timbre Mod': u(rng, 0.1, 0.4)})
    else:
        s = macros(SIXOP2, slot(rng.choice([8, 9, 10, 27, 28])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6))
    s = merge(env(rng, 'lead'), s, gate(rng, 'open'), lowpass(rng, 0.4, 0.47), delay(rng, (0.1, 0.25)))
    if rng.random() < 0.6:
        s['Global Polyphony'] = 0
    if rng.random() < 0.35:
        s.update(drive(rng))
    return s


def t_brass(rng):
    if rng.random() < 0.5:
        s = macros(SIXOP2, slot(rng.choice([11, 12, 13, 14, 15])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6))
    else:
        s = merge(macros(VCF, u(rng, 0.1, 0.45), u(rng, 0.3, 0.55), u(rng, 0.5, 0.9)),
                  {'Osc Timbre Mod': u(rng, 0.3, 0.6), 'Osc LPG Decay': u(rng, 0.4, 0.6)})
    return merge(s, gate(rng, 'open'), env(rng, 'swell'), chorus(rng, (0.1, 0.35)), reverb(rng, (0.1, 0.25)))


def t_flute(rng):
    s = macros(SIXOP2, slot(17), u(rng, 0.35, 0.6), u(rng, 0.4, 0.6))
    return merge(s, env(rng, 'sixop'), reverb(rng, (0.12, 0.28)))


def t_reed(rng):
    s = macros(SIXOP2, slot(rng.choice([16, 18, 19, 20, 26])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6))
    return merge(s, env(rng, 'sixop'), space(rng, 0.8))


def t_drone(rng):
    if rng.random() < 0.7:
        s = macros(TERRAIN, u(rng, 0.0, 1.0), u(rng, 0.3, 0.8), u(rng, 0.0, 1.0))
    else:
        s = macros(CLOUD, u(rng, 0.1, 0.5), u(rng, 0.3, 0.8), u(rng, 0.4, 0.9))
    return merge(s, {'Osc Frequency': rng.choice([0, -12])}, gate(rng, 'open'), env(rng, 'pad'),
                 lowpass(rng, 0.36, 0.45), reverb(rng, (0.2, 0.35), (0.5, 0.62)))


def t_tide(rng):
    if rng.random() < 0.5:
        s = macros(TERRAIN, u(rng, 0.0, 1.0), u(rng, 0.2, 0.6), u(rng, 0.0, 1.0))
    else:
        s = macros(WAVETABLE, u(rng, 0.0, 0.45), u(rng, 0.2, 0.7), u(rng, 0.2, 0.8))
    return merge(s, gate(rng, 'open'), env(rng, 'pad'), lowpass(rng, 0.38, 0.46), chorus(rng, (0.2, 0.45)),
                 reverb(rng, (0.2, 0.35), (0.5, 0.62)))


def t_sweep(rng):
    s = macros(WAVETABLE, u(rng, 0.0, 0.45), u(rng, 0.0, 0.3), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'open'), env(rng, 'swell'), {'Osc Timbre Mod': u(rng, 0.4, 0.9)},
                 lowpass(rng, 0.4, 0.47), space(rng))


def t_fold(rng):
    s = macros(WAVESHAPE, u(rng, 0.0, 1.0), u(rng, 0.2, 0.8), u(rng, 0.2, 0.8))
    return merge(s, gate(rng, rng.choice(['open', 'pluck'])), env(rng, rng.choice(['lead', 'keys', 'pluck'])),
                 {'Osc Timbre Mod': u(rng, 0.0, 0.5)}, lowpass(rng, 0.4, 0.47), space(rng))


def t_phase(rng):
    s = macros(PHASEDIST, u(rng, 0.0, 1.0), u(rng, 0.2, 0.8), u(rng, 0.1, 0.9))
    return merge(s, gate(rng, rng.choice(['open', 'pluck'])), env(rng, rng.choice(['lead', 'keys', 'swell'])),
                 {'Osc Timbre Mod': u(rng, 0.0, 0.5)}, space(rng))


def t_formant(rng):
    s = macros(FORMANT, u(rng, 0.0, 1.0), u(rng, 0.3, 0.7), u(rng, 0.2, 0.8))
    return merge(s, gate(rng, 'open'), env(rng, rng.choice(['lead', 'swell', 'pad'])),
                 {'Osc Timbre Mod': u(rng, 0.0, 0.4)}, space(rng))


def t_cloud(rng):
    s = macros(CLOUD, u(rng, 0.0, 0.6), u(rng, 0.2, 0.9), u(rng, 0.2, 0.9))
    return merge(s, gate(rng, 'open'), env(rng, rng.choice(['pad', 'swell'])), reverb(rng, (0.2, 0.35), (0.5, 0.62)))


def t_chord(rng):
    s = macros(CHORDS, u(rng, 0.0, 1.0), u(rng, 0.2, 0.8), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'open'), env(rng, rng.choice(['keys', 'swell', 'pad'])),
                 lowpass(rng, 0.4, 0.47), space(rng))


def t_stab(rng):
    s = macros(CHORDS, u(rng, 0.0, 1.0), u(rng, 0.2, 0.8), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'pluck'), env(rng, 'pluck'), {'Osc Timbre Mod': u(rng, 0.1, 0.5)},
                 delay(rng), reverb(rng, (0.1, 0.25)))


def t_zap(rng):
    s = merge(macros(FM2, u(rng, 0.1, 0.9), u(rng, 0.4, 0.9), u(rng, 0.3, 0.7)), gate(rng, 'pluck'),
              {'Osc Fm Mod': u(rng, 0.5, 1.0), 'Osc LPG Decay': u(rng, 0.25, 0.5)}, env(rng, 'pluck'))
    return merge(s, delay(rng, (0.1, 0.3)))


TEMPLATES = {
    'Bass': t_bass, 'Sub': t_sub, 'Pad': t_pad, 'Choir': t_choir, 'Strings': t_strings, 'Bell': t_bell,
    'Mallet': t_mallet, 'Glass': t_glass, 'Pluck': t_pluck, 'Harp': t_harp, 'Guitar': t_guitar,
    'Kick': t_kick, 'Tom': t_tom, 'Snare': t_snare, 'Hat': t_hat, 'Perc': t_perc, 'Vox': t_vox,
    'Talk': t_talk, 'Wind': t_wind, 'Noise': t_noise, 'Rain': t_rain, 'Organ': t_organ, 'Chip': t_chip,
    'EP': t_ep, 'Keys': t_keys, 'Lead': t_lead, 'Brass': t_brass, 'Flute': t_flute, 'Reed': t_reed,
    'Drone': t_drone, 'Tide': t_tide, 'Sweep': t_sweep, 'Fold': t_fold, 'Phase': t_phase,
    'Formant': t_formant, 'Cloud': t_cloud, 'Chord': t_chord, 'Stab': t_stab, 'Zap': t_zap,
}

ARP_SOUNDS = ['Pluck', 'Bass', 'Lead', 'Chip', 'Keys', 'Bell', 'Fold', 'Phase', 'Stab', 'Mallet', 'Glass']


def t_arp(rng):
    """The arpeggiator over a plucky sound of another template."""
    s = TEMPLATES[rng.choice(ARP_SOUNDS)](rng)
    s.pop('Global Polyphony', None)
    if s['Osc Engine'] in (STRING, MODAL):
        # Fast notes on a resonator: shorter rings keep the tail in bounds.
        s['Osc Morph'] = min(s['Osc Morph'], u(rng, 0.3, 0.4))
    s.update({'Arpeggiator': 1, 'Arp Mode': rng.choice([0, 0, 1, 2, 3, 4, 6]),
              'Arp Rate': rng.choice([0, 1, 1, 1, 2, 2]), 'Arp Octave': rng.choice([0, 0, 1, 1, 2]),
              'Arp Skip': rng.choice([0, 0, 0, 1])})
    if rng.random() < 0.5:
        s['Global Polyphony'] = 0
    return s


TEMPLATES['Arp'] = t_arp

# ---------------------------------------------------------------------------
# Category flavours: which template words a category draws from (words may
# repeat to weigh them), and what the category adds.

MELODIC = ['Bass', 'Sub', 'Pad', 'Choir', 'Strings', 'Bell', 'Mallet', 'Glass', 'Pluck', 'Harp', 'Guitar',
           'Vox', 'Talk', 'Wind', 'Organ', 'Chip', 'EP', 'Keys', 'Lead', 'Brass', 'Flute', 'Reed', 'Drone',
           'Tide', 'Sweep', 'Fold', 'Phase', 'Formant', 'Cloud', 'Chord', 'Stab']
DRUMS = ['Kick', 'Snare', 'Hat', 'Perc', 'Tom']
ALL_WORDS = MELODIC + DRUMS + ['Noise', 'Rain', 'Zap', 'Arp']

WORDS = {
    'factory': ALL_WORDS + ['Pad', 'Bass', 'Lead', 'Keys', 'EP', 'Arp'],
    'mpe': [w for w in MELODIC if w not in ('Stab', 'Sub')] + ['Pad', 'Lead', 'Strings', 'Glass', 'Vox'],
    'lfo': MELODIC + ['Noise', 'Rain', 'Arp', 'Pad', 'Bass', 'Drone', 'Sweep'],
    'dulo': ['Bass', 'Sub', 'Kick', 'Snare', 'Hat', 'Perc', 'Lead', 'Drone', 'Noise', 'Zap', 'Fold', 'Phase',
             'Stab', 'Arp', 'Pad', 'Chord', 'Bass', 'Lead', 'Kick', 'Hat'],
    'brem': ALL_WORDS + ['Pad', 'Keys', 'Bell', 'Pluck', 'Strings', 'Arp', 'Lead', 'Bass'],
    'mertisk': ['Pad', 'Drone', 'Tide', 'Cloud', 'Choir', 'Wind', 'Rain', 'Glass', 'Strings', 'Sweep'],
    'kw': ['Pluck', 'Harp', 'Guitar', 'Mallet', 'Bell', 'Keys', 'Arp', 'Stab'],
    'qe': ['Chip', 'Talk', 'Vox', 'Zap', 'Perc', 'Hat', 'Noise', 'Fold', 'Arp', 'Bass', 'Lead', 'Kick'],
}


def mpe(rng, s):
    """MPE on, with routings that make bend, pressure and CC74 clearly heard."""
    s['MPE Keys'] = 1
    s['Osc Vel Vol Amount'] = 0.0
    routes = {}
    for source in ('pitchBend', 'pressure', 'timbreCC74'):
        for dest in ('Frequency', 'Harmo', 'Timbre', 'Morph', 'Filter', 'Lfo1Speed', 'Engine', 'Gain'):
            routes['MPE %sTo%s' % (source, dest)] = 0
    routes['MPE pitchBendToFrequency'] = rng.choice([48, 48, 24, 12])
    targets = ['Timbre', 'Morph', 'Filter', 'Harmo']
    if s['Osc Engine'] == SPEECH:
        # Harmonics picks the speech mode and word bank: a touch must not
        # switch the voice into another one while it talks.
        targets.remove('Harmo')
    pressure = rng.sample(targets, 2)
    routes['MPE pressureTo' + pressure[0]] = u(rng, 0.4, 0.8)
    if rng.random() < 0.5:
        routes['MPE pressureTo' + pressure[1]] = u(rng, 0.2, 0.5)
    cc74 = rng.choice([d for d in targets if d != pressure[0]])
    routes['MPE timbreCC74To' + cc74] = u(rng, 0.4, 0.85) * rng.choice([1, 1, -1])
    if routes.get('MPE timbreCC74ToFilter', 0) != 0 or routes.get('MPE pressureToFilter', 0) != 0:
        if s['Osc Engine'] in DC_PRONE:
            # Touch thins the sound: the high-pass side of the voice filter rises.
            s.update(dcblock(rng))
        else:
            # Touch opens a low-pass that rests a little below open.
            s.update({'Filter On': 1, 'Filter Freq': u(rng, 0.3, 0.4), 'Filter Reso': u(rng, 1.5, 3.0, digits=2)})
        routes['MPE timbreCC74ToFilter'] = round(abs(routes['MPE timbreCC74ToFilter']) * 0.15, 3)
        routes['MPE pressureToFilter'] = round(abs(routes['MPE pressureToFilter']) * 0.15, 3)
    if rng.random() < 0.3:
        # Pressure swells the level from a soft touch.
        routes['MPE pressureToGain'] = u(rng, 0.2, 0.5)
    for k, v in routes.items():
        s[k] = round(v, 3)


DESTINATIONS = ['Freq', 'Timbre', 'Morph', 'Harmonics', 'Cutoff', 'Pan']
CORNERS = [(0.0, 1.0), (1.0, 1.0), (0.0, 0.0), (1.0, 0.0)]  # LFO 1..4 on the pad


def lfos(rng, s, style):
    """Enables LFOs, places the six destinations on the pad and sets amounts.

    style: 'plain' (vibrato and movement), 'slow' (long, fading in),
    'synced' (tempo-locked rhythms), 'random' (sample-and-hold), 'subtle'
    (one fading-in vibrato, for presets outside the LFO category).
    """
    count = rng.choice([1, 2, 2, 3]) if style != 'subtle' else 1
    lfo_ids = sorted(rng.sample(range(4), count))
    for n in range(4):
        s['LFO %d Enabled' % (n + 1)] = 1 if n in lfo_ids else 0
    for n in lfo_ids:
        p = 'LFO %d ' % (n + 1)
        if style == 'slow':
            shape, rate, sync, fade = rng.choice([0, 1, 1, 2, 3]), u(rng, 0.05, 0.6), 0, u(rng, 0.0, 1.5, 2)
        elif style == 'synced':
            shape, rate, sync, fade = rng.choice([0, 1, 2, 3, 4, 4]), 1.0, 1, 0.0
        elif style == 'random':
            shape, rate, sync, fade = rng.choice([5, 5, 5, 4]), u(rng, 2.0, 10.0), rng.choice([0, 1]), 0.0
        elif style == 'subtle':
            shape, rate, sync, fade = 0, u(rng, 4.5, 6.5), 0, u(rng, 0.2, 0.8, 2)
        else:
            shape, rate, sync, fade = rng.choice([0, 0, 1, 2, 3, 4, 5]), u(rng, 0.3, 7.0), rng.choice([0, 0, 1]), 0.0
        s[p + 'Type'] = shape + 0.5
        s[p + 'Frequency'] = rate
        s[p + 'Sync'] = sync
        s[p + 'Sync Fraction'] = rng.choice([6, 8, 9, 11, 12, 14, 15]) if sync else 6
        s[p + 'Retrigger'] = rng.choice([0, 0, 2]) if style != 'random' else 0
        s[p + 'Phase'] = u(rng, 0.0, 1.0) if rng.random() < 0.4 else 0.0
        s[p + 'Fade In'] = fade
    # Destinations that move sit close to one of the running LFOs, the
    # others rest in the middle with no amount.
    if style == 'subtle':
        moving = ['Freq']
    else:
        choices = ['Timbre', 'Morph', 'Harmonics', 'Cutoff', 'Pan', 'Freq']
        weights = [4, 3, 2, 3, 2, 2] if style != 'random' else [3, 3, 2, 2, 3, 3]
        if s['Osc Engine'] in DC_PRONE:
            weights[3] = 0  # a swept low-pass would let the offset through
        moving = []
        while len(moving) < rng.choice([2, 2, 3]):
            d = rng.choices(choices, weights)[0]
            if d not in moving:
                moving.append(d)
    for d in DESTINATIONS:
        p = 'LFO %s ' % d
        if d in moving:
            cx, cy = CORNERS[rng.choice(lfo_ids)]
            s[p + 'X Pos'] = round(abs(cx - u(rng, 0.0, 0.2, 2)), 2)
            s[p + 'Y Pos'] = round(abs(cy - u(rng, 0.0, 0.2, 2)), 2)
        else:
            s[p + 'X Pos'] = u(rng, 0.4, 0.6, 2)
            s[p + 'Y Pos'] = u(rng, 0.4, 0.6, 2)
        if d not in moving:
            s[p + 'Amount'] = 0
        elif d == 'Freq':
            if style == 'random':
                s[p + 'Amount'] = u(rng, 3.0, 12.0, 1)
            else:
                s[p + 'Amount'] = u(rng, 0.2, 0.6, 1)
        elif d == 'Cutoff':
            s[p + 'Amount'] = u(rng, 0.1, 0.3, 2)
            if s.get('Filter Freq', 0.5) >= 0.47:
                s['Filter Freq'] = u(rng, 0.38, 0.44)
        elif d == 'Pan':
            s[p + 'Amount'] = u(rng, 0.4, 0.9, 2)
        else:
            s[p + 'Amount'] = u(rng, 0.2, 0.6, 2)


LFO_STYLES = {'LFO ': 'plain', 'Fennowisp - LFO ': 'slow', 'Kalto ': 'synced', 'Qv_': 'random'}


def design(category, prefix, word, name):
    rng = random.Random(SEED * 1000003 + zlib.crc32(name.encode('utf-8')))
    s = TEMPLATES[word](rng)
    if category == 'mpe':
        s.pop('Arpeggiator', None)
        mpe(rng, s)
    elif category == 'lfo':
        lfos(rng, s, LFO_STYLES[prefix])
    elif word not in DRUMS and rng.random() < 0.2:
        lfos(rng, s, 'subtle')
    if 'Osc Vel Vol Amount' not in s:
        s['Osc Vel Vol Amount'] = u(rng, 0.4, 0.9, 2)
    if s['Osc Engine'] in DC_PRONE and s.get('Filter Freq', 0.5) < 0.5:
        s.update(dcblock(rng))
    s.update(fx_page(s))
    return s


def library():
    """[(category, prefix, word, name)] in category order, names unique."""
    master = random.Random(SEED)
    taken = set()
    out = []
    for category, prefixes in CATEGORIES:
        for prefix, count in prefixes:
            words = WORDS[category]
            # Every word of the category comes round before any repeats.
            pool = []
            while len(pool) < count:
                batch = sorted(set(words))
                master.shuffle(batch)
                pool += batch
                extra = list(words)
                master.shuffle(extra)
                pool += extra
            pool = pool[:count]
            for word in pool:
                for _ in range(1000):
                    adjective = master.choice(ADJECTIVES)
                    name = prefix + adjective + ' ' + word
                    if name.lower() not in taken:
                        break
                else:
                    raise SystemExit('no free name for ' + prefix + word)
                taken.add(name.lower())
                out.append((category, prefix, word, name))
    return out


def fmt(v):
    if isinstance(v, float):
        text = ('%.4f' % v).rstrip('0').rstrip('.')
        return text if text not in ('', '-0') else '0'
    return str(v)


def main():
    tool = os.path.join(ROOT, 'build', 'release', 'tools', 'presets', 'quorvex_preset_tool')
    list_only = False
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == '--tool':
            tool = os.path.abspath(args.pop(0))
        elif a == '--list-only':
            list_only = True
        else:
            raise SystemExit(__doc__)

    presets = library()
    assert len(presets) == 605, len(presets)
    lines = ['# name, then the settings on top of Init; written by tools/presets/make_presets.py',
             '_Init']
    for category, prefix, word, name in presets:
        s = design(category, prefix, word, name)
        lines.append('\t'.join([name] + ['%s=%s' % (k, fmt(v)) for k, v in sorted(s.items())]))
    with open(LIST_PATH, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    if list_only:
        return
    if not os.path.exists(tool):
        raise SystemExit('build the preset tool first: cmake --build build/release --target quorvex_preset_tool')
    for old in os.listdir(PRESET_DIR):
        if old.endswith('.demo'):
            os.remove(os.path.join(PRESET_DIR, old))
    subprocess.check_call([tool, 'write', LIST_PATH, PRESET_DIR, '--peak', str(PEAK_DBFS)])


if __name__ == '__main__':
    main()
