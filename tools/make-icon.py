#!/usr/bin/env python3
"""Writes the desktop program's icon: a Sierpinski carpet, in one .ico file;
or the same artwork as one square PNG image, for the web page's manifest;
or the GP2X menu's icon for the handheld program.

    make-icon.py OUT.ico
    make-icon.py --png SIDE OUT.png
    make-icon.py --gp2x OUT.png

The file holds eleven images, the set Windows picks from for its views:
48, 32, 24 and 16 pixels at 4 bits per pixel, 48, 32 and 16 pixels at
8 bits, and 128, 48, 32 and 16 pixels at 32 bits. Every image is an
uncompressed DIB with its AND mask (all opaque).

The picture is the one the program draws, in fixed colours: a black field,
the centre square of side one third, then around it the eight squares of a
ninth, and so on down to single pixels. Each generation has its own colour.
The 4-bit images keep to the standard 16-colour palette and the 8-bit ones
to a palette of shades of the generation colours; both are sampled at pixel
centres. The 32-bit images are averaged over 8 x 8 samples per pixel, and
so is a PNG image (8-bit RGB, opaque).

The GP2X menu shows the top-left 20 x 15 pixels of a program's PNG beside
its name, so that icon is exactly 20 x 15: the handheld's 320 x 240 screen
at one sixteenth, as the program first draws it, a carpet (15 pixels, the
height) centred on the black screen.

Only the standard library is used, so the build needs nothing beyond Python.
"""
import struct
import sys
import zlib

