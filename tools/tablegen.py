"""Shared pieces of the table generators: float rounding and C array output.

Values are computed in double precision and rounded once to float, so every
table is identical on every compiler and architecture.
"""
import struct


def f32(x):
    """The float nearest to x, as a Python float."""
    return struct.unpack('f', struct.pack('f', x))[0]


def print_float_array(name, values):
    """Prints `const float name[n] = {...};`, four exact values a row."""
    print(f'const float {name}[{len(values)}] = {{')
    for k in range(0, len(values), 4):
        print('    ' + ', '.join(f'{f32(v)!r}f' for v in values[k:k + 4]) + ',')
    print('};')


def print_int16_array(name, values, per_row=12):
    """Prints `const int16_t name[n] = {...};`; every value must fit 16 bits."""
    assert all(-32768 <= v <= 32767 for v in values)
    print(f'const int16_t {name}[{len(values)}] = {{')
    for k in range(0, len(values), per_row):
        print('    ' + ', '.join(str(v) for v in values[k:k + per_row]) + ',')
    print('};')
