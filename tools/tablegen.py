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


INT_RANGES = {
    'int8_t': (-128, 127),
    'uint8_t': (0, 255),
    'int16_t': (-32768, 32767),
}


def print_int_array(name, values, ctype='int16_t', per_row=12):
    """Prints `const ctype name[n] = {...};`; every value must fit ctype."""
    low, high = INT_RANGES[ctype]
    assert all(low <= v <= high for v in values)
    print(f'const {ctype} {name}[{len(values)}] = {{')
    for k in range(0, len(values), per_row):
        print('    ' + ', '.join(str(v) for v in values[k:k + per_row]) + ',')
    print('};')
