#!/usr/bin/python3
"""Writes the committed seed corpus of the fuzz targets (tests/fuzz/corpus).

Hand-made inputs that the processor's own saved states (written at run time by
fuzz_seeds) do not cover: a DX7 bank, documents with automation lanes, user
data, a legacy delay-sync value, a root tag in other letter case, the
three paths of fuzz_userdata and the file forms fuzz_import takes. Deterministic: re-running gives the same files.

    /usr/bin/python3 tests/fuzz/make_corpus.py
"""

import base64
import random
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def dx7_bank(seed):
    """32 packed voices with every field in range and a readable name."""
    rng = random.Random(seed)
    bank = bytearray()
    for v in range(32):
        voice = bytearray()
        for _ in range(6):
            op = [rng.randint(0, 99) for _ in range(8)]           # rates, levels
            op += [rng.randint(0, 99) for _ in range(3)]          # break point, depths
            op.append(rng.randint(0, 3) | rng.randint(0, 3) << 2)  # curves
            op.append(rng.randint(0, 7) | rng.randint(0, 14) << 3)  # rate scaling, detune
            op.append(rng.randint(0, 3) | rng.randint(0, 7) << 2)  # amp mod, velocity
            op.append(rng.randint(40, 99))                        # output level
            op.append(rng.randint(0, 1) | rng.randint(0, 31) << 1)  # mode, coarse
            op.append(rng.randint(0, 99))                         # fine
            voice += bytes(op)
        voice += bytes(rng.randint(0, 99) for _ in range(4))    # pitch env rates
        voice += bytes([50, 50, 50, 50])                        # pitch env levels
        voice.append(rng.randint(0, 31))                         # algorithm
        voice.append(rng.randint(0, 7) | rng.randint(0, 1) << 3)  # feedback, key sync
        voice += bytes(rng.randint(0, 99) for _ in range(4))    # LFO speed, delay, depths
        voice.append(rng.randint(0, 1) | rng.randint(0, 5) << 1 | rng.randint(0, 7) << 4)
        voice.append(24)                                         # transpose
        voice += ("SEED %02d" % v).ljust(10).encode("ascii")
        assert len(voice) == 128
        bank += voice
    assert len(bank) == 4096 and max(bank) < 128
    return bytes(bank)


def envelope(text):
    return b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"


def state_document(bank, root="QuorvexParameters", marker=True, name="Seed State"):
    text = base64.b64encode(bank).decode("ascii")
    lane = ", ".join("%.3f" % (i / 255.0) for i in range(256))
    attrs = 'Automation___Osc_Timbre="%s"' % lane
    if marker:
        attrs += ' rezoro4DelaySyncOrderV1="1"'
    if name is not None:
        attrs += ' currentPresetName="%s"' % name
    params = [
        ("Osc Engine", "18.0"), ("Osc Harmonics", "0.3"), ("Osc Timbre", "0.6"),
        ("Osc Morph", "0.25"), ("Delay SyncedTime", "4.0"), ("Delay Synced", "1.0"),
        ("Global Autom Active", "1.0"), ("Global Automation Len", "2.0"),
        ("MPE Keys", "0.0"), ("Unknown Param", "7.0"),
    ]
    body = "".join('<PARAM id="%s" value="%s"/>' % p for p in params)
    user = "".join('<%s text="%s"/>' % (f, text)
                   for f in ("FM_BANK_0", "FM_BANK_1", "FM_BANK_2", "WAVETABLE"))
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<%s %s>%s<USER_DATA>%s</USER_DATA></%s>' % (root, attrs, body, user, root)).encode()


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main():
    bank = dx7_bank(7)
    controls = bytes([0, 60, 128, 64, 200, 36, 10, 250, 255, 96, 255, 0])

    doc = state_document(bank)
    write(CORPUS / "state" / "lanes-userdata.xml", doc)
    write(CORPUS / "state" / "lanes-userdata.state", envelope(doc))
    write(CORPUS / "state" / "legacy-delay-sync.xml", state_document(bank, marker=False))
    write(CORPUS / "state" / "lower-case-root.xml", state_document(bank, root="quorvexparameters"))
    write(CORPUS / "state" / "length-beyond-block.state",
          b"VC2!" + struct.pack("<I", 1 << 20) + doc[:200])

    preset = state_document(bank, name=None).replace(b"><", b">\r\n<")
    write(CORPUS / "preset" / "lanes-userdata.qvex", preset)
    write(CORPUS / "preset" / "wrong-root.xml",
          b'<?xml version="1.0" encoding="UTF-8"?>\r\n<OtherSynth a="1">\r\n</OtherSynth>\r\n')

    write(CORPUS / "userdata" / "engine-bank", b"\0" + bank + controls)
    write(CORPUS / "userdata" / "engine-bank-all-ff", b"\0" + b"\xff" * 4096 + controls)
    write(CORPUS / "userdata" / "store-text", b"\1" + base64.b64encode(bank))
    write(CORPUS / "userdata" / "processor-sixop", b"\2\1" + bank + controls)
    write(CORPUS / "userdata" / "processor-wavetable", b"\2\0" + bytes(range(256)) * 16 + controls)

    # fuzz_import: engine and form, harmonics, timbre, morph, note, then the file.
    wavetable = bytes(range(256)) * 16
    sysex = b"\xf0\x43\x00\x09\x20\x00" + bank + bytes([(-sum(bank)) & 0x7f]) + b"\xf7"
    write(CORPUS / "import" / "wavetable", b"\0\x80\x80\x80\x3c" + wavetable)
    write(CORPUS / "import" / "dx7-bank", b"\1\x40\x80\xc0\x30" + bank)
    write(CORPUS / "import" / "dx7-sysex", b"\6\x10\x80\xf0\x48" + sysex)
    write(CORPUS / "import" / "wrong-size", b"\x08\x80\x80\x80\x3c" + wavetable[:1000])


if __name__ == "__main__":
    main()
