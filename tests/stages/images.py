"""The stages' one home for reading pictures and measuring carpets.

Readers: read_png, read_bmp, read_xwd -> Image. Measures: centre_square
(the carpet's largest square), longest_run (the longest non-black run
along one row or column), differing; for full screen fit, scaled,
scaled_mask_mismatch and sharp (the square drawn without blending).
"""
import struct
import zlib
from pathlib import Path


class ImageError(Exception):
    """A file is not a picture these readers read."""


class Image:
    """An RGB picture: three planes (bytes) of one byte per pixel, row
    after row."""

    def __init__(self, width, height, r, g, b):
        self.w, self.h, self.r, self.g, self.b = width, height, bytes(r), bytes(g), bytes(b)

    @property
    def width(self):
        return self.w

    @property
    def height(self):
        return self.h

    @classmethod
    def from_rgb(cls, width, height, rgb):
        """From packed R, G, B bytes, row after row."""
        rgb = bytes(rgb)
        if len(rgb) != 3 * width * height:
            raise ImageError("%d bytes of RGB for %dx%d" % (len(rgb), width, height))
        return cls(width, height, rgb[0::3], rgb[1::3], rgb[2::3])

    def colour(self, x, y):
        i = y * self.w + x
        return (self.r[i], self.g[i], self.b[i])

    def row(self, y):
        """Row Y as a list of (r, g, b)."""
        s = slice(y * self.w, (y + 1) * self.w)
        return list(zip(self.r[s], self.g[s], self.b[s]))

    def column(self, x):
        return list(zip(self.r[x::self.w], self.g[x::self.w], self.b[x::self.w]))

    def colours(self):
        """The set of the picture's colours."""
        return set(zip(self.r, self.g, self.b))

    def crop(self, x0, y0, w, h):
        if x0 < 0 or y0 < 0 or x0 + w > self.w or y0 + h > self.h:
            raise ImageError("%dx%d+%d+%d is not inside the %dx%d picture" % (w, h, x0, y0, self.w, self.h))
        planes = []
        for p in (self.r, self.g, self.b):
            planes.append(b"".join(p[(y0 + y) * self.w + x0:(y0 + y) * self.w + x0 + w] for y in range(h)))
        return Image(w, h, *planes)

    def same(self, other):
        return (self.w, self.h, self.r, self.g, self.b) == (other.w, other.h, other.r, other.g, other.b)

    def mask(self):
        """One byte per pixel: 1 where the pixel is not black."""
        n = self.w * self.h
        ored = (int.from_bytes(self.r, "big") | int.from_bytes(self.g, "big")
                | int.from_bytes(self.b, "big")).to_bytes(n, "big")
        return ored.translate(bytes([0] + [1] * 255))

    def rgb(self):
        out = bytearray(3 * self.w * self.h)
        out[0::3], out[1::3], out[2::3] = self.r, self.g, self.b
        return bytes(out)

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.w, self.h))
            f.write(self.rgb())

    def __repr__(self):
        return "Image(%dx%d)" % (self.w, self.h)


def _data(source):
    if isinstance(source, (bytes, bytearray)):
        return bytes(source)
    return Path(source).read_bytes()


# --- PNG ---------------------------------------------------------------------------

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunks(source):
    """The chunks of a PNG as {kind: [body, ...]}, each CRC checked."""
    data = _data(source)
    if data[:8] != PNG_SIGNATURE:
        raise ImageError("not a PNG")
    pos, chunks = 8, {}
    while pos + 12 <= len(data):
        n, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + n]
        crc = data[pos + 8 + n:pos + 12 + n]
        if len(body) != n or len(crc) != 4:
            raise ImageError("chunk %r cut short" % kind)
        if zlib.crc32(kind + body) & 0xFFFFFFFF != struct.unpack(">I", crc)[0]:
            raise ImageError("bad CRC in chunk %r" % kind)
        chunks.setdefault(kind, []).append(body)
        pos += 12 + n
        if kind == b"IEND":
            break
    if b"IHDR" not in chunks or b"IDAT" not in chunks:
        raise ImageError("no IHDR or IDAT")
    return chunks


