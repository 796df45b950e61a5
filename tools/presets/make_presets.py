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

Every preset is then staged by ear, through the preset tool
(tools/presets/PresetTool.cpp), which builds it in a fresh processor from the
state Init gives and plays its test phrase as the library's checks do. Its
"Global Gain" is set so the phrase plays at the library's loudness; a draw
that cannot get there within the gain's range, that would clip without the
limiter, that the limiter holds down, whose attack stands out (unless its
name promises a hit), whose MPE or LFO movement is hardly heard, or that
sounds too much like an earlier preset is drawn again. The rules and their
bounds come from the tool (tests/PresetPhrase.h), so the library and its
checks cannot drift apart. The settings, gains included, go to
tools/presets/library.tsv, and the tool writes resources/presets/<name>.demo
with the writer a user save uses. The outputs are committed; run this when
the library changes (a few minutes):

  /usr/bin/python3 tools/presets/make_presets.py [--tool PATH] [--jobs N] [--work DIR] [--list-only]

--tool defaults to build/release/tools/presets/quorvex_preset_tool.
--jobs: presets played at once (half the processors by default).
--work keeps the tool's measurements (DIR/known.tsv) instead of a temporary folder.
--list-only writes the first draws, unstaged, to tools/presets/library.tsv and stops.
"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PRESET_DIR = os.path.join(ROOT, 'resources', 'presets')
LIST_PATH = os.path.join(ROOT, 'tools', 'presets', 'library.tsv')
SEED = 19061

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
    """Harmonics value in the middle of patch k (0..31) of a six-operator
    bank: the engine picks trunc(harmonics * 32.64)."""
    return round((k + 0.5) / 32.64, 3)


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
        s = merge(macros(VCF, u(rng, 0.1, 0.5), u(rng, 0.2, 0.6), u(rng, 0.2, 0.8)), gate(rng, 'open'),
                  {'Osc Timbre Mod': u(rng, 0.25, 0.7), 'Osc LPG Decay': u(rng, 0.35, 0.65)})
    elif kind == 'fm':
        s = merge(macros(FM2, u(rng, 0.0, 0.35), u(rng, 0.2, 0.55), u(rng, 0.45, 0.6)), gate(rng, 'pluck'),
                  {'Osc Timbre Mod': u(rng, 0.2, 0.5)}, lowpass(rng, 0.33, 0.47))
    else:
        s = merge(macros(SIXOP2, slot(rng.choice(list(range(8)) + [31])), u(rng, 0.35, 0.65), u(rng, 0.35, 0.65)),
                  env(rng, 'sixop'))
    # From a short thump to a held note.
    e = env(rng, 'bass')
    e.update({'Osc Decay': u(rng, 0.1, 0.9), 'Osc Sustain': u(rng, 0.2, 0.9)})
    s = merge(base, e, s)
    if rng.random() < 0.4:
        s.update(drive(rng, (0.1, 0.4)))
    return s


