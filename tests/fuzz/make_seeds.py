#!/usr/bin/env python3
"""Writes the fuzz programs' seed corpora (corpus/NAME/) from the table below.

Each seed is a small input that takes its program down one main path; the
layouts are the ones described at the top of fuzz_render.cpp,
fuzz_desktop.cpp and fuzz_handheld.cpp. Run it again after changing an input
layout, and commit what it writes.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


# --- renderer ---------------------------------------------------------------
# side modes: 0 power of three, 1 power of three + int8 delta, 2 int16, 3 any
# centre modes: 0 (raw % 577) - 256, 1 int16 * 2, 2 near INT_MAX / INT_MIN, 3 any
MAX_COUNT = 4681


def count_field(count):   # below 64 as it is, else with the top bit set
    return count if count < 64 else count + 7 * (MAX_COUNT + 1)


def render(fmt, w, h, side_mode, side, x_mode, x, y_mode, y, count, leftover=200, seed=1):
    modes = side_mode | x_mode << 2 | y_mode << 4
    return (u8(fmt) + u8(w) + u8(h) + u8(modes) + u32(side) + u32(x) + u32(y)
            + u16(count_field(count)) + u8(leftover) + u32(seed))


def near(c):   # centre mode 0 value for coordinate c (-256 ... 320)
    return c + 256


RENDER = {
    "side243-count500-64x64-32bpp": render(2, 64, 64, 0, 5, 0, near(32), 0, near(32), 500),
    "side243-count4681-64x48-16bpp": render(0, 64, 48, 0, 5, 0, near(20), 0, near(40), 4681),
    "side729-count9-alpha": render(3, 40, 30, 0, 6, 0, near(-300), 0, near(15), 9),
    "side246-count73-555": render(1, 64, 64, 1, 5 | 3 << 8, 0, near(30), 0, near(30), 73),
    "side1-count20": render(2, 9, 9, 0, 0, 0, near(4), 0, near(4), 20),
    "side2-count20": render(0, 9, 9, 2, 2, 0, near(4), 0, near(4), 20),
    "side-negative": render(2, 32, 32, 2, -243, 0, near(16), 0, near(16), 100),
    "side-intmax-count50": render(2, 64, 64, 3, 0x7FFFFFFF, 0, near(32), 0, near(32), 50),
    "side-intmin": render(0, 16, 16, 3, 0x80000000, 0, near(8), 0, near(8), 50),
    "centre-near-intmax": render(2, 64, 64, 0, 6, 2, 1 | 200 << 1, 2, 1 | 200 << 1, 9),
    "centre-near-intmin-side-intmax": render(0, 64, 64, 3, 0x7FFFFFFF, 2, 100 << 1, 0, near(32), 50),
    "centre-16-bit-wrap": render(2, 64, 64, 2, 30000, 1, 17000, 1, 17000, 30),
    "surface-0x0": render(2, 0, 0, 0, 5, 0, near(0), 0, near(0), 500),
    "surface-1x64": render(0, 1, 64, 0, 3, 0, near(0), 0, near(30), 100),
}

# --- view modules: shared event fields --------------------------------------
FRAME = 6


# --- desktop ----------------------------------------------------------------
UP, DOWN, LEFT, RIGHT, W, S, Q, A, E = range(9)   # indices into the key table


def key_fields(mod=0):
    return u8(0) + u8(1) + u8(0) + u16(mod) + u16(0)


def press(key, mod=0):
    return u8(2) + u8(key) + key_fields(mod)


def release(key, mod=0):
    return u8(3) + u8(key) + key_fields(mod)


def press_sym(sym, mod=0):
    return u8(0) + u16(sym) + key_fields(mod)


def release_sym(sym, mod=0):
    return u8(1) + u16(sym) + key_fields(mod)


def desk(w, h, count, ops, seed=7):
    return u8(w) + u8(h) + u8(count) + u32(seed) + ops


def frames(n):
    return u8(FRAME) * n


QUIT = u8(4)

# A key event's fields after its type: which, state, padding, then the
# keysym (scancode, padding, symbol, modifiers, unicode): Right arrow.
RAW_RIGHT = b"\0\x01\0" + b"\0\0\0\0" + u32(275) + u32(0) + u16(0)


def raw(type_, payload=b""):
    return u8(5) + u8(type_) + payload.ljust(23, b"\0")


DESKTOP = {
    "idle": desk(64, 48, 3, frames(2)),
    "hold-right-then-release": desk(64, 48, 3, press(RIGHT) + frames(3) + release(RIGHT) + frames(2)),
    "hold-all-six": desk(33, 17, 2, b"".join(press(k) for k in range(6)) + frames(2)
                         + b"".join(release(k) for k in range(6)) + frames(1)),
    "step-up-twice-hold-left-and-w": desk(64, 48, 1, press(Q) + press(Q) + press(LEFT) + press(W)
                                          + frames(3)),
    "step-to-negative": desk(64, 48, 1, press(A) + press(A) + press(A) + press(UP) + press(S)
                             + frames(3)),
    "reset-while-held": desk(64, 48, 4, press(DOWN) + frames(2) + press(E) + frames(2)),
    "press-release-in-one-drain": desk(64, 48, 4, press(W) + release(W) + frames(1)),
    "modifiers": desk(64, 48, 2, press(RIGHT, 0x0003) + frames(1) + release(RIGHT, 0x4000)
                      + press(Q, 0x00C0) + frames(1)),
    "quit-with-events-behind": desk(64, 48, 2, QUIT + press(RIGHT) + press(Q) + frames(1)),
    "unbound-keys-and-releases": desk(20, 20, 2, press_sym(120) + press_sym(32) + release_sym(113)
                                      + release_sym(101) + release_sym(511) + frames(1)),
    "other-event-types": desk(16, 16, 2, raw(4) + raw(5) + raw(10, b"\0\x0d") + raw(13) + raw(24)
                              + raw(2, RAW_RIGHT) + frames(2) + raw(3, RAW_RIGHT) + frames(1)),
    "surface-0x0": desk(0, 0, 5, press(LEFT) + press(E) + frames(2)),
}


# --- handheld ---------------------------------------------------------------
def bpress(button):
    return u8(2) + u8(button) + u8(0) + u8(0)


def brelease(button):
    return u8(3) + u8(button) + u8(0) + u8(0)


def bpress_any(button, joystick=0, state=1):
    return u8(0) + u8(button) + u8(joystick) + u8(state)


def brelease_any(button, joystick=0, state=0):
    return u8(1) + u8(button) + u8(joystick) + u8(state)


def hframe(jump=0):
    return u8(FRAME) + u8(jump)


def hh(w, h, ops, seed=11, ticks=1000, stride=1, wall=1700000000):
    return u8(w) + u8(h) + u32(seed) + u32(ticks) + u8(stride - 1) + u32(wall) + ops


HANDHELD = {
    "idle-refills": hh(32, 24, hframe(0) + hframe(150) + hframe(191) + hframe(100)),
    "hold-stick-right": hh(32, 24, bpress(6) + hframe(5) + hframe(5) + brelease(6) + hframe(5)),
    "diagonal-released-over-straight": hh(32, 24, bpress(0) + hframe() + bpress(1) + hframe()
                                          + brelease(1) + hframe() + bpress(5) + hframe()
                                          + brelease(4) + hframe()),
    "a-and-x-with-step-buttons": hh(40, 30, bpress(11) + bpress(11) + bpress(12) + hframe()
                                    + bpress(10) + bpress(10) + bpress(10) + bpress(14) + hframe()
                                    + hframe()),
    "volume-up-down": hh(32, 24, bpress(16) + hframe() + bpress(16) + hframe() + bpress(17)
                         + bpress(17) + bpress(17) + bpress(17) + hframe() + bpress(17) + hframe()),
    "reset-while-held": hh(32, 24, bpress(2) + bpress(16) + hframe() + bpress(15) + hframe()),
    "quit-button-with-events-behind": hh(32, 24, bpress(13) + bpress(6) + bpress(16) + hframe(200)),
    "quit-event": hh(32, 24, QUIT + hframe()),
    "unbound-and-other-joysticks": hh(32, 24, bpress_any(8) + bpress_any(9) + bpress_any(18)
                                      + bpress_any(255) + brelease_any(13) + brelease_any(16)
                                      + bpress_any(0, joystick=3, state=0) + hframe()
                                      + brelease_any(0, joystick=200, state=1) + hframe()),
    "other-event-types": hh(16, 16, raw(2, RAW_RIGHT) + raw(7, b"\0\x0d") + raw(1) + raw(13)
                            + raw(17) + raw(10, b"\0\x10") + hframe() + raw(11, b"\0\x10")
                            + raw(10, b"\0\x06") + hframe() + raw(11, b"\0\x06") + hframe()),
    "clock-wrap": hh(32, 24, hframe(0) + bpress(4) + hframe(255) + hframe(255) + hframe(200)
                     + hframe(10), ticks=0xFFFFFF00, stride=16),
    "slow-clock-empty-pool": hh(8, 8, hframe(0) + hframe(191) + hframe(191), stride=1),
    "surface-0x0": hh(0, 0, bpress(7) + hframe() + bpress(15) + hframe()),
}


def write(name, seeds):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if not old.startswith("."):
            os.remove(os.path.join(folder, old))
    for seed_name, data in seeds.items():
        with open(os.path.join(folder, seed_name), "wb") as f:
            f.write(data)


write("fuzz_render", RENDER)
write("fuzz_desktop", DESKTOP)
write("fuzz_handheld", HANDHELD)