def read_png(source):
    """An 8-bit PNG (grey, RGB, palette, grey+alpha or RGBA; not
    interlaced; any of PNG's row filters) as an Image (alpha dropped)."""
    chunks = png_chunks(source)
    w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"][0])
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(ctype)
    if depth != 8 or channels is None or interlace:
        raise ImageError("unsupported PNG: depth %d, colour type %d, interlace %d" % (depth, ctype, interlace))
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride = w * channels
    if len(raw) < h * (stride + 1):
        raise ImageError("%d bytes of pixels, expected %d" % (len(raw), h * (stride + 1)))
    out = bytearray(h * stride)
    prev = bytearray(stride)
    bpp = channels
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 0:
            pass
        elif f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + (a + prev[i]) // 2) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        else:
            raise ImageError("row %d: unknown filter %d" % (y, f))
        out[y * stride:(y + 1) * stride] = line
        prev = line
    if ctype == 3:
        pal = chunks.get(b"PLTE", [b""])[0]
        if len(pal) < 3 * (max(out) + 1 if out else 0):
            raise ImageError("a palette index beyond PLTE")
        rgb = b"".join(pal[3 * i:3 * i + 3] for i in out)
        return Image.from_rgb(w, h, rgb)
    if ctype in (0, 4):
        grey = bytes(out[0::channels])
        return Image(w, h, grey, grey, grey)
    return Image(w, h, bytes(out[0::channels]), bytes(out[1::channels]), bytes(out[2::channels]))


# --- BMP -----------------------------------------------------------------------------

def read_bmp(source):
    """An uncompressed 24- or 32-bit BMP (as SDL_SaveBMP writes; bottom-up
    or top-down) as an Image."""
    data = _data(source)
    if data[:2] != b"BM":
        raise ImageError("not a BMP")
    off, = struct.unpack_from("<I", data, 10)
    w, bh, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits not in (24, 32) or compression not in (0, 3):
        raise ImageError("BMP of %d bits, compression %d: only 24 or 32 bits uncompressed are read"
                         % (bits, compression))
    h = abs(bh)
    size = bits // 8
    row = (w * size + 3) & ~3
    if len(data) < off + row * h:
        raise ImageError("BMP holds %d bytes of pixels, expected %d" % (len(data) - off, row * h))
    rows = []
    for y in range(h):
        by = h - 1 - y if bh > 0 else y
        rows.append(data[off + by * row:off + by * row + w * size])
    px = b"".join(rows)
    # BI_RGB and SDL's 32-bit BI_BITFIELDS both store B, G, R(, A).
    return Image(w, h, px[2::size], px[1::size], px[0::size])


# --- XWD -----------------------------------------------------------------------------

def read_xwd(source):
    """A window as xwd writes it (ZPixmap, 24 or 32 bits per pixel)."""
    data = _data(source)
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order,
     _unit, _bit_order, _pad, bits_per_pixel, bytes_per_line, _visual_class,
     red_mask, green_mask, blue_mask, _bits_per_rgb, _entries, ncolors) = struct.unpack(">20I", data[:80])
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ImageError("xwd: version %d, format %d, %d bits per pixel: only 7, ZPixmap, 24 or 32 are read"
                         % (version, pixmap_format, bits_per_pixel))
    size = bits_per_pixel // 8
    start = header_size + 12 * ncolors
    raw = data[start:start + bytes_per_line * height]
    if len(raw) != bytes_per_line * height:
        raise ImageError("xwd: %d bytes of pixels, expected %d" % (len(raw), bytes_per_line * height))
    if bytes_per_line != size * width:
        raw = b"".join(raw[y * bytes_per_line:y * bytes_per_line + size * width] for y in range(height))

    def plane(mask):
        shift = {0xff: 0, 0xff00: 8, 0xff0000: 16, 0xff000000: 24}.get(mask)
        if shift is None:
            raise ImageError("xwd: colour mask 0x%x" % mask)
        index = shift // 8 if byte_order == 0 else size - 1 - shift // 8
        return raw[index::size]
    return Image(width, height, plane(red_mask), plane(green_mask), plane(blue_mask))


