#!/usr/bin/env python3
"""Writes the sample and malformed document files of this folder.

The files are built here from the file layouts alone, independently of the
program's writer, so the tests can compare the program's output with them
byte for byte. Run it from any directory; it writes next to itself.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(n):
    return struct.pack('<H', n)


def field(text, size, tail=b''):
    """A fixed text field: text, NUL, then tail bytes (as left over in memory), zero-padded."""
    raw = text.encode('cp437') + b'\0' + tail
    assert len(raw) <= size
    return raw + b'\0' * (size - len(raw))


def lines(texts):
    out = b''
    for t in texts:
        raw = t.encode('cp437') if isinstance(t, str) else t
        out += u16(len(raw)) + raw
    return out


def section(name, texts):
    return field(name, 32) + u16(len(texts)) + lines(texts)


def description(texts):
    return b''.join(field(t, 48, b'junk' if i == 1 else b'') for i, t in enumerate(texts))


CHART = bytes(i % 64 for i in range(768))
LONG = 'X = 1' + ' ' * 240 + '+ 2222'  # 251 characters ...
LONG = (LONG + 'ABCD')[:255]
assert len(LONG) == 255
# A whole black screen: every row one fill of 254 and one of 66 (N = 4).
PREVIEW = (u16(4) + bytes([0, 254, 0, 66])) * 200

PARTS = [('WHEEL', ['POLYGON 0, 0, 0 : 1, 0, 0', '', LONG, 'COLOR 3π']),
         ('AXLE', [])]
ACTION = ['COMPILE "WHEEL"']
CAMERA = ['POSITION 0, 0, -10']
LIGHT = ['LIGHT CAMERA']


def object_file(parts=PARTS, action=ACTION, camera=CAMERA, light=LIGHT, preview=PREVIEW,
                counts=None):
    p, a, m, l = counts or (len(parts), len(action), len(camera), len(light))
    out = description(['A wheel', 'on an axle', '', 'four'])
    out += u16(p) + u16(a) + u16(m) + u16(l)
    out += b''.join(section(n, t) for n, t in parts)
    out += lines(action) + lines(camera) + lines(light) + CHART
    if preview is not None:
        out += u16(3) + u16(len(preview)) + preview
    return out


OBJECTS = [('WHEEL', ['SHIFT X, TIME', 'COMPILE']), ('\u2500\u2500\u2500', []), ('CART', [])]


def animation_file(objects=OBJECTS, camera=CAMERA, light=LIGHT, counts=None, chart=CHART):
    o, m, l = counts or (len(objects), len(camera), len(light))
    out = field('ROLL', 16) + description(['Rolling', 'wheel', '', ''])
    out += u16(o) + u16(m) + u16(l)
    out += field('0', 8) + field('0.04', 8) + field('250', 8)
    out += b''.join(section(n, t) for n, t in objects)
    out += lines(camera) + lines(light) + chart
    return out


FRAME = ['LOAD "CLIP" FRAME 0', 'SAVE "OUT"', LONG]


def frame_file(frame=FRAME, count=None):
    return description(['Frames', '', '', '']) + u16(len(frame) if count is None else count) + lines(frame)


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


write('sample.WBJ', object_file())
write('sample_no_preview.WBJ', object_file(preview=None))
write('sample.WNM', animation_file())
write('sample.WVF', frame_file())

whole = object_file()
write('object_ends_in_header.WBJ', whole[:150])
write('object_ends_in_part_line.WBJ', whole[:200 + 34 + 10])
write('object_ends_in_chart.WBJ', object_file(preview=None)[:-100])
write('object_preview_cut.WBJ', whole[:-600])
write('object_preview_marker_only.WBJ', object_file(preview=None) + u16(3))
write('object_too_many_parts.WBJ', object_file(counts=(31, 1, 1, 1)))
write('object_part_too_many_lines.WBJ', object_file(parts=[('WHEEL', ['X = 1'] * 101)]))
write('object_camera_too_many_lines.WBJ', object_file(camera=['FOCUS 1'] * 31))
write('object_line_too_long.WBJ', object_file(action=['X' * 256]))

anim = animation_file()
write('animation_ends_in_time_details.WNM', anim[:220])
write('animation_ends_in_chart.WNM', anim[:-1])
write('animation_too_many_objects.WNM', animation_file(counts=(31, 1, 1)))
write('animation_object_too_many_lines.WNM', animation_file(objects=[('CART', ['X = 1'] * 101)]))
write('animation_light_too_many_lines.WNM', animation_file(light=['AMBIENCE 1'] * 31))

write('frame_empty_file.WVF', b'')
write('frame_ends_in_line.WVF', frame_file()[:-3])
write('frame_too_many_lines.WVF', frame_file(frame=['FILTER'] * 101))
write('frame_count_beyond_lines.WVF', frame_file(count=4))