def t_sub(rng):
    # The filtered analog voice or a near-sine FM pair: the plain analog
    # voice always carries a bright square. Subs differ in how they start
    # and hold, in the filter's resonance and the drive, and in the octave.
    kind = rng.choice(['vcf', 'fm'])
    base = {'Global Polyphony': 0, 'Osc Frequency': rng.choice([0, 0, -12])}
    if kind == 'vcf':
        s = macros(VCF, u(rng, 0.0, 0.3), u(rng, 0.22, 0.38), u(rng, 0.0, 0.35))
    else:
        s = macros(FM2, u(rng, 0.0, 0.1), u(rng, 0.0, 0.15), u(rng, 0.48, 0.52))
    e = env(rng, 'bass')
    e.update({'Osc Attack': u(rng, 0.005, 0.06), 'Osc Decay': u(rng, 0.1, 0.9), 'Osc Sustain': u(rng, 0.3, 1.0)})
    s = merge(base, s, gate(rng, 'open'), e, lowpass(rng, 0.24, 0.36, (1.0, 2.6)))
    if rng.random() < 0.35:
        s.update(drive(rng, (0.1, 0.3)))
    return s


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
    e = env(rng, rng.choice(['pad', 'pad', 'swell']))
    e['Osc Attack'] = u(rng, 0.08, 0.7)
    return merge(s, {'Osc Frequency': rng.choice([0, 0, 12, -12])}, gate(rng, 'open'), e,
                 lowpass(rng, 0.36, 0.5), chorus(rng, (0.2, 0.5)), reverb(rng, (0.15, 0.3), (0.5, 0.62)))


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
    if rng.random() < 0.6:
        # Bars of wood or metal: the structure, the mallet's hardness, the
        # ring, and the register.
        s = merge(macros(MODAL, u(rng, 0.0, 0.55), u(rng, 0.2, 0.7), u(rng, 0.28, 0.55)), env(rng, 'keys'),
                  {'Osc Frequency': rng.choice([0, 0, 12, -12])})
    else:
        s = merge(macros(SIXOP1, slot(rng.choice([9, 10, 11, 17, 18, 30])), u(rng, 0.4, 0.6), u(rng, 0.4, 0.6)),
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
        # The string rings on its own; the envelope lets most of it through.
        e = env(rng, 'pluck')
        e.update({'Osc Decay': u(rng, 0.4, 1.2), 'Osc Sustain': u(rng, 0.1, 0.45)})
        s = merge(macros(STRING, u(rng, 0.1, 0.5), u(rng, 0.45, 0.75), u(rng, 0.36, 0.52)), e,
                  {'Osc Frequency': rng.choice([0, 0, 12])})
    else:
        s = merge(macros(SIXOP3, slot(rng.choice([16, 17])), u(rng, 0.4, 0.6), u(rng, 0.35, 0.55)),
                  env(rng, 'sixop'))
    return merge(s, delay(rng), reverb(rng, (0.08, 0.22)) if rng.random() < 0.6 else {})


def t_harp(rng):
    if rng.random() < 0.7:
        s = merge(macros(STRING, u(rng, 0.0, 0.4), u(rng, 0.25, 0.7), u(rng, 0.4, 0.56)), env(rng, 'keys'),
                  {'Osc Frequency': rng.choice([0, 0, 12, -12])})
    else:
        s = merge(macros(SIXOP3, slot(rng.choice([12, 12, 13])), u(rng, 0.35, 0.6), u(rng, 0.4, 0.6)),
                  env(rng, 'sixop'))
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
    # Noise through resonant filters: the band, the grain of the noise, how
    # much it whistles and which of the engine's outputs is heard.
    s = macros(FNOISE, u(rng, 0.1, 0.9), u(rng, 0.2, 0.9), u(rng, 0.4, 0.95))
    return merge(s, {'Osc Output': rng.choice([0, 0, 1, 2]), 'Osc Frequency': rng.choice([0, 0, 12, -12])},
                 gate(rng, 'open'), env(rng, rng.choice(['pad', 'swell'])),
                 reverb(rng, (0.2, 0.35), (0.5, 0.62)))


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
    # The breathy flute or the whistle, in its own octave or the piccolo's.
    s = macros(SIXOP2, slot(rng.choice([17, 17, 28])), u(rng, 0.3, 0.65), u(rng, 0.3, 0.65))
    e = env(rng, 'sixop')
    e['Osc Attack'] = u(rng, 0.005, 0.12)
    return merge(s, e, {'Osc Frequency': rng.choice([0, 0, 12])}, reverb(rng, (0.12, 0.28)),
                 delay(rng, (0.08, 0.2)) if rng.random() < 0.35 else {})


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
    s = merge(s, {'Osc Frequency': rng.choice([0, 0, 12, -12])}, gate(rng, 'open'),
              env(rng, rng.choice(['pad', 'swell', 'keys'])), reverb(rng, (0.2, 0.35), (0.5, 0.62)))
    if rng.random() < 0.4:
        s.update(lowpass(rng, 0.36, 0.47))
    return s


def t_chord(rng):
    s = macros(CHORDS, u(rng, 0.0, 1.0), u(rng, 0.2, 0.8), u(rng, 0.0, 1.0))
    return merge(s, gate(rng, 'open'), env(rng, rng.choice(['keys', 'swell', 'pad'])),
                 lowpass(rng, 0.4, 0.47), space(rng))


def t_stab(rng):
    s = macros(CHORDS, u(rng, 0.0, 1.0), u(rng, 0.2, 0.8), u(rng, 0.0, 1.0))
    g = gate(rng, 'pluck')
    g['Osc LPG Decay'] = u(rng, 0.5, 0.8)
    e = env(rng, 'pluck')
    e['Osc Attack'] = u(rng, 0.006, 0.015)
    return merge(s, g, e, {'Osc Timbre Mod': u(rng, 0.1, 0.5)}, delay(rng), reverb(rng, (0.1, 0.25)))


def t_zap(rng):
    # The gate closes fast but not at once: a zap falls, it does not click.
    e = env(rng, 'pluck')
    e['Osc Attack'] = u(rng, 0.006, 0.015)
    s = merge(macros(FM2, u(rng, 0.1, 0.9), u(rng, 0.4, 0.9), u(rng, 0.3, 0.7)), gate(rng, 'pluck'),
              {'Osc Fm Mod': u(rng, 0.5, 1.0), 'Osc LPG Decay': u(rng, 0.4, 0.7)}, e)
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


def design(category, prefix, word, name, draw=0):
    """The preset's settings; draw > 0 gives another draw of the same recipe."""
    if draw == 0:
        rng = random.Random(SEED * 1000003 + zlib.crc32(name.encode('utf-8')))
    else:
        # Hashed: generators seeded with neighbouring numbers start alike.
        key = hashlib.sha256(('%d %s %d' % (SEED, name, draw)).encode('utf-8')).digest()
        rng = random.Random(int.from_bytes(key[:8], 'little'))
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


def list_line(name, settings):
    return '\t'.join([name] + ['%s=%s' % (k, fmt(v)) for k, v in sorted(settings.items())])


# ---------------------------------------------------------------------------
# Staging: every preset's phrase is measured by the preset tool and its
# "Global Gain" set so that it plays at the library's loudness. A design
# that cannot get there (too quiet at the gain's end, peaks beyond full
# scale without the limiter, the limiter holding its body down, an attack
# spike its name does not promise, a tail that does not end, MPE or LFO
# movement hardly heard) or that sounds too much like an earlier preset is
# drawn again. The tool's first output line names the rules; the staging
# keeps margins inside them so the library's checks pass with room.

MAX_GAIN = 6.0
MIN_GAIN = -60.0
MAX_DRAWS = 80


class Rules:
    def __init__(self, line):
        words = line.lstrip('#').split()
        values = dict(zip(words[0::2], map(float, words[1::2])))
        self.loudness = values['loudness']
        self.peak = values['peak'] - 0.3
        self.limiter = values['limiter'] - 0.2
        self.spike = values['spike'] - 0.5
        self.distance = values['distance'] + 0.3
        self.modulation = values['modulation'] + 1.0


class Measured:
    def __init__(self, fields):
        self.name, self.phrase = fields[0], fields[1]
        (self.loudness, self.unlimited_loudness, self.unlimited_peak, self.spike,
         self.rms) = map(float, fields[2:7])
        self.ends = fields[7] == '1'
        self.hit = fields[8] == '1'
        self.modulation = None if fields[9] == '-' else float(fields[9])
        self.nearest, self.distance = fields[10], float(fields[11])


def measure(tool, designs, names, known, work, jobs):
    """Measures the named designs; with the table of an earlier run (known),
    the others keep their rows there and nearest neighbours span all."""
    list_path = os.path.join(work, 'measure.tsv')
    out_path = os.path.join(work, 'measured.tsv')
    with open(list_path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(''.join(list_line(n, designs[n]) + '\n' for n in names))
    args = [tool, 'measure', out_path, list_path, '--jobs', str(jobs)]
    if known:
        args += ['--known', known]
    subprocess.check_call(args, stdout=subprocess.DEVNULL)
    known_path = os.path.join(work, 'known.tsv')
    os.replace(out_path, known_path)
    with open(known_path, encoding='utf-8') as f:
        lines = f.read().splitlines()
    rules = Rules(lines[0])
    rows = {}
    for line in lines[1:]:
        if not line.startswith('#'):
            m = Measured(line.split('\t'))
            rows[m.name] = m
    return rules, rows, known_path


def stage(presets, tool, jobs, work):
    """Settings with "Global Gain" for every preset, and the final table."""
    draws = {name: 0 for _, _, _, name in presets}
    stagings = {name: 0 for _, _, _, name in presets}
    gains = {name: 0.0 for _, _, _, name in presets}
    order = {name: i for i, (_, _, _, name) in enumerate(presets)}
    info = {name: (c, p, w) for c, p, w, name in presets}

    def settings(name):
        s = design(*info[name], name, draws[name])
        s['Global Gain'] = gains[name]
        return s

    designs = {name: settings(name) for name in draws}
    pending = list(draws)
    known = None
    redrawn = {}
    failed = set()
    for round_ in range(1, 4 * MAX_DRAWS):
        rules, rows, known = measure(tool, designs, pending, known, work, jobs)
        measured_now = set(pending)
        pending = []
        why = {}
        for name in draws:
            if name not in measured_now:
                continue
            m = rows[name]
            # Levels scale with the gain until the limiter holds them.
            gain = round(gains[name] + rules.loudness - m.loudness, 1)
            peak = m.unlimited_peak + min(gain, MAX_GAIN) - gains[name]
            if gain > MAX_GAIN + 0.5 or (gain > MAX_GAIN and gains[name] == MAX_GAIN):
                why[name] = 'quiet'
            elif peak > rules.peak:
                why[name] = 'peaks'
            elif m.spike > rules.spike and not m.hit:
                why[name] = 'spike'
            elif not m.ends:
                why[name] = 'tail'
            elif m.modulation is not None and m.modulation < rules.modulation:
                why[name] = 'still'
            elif m.unlimited_loudness - m.loudness > rules.limiter:
                why[name] = 'limited'
            elif abs(m.loudness - rules.loudness) > 0.5 or abs(gain - gains[name]) > 0.15:
                stagings[name] += 1
                if stagings[name] > 4:
                    why[name] = 'unsteady'
                else:
                    gains[name] = max(MIN_GAIN, min(MAX_GAIN, gain))
                    pending.append(name)
        # Of two presets that sound alike, the later one is drawn again.
        for name in draws:
            m = rows[name]
            if name not in why and m.distance < rules.distance and order[m.nearest] < order[name] \
                    and m.nearest not in why:
                why[name] = 'like ' + m.nearest
        for name, reason in list(why.items()):
            if name in failed:
                del why[name]
                continue
            redrawn.setdefault(name, []).append(reason)
            if draws[name] == MAX_DRAWS:
                failed.add(name)
                del why[name]
                continue
            draws[name] += 1
            gains[name] = 0.0
            stagings[name] = 0
            if name not in pending:
                pending.append(name)
        counts = {}
        for reason in why.values():
            key = reason.split()[0]
            counts[key] = counts.get(key, 0) + 1
        print('round %d: %d drawn again %s, %d restaged' % (
            round_, len(why), counts, len(pending) - len(why)), flush=True)
        if not pending:
            if failed:
                words = {}
                for name in failed:
                    words[info[name][2]] = words.get(info[name][2], 0) + 1
                for name in sorted(failed):
                    print('%s: no draw passes (%s)' % (name, ', '.join(redrawn[name][-6:])))
                raise SystemExit('%d presets fail: %s' % (len(failed), words))
            return {name: designs[name] for name in draws}, rows, redrawn
        for name in pending:
            designs[name] = settings(name)
        pending.sort(key=order.get)
    raise SystemExit('staging does not settle')


def main():
    tool = os.path.join(ROOT, 'build', 'release', 'tools', 'presets', 'quorvex_preset_tool')
    list_only = False
    work = None
    jobs = max(1, (os.cpu_count() or 2) // 2)
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == '--tool':
            tool = os.path.abspath(args.pop(0))
        elif a == '--jobs':
            jobs = int(args.pop(0))
        elif a == '--work':
            work = os.path.abspath(args.pop(0))
        elif a == '--list-only':
            list_only = True
        else:
            raise SystemExit(__doc__)

    presets = library()
    assert len(presets) == 605, len(presets)
    header = ['# name, then the settings on top of Init; written by tools/presets/make_presets.py', '_Init']
    if list_only:
        lines = header + [list_line(name, design(c, p, w, name)) for c, p, w, name in presets]
        with open(LIST_PATH, 'w', encoding='utf-8', newline='\n') as f:
            f.write('\n'.join(lines) + '\n')
        return
    if not os.path.exists(tool):
        raise SystemExit('build the preset tool first: cmake --build build/release --target quorvex_preset_tool')
    if work is None:
        with tempfile.TemporaryDirectory() as temporary:
            designs, rows, redrawn = stage(presets, tool, jobs, temporary)
    else:
        os.makedirs(work, exist_ok=True)
        designs, rows, redrawn = stage(presets, tool, jobs, work)
    lines = header + [list_line(name, designs[name]) for _, _, _, name in presets]
    with open(LIST_PATH, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')
    for old in os.listdir(PRESET_DIR):
        if old.endswith('.demo'):
            os.remove(os.path.join(PRESET_DIR, old))
    subprocess.check_call([tool, 'write', LIST_PATH, PRESET_DIR, '--jobs', str(jobs)])
    reasons = {}
    for history in redrawn.values():
        for reason in set(r.split()[0] for r in history):
            reasons[reason] = reasons.get(reason, 0) + 1
    print('%d presets drawn again, for: %s' % (len(redrawn), ', '.join(
        '%s %d' % kv for kv in sorted(reasons.items(), key=lambda kv: -kv[1]))))
    for name in sorted(redrawn, key=lambda n: (-len(redrawn[n]), n))[:10]:
        print('  %-34s drawn %2d times' % (name, len(redrawn[name])))


if __name__ == '__main__':
    main()