# --- measures ------------------------------------------------------------------------

class Square:
    """A one-colour box: its inclusive edges and its colour."""

    def __init__(self, left, top, right, bottom, colour):
        self.left, self.top, self.right, self.bottom, self.colour = left, top, right, bottom, colour

    @property
    def width(self):
        return self.right - self.left + 1

    @property
    def height(self):
        return self.bottom - self.top + 1

    @property
    def centre(self):
        return ((self.left + self.right) / 2, (self.top + self.bottom) / 2)

    def __str__(self):
        return "%dx%d at (%d,%d)-(%d,%d), centre (%g,%g), colour #%02x%02x%02x" % (
            self.width, self.height, self.left, self.top, self.right, self.bottom,
            self.centre[0], self.centre[1], *self.colour)

    __repr__ = __str__


def _runs(pixels):
    """(start, length, colour) of each run of one colour in a list of pixels."""
    out = []
    x = 0
    n = len(pixels)
    while x < n:
        end = x + 1
        while end < n and pixels[end] == pixels[x]:
            end += 1
        out.append((x, end - x, pixels[x]))
        x = end
    return out


def longest_run(img, direction, at):
    """The longest run of one non-black colour along row AT (direction "h")
    or column AT ("v"): (start, length); (0, 0) when all is black. The
    first of equally long runs counts. (A carpet's centre square is its only
    run longer than a third of its side.)"""
    pixels = img.row(at) if direction == "h" else img.column(at)
    best = (0, 0)
    for start, length, colour in _runs(pixels):
        if colour != (0, 0, 0) and length > best[1]:
            best = (start, length)
    return best


def centre_square(img, step=4):
    """The largest one-colour square of a carpet picture: the longest run of
    one non-black colour along a row (every STEP-th row suffices: it is far
    taller), then the run of that colour up and down its middle column.
    None when the picture is all black."""
    best = (0, 0, 0, 0)  # length, y, x0, x1
    for y in range(0, img.h, step):
        for x, length, colour in _runs(img.row(y)):
            if colour != (0, 0, 0) and length > best[0]:
                best = (length, y, x, x + length - 1)
    length, y, x0, x1 = best
    if length == 0:
        return None
    colour = img.colour(x0, y)
    mid = (x0 + x1) // 2
    top = y
    while top > 0 and img.colour(mid, top - 1) == colour:
        top -= 1
    bottom = y
    while bottom < img.h - 1 and img.colour(mid, bottom + 1) == colour:
        bottom += 1
    return Square(x0, top, x1, bottom, colour)


def differing(a, b):
    """How many pixels of A and B differ (all of them when the sizes differ)."""
    if (a.w, a.h) != (b.w, b.h):
        return max(a.w * a.h, b.w * b.h)
    return sum(1 for i in range(a.w * a.h) if (a.r[i], a.g[i], a.b[i]) != (b.r[i], b.g[i], b.b[i]))


def first_differences(a, b, limit=5):
    """Up to LIMIT "(x,y): rgb vs rgb" texts for pixels where A and B differ."""
    out = []
    for y in range(min(a.h, b.h)):
        for x in range(min(a.w, b.w)):
            if a.colour(x, y) != b.colour(x, y):
                out.append("(%d,%d): %s vs %s" % (x, y, a.colour(x, y), b.colour(x, y)))
                if len(out) >= limit:
                    return out
    return out


# --- full screen: the picture scaled ------------------------------------------------

def fit(pw, ph, sw, sh):
    """Where a PW x PH picture lands scaled as large as fits in SW x SH with
    its shape kept: scale, width, height, left, top."""
    scale = min(sw / pw, sh / ph)
    w, h = round(pw * scale), round(ph * scale)
    return scale, w, h, (sw - w) // 2, (sh - h) // 2


