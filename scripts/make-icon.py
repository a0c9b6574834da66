#!/usr/bin/python3
"""Draws the programs' icon, a blue disc with a white arrow up, at every size
that Windows asks an icon for, and writes them as one icon file:
    make-icon.py ui/app.ico
The picture is drawn on a 32-unit grid and sampled 8 by 8 times a pixel at
each size, so that every size shows the same picture with smooth edges; the
sizes up to 64 are 32-bit bitmaps, 256 a PNG image, as Windows expects.
"""
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
RING = (20, 60, 90)
# The disc's fill runs from the top colour to the bottom one.
TOP = (100, 180, 210)
BOTTOM = (39, 109, 149)
ARROW = (250, 250, 245)


def colour_at(x, y):
    """The picture at a point of the 32-unit grid: a colour, or None outside."""
    dx, dy = x - 16.0, y - 16.0
    distance = (dx * dx + dy * dy) ** 0.5
    if distance > 16.0:
        return None
    if distance > 13.0:
        return RING
    # The arrow's head, from its point at (16, 5) to its base at y = 16, and
    # its shaft below.
    if 5.0 <= y <= 16.0 and abs(dx) <= (y - 5.0) * 10.0 / 11.0:
        return ARROW
    if 16.0 <= y <= 26.0 and 13.0 <= x <= 19.0:
        return ARROW
    t = y / 32.0
    return tuple(top + (bottom - top) * t for top, bottom in zip(TOP, BOTTOM))


def draw(size, samples=8):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            inside = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * 32.0 / size
                    y = (py + (sy + 0.5) / samples) * 32.0 / size
                    colour = colour_at(x, y)
                    if colour:
                        inside += 1
                        for i in range(3):
                            total[i] += colour[i]
            if inside:
                row.append(tuple(round(c / inside) for c in total) +
                           (round(255 * inside / (samples * samples)),))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bitmap(rows):
    """A 32-bit icon image: its header, its colours bottom row first, and the
    mask that 32-bit images still carry."""
    size = len(rows)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return header + colours + bytes(mask)


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))

    raw = b''.join(b'\0' + bytes(v for pixel in row for v in pixel) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' +
            chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make-icon.py ICON_FILE')
    images = [png(draw(size)) if size == 256 else bitmap(draw(size)) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = struct.pack('<HHH', 0, 1, len(images))
    for size, image in zip(SIZES, images):
        # A width or height of 256 is written as 0.
        directory += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32,
                                 len(image), offset)
        offset += len(image)
    with open(sys.argv[1], 'wb') as out:
        out.write(directory + b''.join(images))


if __name__ == '__main__':
    main()