# The 16 colours every Windows display has (the 4-bit palette).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK = (0, 0, 0)
# Generation colours, largest square first; the last repeats below it.
COLOURS_4BIT = [(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (255, 0, 255)]
COLOURS_RICH = [(230, 57, 70), (247, 160, 72), (240, 214, 96), (64, 190, 160), (120, 160, 255)]

IMAGES = [  # (side, bits per pixel), in the order the directory lists them
    (48, 4), (32, 4), (24, 4), (16, 4),
    (48, 8), (32, 8), (16, 8),
    (128, 32), (48, 32), (32, 32), (16, 32),
]


def generation(u, v):
    """The generation of the carpet square covering point (u, v) of the unit
    square, or None where the black field shows. Generation 0 is the centre
    square (the middle cell of a 3 x 3 split); generation g is the middle
    cell of a 3**(g+1) split whose cells at coarser splits were not middles."""
    g = 0
    scale = 3
    while scale <= 3 ** 12:
        if int(u * scale) % 3 == 1 and int(v * scale) % 3 == 1:
            return g
        g += 1
        scale *= 3
    return None


def generations(side):
    """How many generations have squares of at least one pixel at this side."""
    g, cell = 0, side / 3.0
    while cell >= 1.0:
        g += 1
        cell /= 3.0
    return g


def colour_at(u, v, side, colours):
    g = generation(u, v)
    if g is None or g >= generations(side):
        return BLACK
    return colours[min(g, len(colours) - 1)]


def sample(side, colours):
    """Rows (top first) of (r, g, b), sampled at pixel centres."""
    return [[colour_at((x + 0.5) / side, (y + 0.5) / side, side, colours)
             for x in range(side)] for y in range(side)]


def digit_mask(u):
    """The levels at which coordinate u of the unit square falls in a middle
    third, as bits: bit g for the 3**(g+1) split, the splits generation()
    looks at. A point's generation is the lowest bit set in both of its
    coordinates' masks."""
    mask, scale = 0, 3
    for g in range(12):
        if int(u * scale) % 3 == 1:
            mask |= 1 << g
        scale *= 3
    return mask


def supersample(side, colours, n=8):
    """Rows (top first) of (r, g, b), each pixel the rounded mean of n x n
    samples. The samples of one pixel row (or column) share their y (or x)
    masks, so each pixel adds up the few distinct pairs of masks, weighted
    by how many samples have them: the mean of colour_at over the samples,
    far quicker than calling it n * n times."""
    gens = generations(side)
    axis = []  # per pixel index: [(mask, samples with it)]
    for i in range(side):
        counts = {}
        for k in range(n):
            m = digit_mask((i + (k + 0.5) / n) / side)
            counts[m] = counts.get(m, 0) + 1
        axis.append(tuple(sorted(counts.items())))

    def colour(mask):
        if mask == 0:
            return BLACK
        g = (mask & -mask).bit_length() - 1
        return BLACK if g >= gens else colours[min(g, len(colours) - 1)]

    def mean(xs, ys):
        acc = [0, 0, 0]
        for mv, cv in ys:
            for mu, cu in xs:
                c, w = colour(mu & mv), cu * cv
                for i in range(3):
                    acc[i] += c[i] * w
        return tuple((a + n * n // 2) // (n * n) for a in acc)

    # Many pixels share their pairs of sample masks: work each pair out once.
    memo = {}
    rows = []
    for y in range(side):
        row = []
        for x in range(side):
            key = (axis[x], axis[y])
            if key not in memo:
                memo[key] = mean(*key)
            row.append(memo[key])
        rows.append(row)
    return rows


def shades_palette():
    """256 colours: black and 51 even steps from black to each rich colour."""
    pal = [BLACK]
    for c in COLOURS_RICH:
        for k in range(1, 52):
            pal.append(tuple((ch * k + 25) // 51 for ch in c))
    return pal[:256]


def nearest(pal, c, cache):
    if c not in cache:
        cache[c] = min(range(len(pal)),
                       key=lambda i: sum((pal[i][j] - c[j]) ** 2 for j in range(3)))
    return cache[c]


def row_bytes(bits, side):
    return ((bits * side + 31) // 32) * 4


def dib(side, bits):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, AND mask."""
    if bits == 4:
        pal = VGA16
        pixels = sample(side, COLOURS_4BIT)
    elif bits == 8:
        pal = shades_palette()
        pal = pal + [BLACK] * (256 - len(pal))
        pixels = supersample(side, COLOURS_RICH)
    else:
        pal = []
        pixels = supersample(side, COLOURS_RICH)

    xor = bytearray()
    cache = {}
    for row in reversed(pixels):  # DIB rows run bottom up
        line = bytearray()
        if bits == 32:
            for r, g, b in row:
                line += bytes((b, g, r, 255))
        elif bits == 8:
            line += bytes(nearest(pal, c, cache) for c in row)
        else:
            idx = [nearest(pal, c, cache) for c in row]
            if len(idx) % 2:
                idx.append(0)
            line += bytes((idx[i] << 4) | idx[i + 1] for i in range(0, len(idx), 2))
        line += b"\0" * (row_bytes(bits, side) - len(line))
        xor += line
    mask = b"\0" * (row_bytes(1, side) * side)

    header = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, len(pal), 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    return header + palette + bytes(xor) + mask


def icon():
    images = [dib(side, bits) for side, bits in IMAGES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (side, bits), data in zip(IMAGES, images):
        colours = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", side % 256, side % 256, colours, 0,
                           1, bits, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def png(rows):
    """A PNG image (8-bit RGB, opaque) of rows (top first) of (r, g, b)."""
    raw = b"".join(b"\0" + bytes(ch for px in row for ch in px) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


GP2X_ICON = (20, 15)


def gp2x_icon():
    """The handheld's screen in miniature: the carpet centred on black."""
    width, height = GP2X_ICON
    carpet = supersample(height, COLOURS_RICH)
    left = (width - height) // 2
    return [[BLACK] * left + row + [BLACK] * (width - height - left) for row in carpet]


def main():
    args = sys.argv[1:]
    if len(args) == 1:
        data = icon()
    elif len(args) == 3 and args[0] == "--png" and args[1].isdigit() and int(args[1]) > 0:
        data = png(supersample(int(args[1]), COLOURS_RICH))
    elif len(args) == 2 and args[0] == "--gp2x":
        data = png(gp2x_icon())
    else:
        sys.stderr.write("usage: make-icon.py OUT.ico | make-icon.py --png SIDE OUT.png"
                         " | make-icon.py --gp2x OUT.png\n")
        return 64
    with open(args[-1], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
