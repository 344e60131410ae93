#!/usr/bin/env python3
"""Writes the malformed video files the readers must refuse. Each holds one
or two frames of a black screen (200 rows of two fills) and one fault."""
import struct
from pathlib import Path

HERE = Path(__file__).parent
PALETTE = bytes((i * 5) % 64 for i in range(768))
BLACK_ROW = struct.pack("<H", 4) + bytes([0, 254, 0, 66])


def header(version=2):
    return struct.pack("<H", version) + bytes(14) + PALETTE


def frame(data, start=0, width=320, rows=200):
    return struct.pack("<HHHHII", 0, 0, width, rows, start, len(data)) + data


black = BLACK_ROW * 200

files = {
    # The second frame says 1200 bytes of data; the file ends after 100.
    "truncated_frame.VDO": header() + frame(black) + frame(black)[:116],
    # The file ends inside the second frame's header.
    "truncated_header.VDO": header() + frame(black) + frame(black)[:9],
    "wrong_version.VDO": header(3) + frame(black),
    # Ends inside the palette.
    "short_header.VDO": header()[:100],
    # Row 7 of the second frame fills 254 + 254 pixels of a 320-pixel row.
    "codes_past_row.VDO": header() + frame(black)
    + frame(BLACK_ROW * 7 + struct.pack("<H", 4) + bytes([1, 254, 1, 254]) + BLACK_ROW * 192),
    # A row's count runs past the frame's data.
    "count_past_data.VDO": header() + frame(black[:-6] + struct.pack("<H", 400) + bytes(4)),
    # 200 rows starting at row 150 would run 150 rows past the screen.
    "start_past_screen.VDO": header() + frame(black, start=150 * 320),
}

for name, content in files.items():
    (HERE / name).write_bytes(content)