def scaled(pic, sw, sh):
    """PIC scaled nearest-neighbour onto a black SW x SH screen as large as
    fits, each screen pixel taking the picture pixel under its centre."""
    _, w, h, left, top = fit(pic.w, pic.h, sw, sh)
    xs = [(2 * x + 1) * pic.w // (2 * w) for x in range(w)]
    planes = []
    for p in (pic.r, pic.g, pic.b):
        rows = []
        for y in range(sh):
            if top <= y < top + h:
                sy = (2 * (y - top) + 1) * pic.h // (2 * h)
                src = p[sy * pic.w:(sy + 1) * pic.w]
                rows.append(bytes(left) + bytes(src[i] for i in xs) + bytes(sw - left - w))
            else:
                rows.append(bytes(sw))
        planes.append(b"".join(rows))
    return Image(sw, sh, *planes)


def scaled_mask_mismatch(small, pw, ph, big, sw, sh):
    """How many screen pixels of the mask BIG (SW x SH, see Image.mask)
    disagree, black or not, with the PW x PH mask SMALL scaled by nearest
    neighbour (the better of the two usual samplings: a pixel's corner or
    its centre), counting the bars, which must be black; and how many
    pixels that compared."""
    scale, w, h, left, top = fit(pw, ph, sw, sh)
    best = None
    for half in (0.0, 0.5):
        xs = [min(pw - 1, int((x + half) * pw / w)) for x in range(w)]
        bad = 0
        for y in range(sh):
            row = big[y * sw:(y + 1) * sw]
            if top <= y < top + h:
                sy = min(ph - 1, int((y - top + half) * ph / h))
                src = small[sy * pw:(sy + 1) * pw]
                want = bytes(left) + bytes(src[i] for i in xs) + bytes(sw - left - w)
            else:
                want = bytes(sw)
            if row != want:
                bad += sum(1 for a, b in zip(row, want) if a != b)
        best = bad if best is None else min(best, bad)
    return best, sw * sh


def sharp(img, sq, margin=1):
    """Empty when the square SQ of IMG is drawn sharp: every pixel of its
    box is its own colour and every pixel of the margin round it (MARGIN
    pixels wide, within the picture) is black; a picture scaled with any
    blending has other colours at the square's edges. Otherwise, what was
    found. (The carpet's 1-pixel squares come within one black pixel of the
    centre square's sides, so that margin is all a carpet has.)"""
    problems = []
    w = sq.width
    want = tuple(bytes([c]) * w for c in sq.colour)
    for y in range(sq.top, sq.bottom + 1):
        row = y * img.w + sq.left
        if (img.r[row:row + w], img.g[row:row + w], img.b[row:row + w]) != want:
            bad = sum(1 for x in range(sq.left, sq.right + 1) if img.colour(x, y) != sq.colour)
            problems.append("row %d: %d pixels of the box are not its colour" % (y, bad))
            if len(problems) > 3:
                return problems
    mask = img.mask()
    for y in range(max(0, sq.top - margin), min(img.h, sq.bottom + margin + 1)):
        for x in range(max(0, sq.left - margin), min(img.w, sq.right + margin + 1)):
            inside = sq.left <= x <= sq.right and sq.top <= y <= sq.bottom
            if not inside and mask[y * img.w + x]:
                problems.append("(%d,%d) next to the square is %02x%02x%02x, not black"
                                % ((x, y) + img.colour(x, y)))
                if len(problems) > 3:
                    return problems
    return problems


def mask_mismatch(before, after, dx, dy):
    """(mismatched, compared): over the pixels AFTER and BEFORE moved by
    (DX, DY) both cover, how many differ in being black or not (colours
    change with every picture of a carpet, its shape does not)."""
    if (before.w, before.h) != (after.w, after.h):
        raise ImageError("%r and %r differ in size" % (before, after))
    w, h = after.w, after.h
    ma, mb = before.mask(), after.mask()
    bad = compared = 0
    x0, x1 = max(0, dx), min(w, w + dx)
    for y in range(max(0, dy), min(h, h + dy)):
        ra = ma[(y - dy) * w + x0 - dx:(y - dy) * w + x1 - dx]
        rb = mb[y * w + x0:y * w + x1]
        compared += len(rb)
        if ra != rb:
            bad += sum(1 for p, q in zip(ra, rb) if p != q)
    return bad, compared
