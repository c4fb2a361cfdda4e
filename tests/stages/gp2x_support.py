"""Helpers of the GP2X stage (test_gp2x.py): the static scan of an ARM
program, the system calls of the GP2X's kernel, a reference picture made
with dietlibc's generator, and how the GP2X's core runs under qemu-arm.

The stand-in devices are conftest.py's device_dir (stagelib.DeviceDir),
the qemu-arm runs stagelib.start_qemu_arm's (conftest.py's qemu_arm), the
PNG reader images.read_png.
"""
import re
import struct

from stagelib import GP2X_FB_SIZE, run

# qemu-arm as a GP2X: an ARMv4T core (ti925t) reporting Linux 2.4.25, its
# system calls logged (keywords of stagelib.start_qemu_arm).
GP2X_QEMU = dict(cpu="ti925t", kernel="2.4.25", strace=True)


# --- Linux 2.4.25's system calls on ARM ---------------------------------------------
#
# The numbers of include/asm-arm/unistd.h in Linux 2.4.25 (old ABI: the call
# is swi 0x900000 + number). 0-190 are the numbering ARM shares with i386
# (less the i386-only calls, which ARM leaves unassigned), 191-221 the
# 2.4-era additions (ugetrlimit, mmap2, the 64-bit file calls, the 32-bit
# id calls, getdents64, pivot_root, mincore, madvise, fcntl64), then gettid,
# readahead, the extended-attribute calls and tkill (224-238); 222 and 223
# are reserved. Nothing newer: no exit_group (248), futex (240),
# set_tid_address (256), clock_gettime (263), openat (322), nor ARM's
# private set_tls (0xf0005).
LINUX_2_4_25_ARM = {
    0: "restart_syscall", 1: "exit", 2: "fork", 3: "read", 4: "write", 5: "open", 6: "close",
    8: "creat", 9: "link", 10: "unlink", 11: "execve", 12: "chdir", 13: "time", 14: "mknod",
    15: "chmod", 16: "lchown", 19: "lseek", 20: "getpid", 21: "mount", 22: "umount", 23: "setuid",
    24: "getuid", 25: "stime", 26: "ptrace", 27: "alarm", 29: "pause", 30: "utime", 33: "access",
    34: "nice", 36: "sync", 37: "kill", 38: "rename", 39: "mkdir", 40: "rmdir", 41: "dup",
    42: "pipe", 43: "times", 45: "brk", 46: "setgid", 47: "getgid", 49: "geteuid", 50: "getegid",
    51: "acct", 52: "umount2", 54: "ioctl", 55: "fcntl", 57: "setpgid", 60: "umask", 61: "chroot",
    62: "ustat", 63: "dup2", 64: "getppid", 65: "getpgrp", 66: "setsid", 67: "sigaction",
    70: "setreuid", 71: "setregid", 72: "sigsuspend", 73: "sigpending", 74: "sethostname",
    75: "setrlimit", 76: "getrlimit", 77: "getrusage", 78: "gettimeofday", 79: "settimeofday",
    80: "getgroups", 81: "setgroups", 82: "select", 83: "symlink", 85: "readlink", 86: "uselib",
    87: "swapon", 88: "reboot", 89: "readdir", 90: "mmap", 91: "munmap", 92: "truncate",
    93: "ftruncate", 94: "fchmod", 95: "fchown", 96: "getpriority", 97: "setpriority",
    99: "statfs", 100: "fstatfs", 102: "socketcall", 103: "syslog", 104: "setitimer",
    105: "getitimer", 106: "stat", 107: "lstat", 108: "fstat", 111: "vhangup", 113: "syscall",
    114: "wait4", 115: "swapoff", 116: "sysinfo", 117: "ipc", 118: "fsync", 119: "sigreturn",
    120: "clone", 121: "setdomainname", 122: "uname", 124: "adjtimex", 125: "mprotect",
    126: "sigprocmask", 127: "create_module", 128: "init_module", 129: "delete_module",
    130: "get_kernel_syms", 131: "quotactl", 132: "getpgid", 133: "fchdir", 134: "bdflush",
    135: "sysfs", 136: "personality", 138: "setfsuid", 139: "setfsgid", 140: "_llseek",
    141: "getdents", 142: "_newselect", 143: "flock", 144: "msync", 145: "readv", 146: "writev",
    147: "getsid", 148: "fdatasync", 149: "_sysctl", 150: "mlock", 151: "munlock",
    152: "mlockall", 153: "munlockall", 154: "sched_setparam", 155: "sched_getparam",
    156: "sched_setscheduler", 157: "sched_getscheduler", 158: "sched_yield",
    159: "sched_get_priority_max", 160: "sched_get_priority_min", 161: "sched_rr_get_interval",
    162: "nanosleep", 163: "mremap", 164: "setresuid", 165: "getresuid", 167: "query_module",
    168: "poll", 169: "nfsservctl", 170: "setresgid", 171: "getresgid", 172: "prctl",
    173: "rt_sigreturn", 174: "rt_sigaction", 175: "rt_sigprocmask", 176: "rt_sigpending",
    177: "rt_sigtimedwait", 178: "rt_sigqueueinfo", 179: "rt_sigsuspend", 180: "pread",
    181: "pwrite", 182: "chown", 183: "getcwd", 184: "capget", 185: "capset", 186: "sigaltstack",
    187: "sendfile", 190: "vfork", 191: "ugetrlimit", 192: "mmap2", 193: "truncate64",
    194: "ftruncate64", 195: "stat64", 196: "lstat64", 197: "fstat64", 198: "lchown32",
    199: "getuid32", 200: "getgid32", 201: "geteuid32", 202: "getegid32", 203: "setreuid32",
    204: "setregid32", 205: "getgroups32", 206: "setgroups32", 207: "fchown32",
    208: "setresuid32", 209: "getresuid32", 210: "setresgid32", 211: "getresgid32",
    212: "chown32", 213: "setuid32", 214: "setgid32", 215: "setfsuid32", 216: "setfsgid32",
    217: "getdents64", 218: "pivot_root", 219: "mincore", 220: "madvise", 221: "fcntl64",
    224: "gettid", 225: "readahead", 226: "setxattr", 227: "lsetxattr", 228: "fsetxattr",
    229: "getxattr", 230: "lgetxattr", 231: "fgetxattr", 232: "listxattr", 233: "llistxattr",
    234: "flistxattr", 235: "removexattr", 236: "lremovexattr", 237: "fremovexattr", 238: "tkill",
}
OABI_BASE = 0x900000


# --- the static scan ---------------------------------------------------------------------
#
# Instructions the GP2X's ARM920T (ARMv4T) does not have, by the
# architecture that brought them. Mnemonics as objdump prints them (unified
# syntax), without condition or flag suffixes.
NEWER_THAN_V4T = {
    "blx (ARMv5)": {"blx"},
    "clz (ARMv5)": {"clz"},
    "ldrd/strd (ARMv5TE)": {"ldrd", "strd"},
    "pld (ARMv5TE)": {"pld", "pldw", "pli"},
    "v5 DSP multiplies and saturating arithmetic (ARMv5TE)": {
        "smulbb", "smulbt", "smultb", "smultt", "smulwb", "smulwt",
        "smlabb", "smlabt", "smlatb", "smlatt", "smlawb", "smlawt",
        "smlalbb", "smlalbt", "smlaltb", "smlaltt", "qadd", "qsub", "qdadd", "qdsub"},
    "other v5 (bkpt, mcrr/mrrc, cp2 forms)": {"bkpt", "mcrr", "mrrc", "mcrr2", "mrrc2", "cdp2", "ldc2",
                                              "stc2", "mcr2", "mrc2", "ldc2l", "stc2l"},
    "v6 and later": {
        "rev", "rev16", "revsh", "rbit", "sxtb", "sxth", "uxtb", "uxth", "sxtab", "sxtah", "uxtab",
        "uxtah", "sxtb16", "uxtb16", "sxtab16", "uxtab16", "ldrex", "ldrexb", "ldrexh", "ldrexd",
        "strex", "strexb", "strexh", "strexd", "clrex", "cps", "cpsie", "cpsid", "wfi", "wfe", "sev",
        "yield", "dmb", "dsb", "isb", "movw", "movt", "ubfx", "sbfx", "bfi", "bfc", "umaal", "smmul",
        "smmla", "smmls", "smmulr", "smmlar", "smmlsr", "usad8", "usada8", "ssat", "usat", "ssat16",
        "usat16", "pkhbt", "pkhtb", "sel", "setend", "srs", "rfe", "mls", "sdiv", "udiv", "it",
        "smuad", "smusd", "smlad", "smlsd", "smlald", "smlsld", "smuadx", "smusdx", "sadd8",
        "sadd16", "ssub8", "ssub16", "uadd8", "uadd16", "usub8", "usub16", "qadd8", "qadd16",
        "qsub8", "qsub16", "uqadd8", "uqadd16", "uqsub8", "uqsub16", "shadd8", "shadd16",
        "uhadd8", "uhadd16", "sasx", "ssax", "uasx", "usax", "qasx", "qsax", "ldrht", "strht",
        "ldrsbt", "ldrsht"},
}
# Any coprocessor instruction (VFP is coprocessors 10 and 11; the GP2X has
# no VFP, and user code has no business with the others), VFP and NEON in
# their unified (v...) and older (f...) spellings.
COPROCESSOR = {"mcr", "mrc", "ldc", "stc", "cdp", "ldcl", "stcl", "vmrs", "vmsr", "fmrx", "fmxr",
               "fmstat", "fldmiax", "fstmiax", "fldmfdx", "fstmfdx", "fldmdbx", "fstmdbx"}
CONDITIONS = ("eq", "ne", "cs", "hs", "cc", "lo", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt",
              "gt", "le", "al")


def named(mnemonic, names):
    """MNEMONIC as one of NAMES, with or without a condition suffix (and a
    .w/.n width), or None."""
    m = mnemonic.split(".")[0].lower()
    if m in names:
        return m
    for c in CONDITIONS:
        if m.endswith(c) and m[:-len(c)] in names:
            return m[:-len(c)]
    return None


BRANCHES = {"b", "bl", "bx", "blx"}


def coprocessor_operands(ops):
    """Whether the operands OPS name a coprocessor (p<n>, c<n>) or a
    floating-point register (s<n>, d<n>, q<n>, FPA's f0-f7); objdump's
    comment (after @) and symbol names (<...>) aside."""
    ops = re.sub(r"<[^>]*>", "", (ops or "").split("@")[0])
    return any(re.match(r"^(p\d+|c\d+|[sdq]\d+|f[0-7])$", t) for t in re.split(r"[\s,{}\[\]!^]+", ops))


def category(mnemonic, raw, ops=""):
    """Which kind of newer instruction MNEMONIC (as objdump prints it, with
    the instruction word RAW and operands OPS) is, or None for an ARMv4T
    one. Any mnemonic beginning with v or f, or any operand naming a
    coprocessor or floating-point register, is a coprocessor instruction:
    ARMv4T's own have no such names."""
    for what, names in NEWER_THAN_V4T.items():
        if named(mnemonic, names):
            return what
    m = mnemonic.split(".")[0].lower()
    if named(mnemonic, COPROCESSOR) or m[:1] in ("v", "f") or \
            (not named(mnemonic, BRANCHES) and coprocessor_operands(ops)):
        return "VFP/coprocessor"
    if named(mnemonic, {"nop"}) and raw and raw.replace(" ", "") != "e1a00000":
        return "v6 and later"  # the ARMv6K hint form, not mov r0, r0
    return None


LINE = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{8}|[0-9a-f]{4}(?: [0-9a-f]{4})?))\s+(\S+)\s*(.*)$")


def disassemble(objdump, path):
    """(address, raw, mnemonic, operands) of every instruction objdump -d
    decodes in PATH's code sections; it takes code from data by the mapping
    symbols ($a, $t, $d), so literal pools come out as .word and are left
    out here."""
    out = run([objdump, "-d", path]).stdout
    insns = []
    for line in out.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        addr, raw, mnem, ops = m.groups()
        if mnem.startswith("."):
            continue
        insns.append((int(addr, 16), raw, mnem, ops.split(";")[0].strip()))
    return insns


def newer_instructions(insns):
    """{category: [(address, text)]} of the instructions newer than ARMv4T."""
    found = {}
    for addr, raw, mnem, ops in insns:
        what = category(mnem, raw, ops)
        if what:
            found.setdefault(what, []).append((addr, "%s %s" % (mnem, ops)))
    return found


def system_calls(insns):
    """[(address, immediate)] of every swi/svc."""
    calls = []
    for addr, raw, mnem, ops in insns:
        if named(mnem, {"svc", "swi"}):
            calls.append((addr, int(ops.split("@")[0].strip().lstrip("#"), 0)))
    return calls


# --- dietlibc's generator and the picture ----------------------------------------------

class DietRand:
    """dietlibc's rand(): Park and Miller's minimal standard generator with
    the multiplier 48271 (Knuth, TAOCP 3.6), by Schrage's method; the seed
    starts at 1, and srand(0) seeds 23."""

    M, A, Q, R = 2147483647, 48271, 44488, 3399

    def __init__(self, seed=1):
        self.seed = seed

    def srand(self, seed):
        self.seed = seed if seed else 23

    def rand(self):
        x = self.seed
        x = self.A * (x % self.Q) - self.R * (x // self.Q)
        if x < 0:
            x += self.M
        self.seed = x
        return x


W, H = 320, 240
FB_SIZE = GP2X_FB_SIZE


def carpet_squares(cx, cy, side, count):
    """The squares of a picture, in the order they are drawn: (x, y, side)
    of the seed, then the eight children of each of the first COUNT list
    entries (left, right, above, below, below right, above left, below
    left, above right at distance side/2 + child/2 + child + 1)."""
    dirs = ((-1, 0), (1, 0), (0, -1), (0, 1), (1, 1), (-1, -1), (-1, 1), (1, -1))
    squares = [(cx, cy, side)]
    i = 0
    while i < count and i < len(squares):
        px, py, ps = squares[i]
        child = int(ps / 3)
        d = int(ps / 2) + int(child / 2) + child + 1
        for dx, dy in dirs:
            squares.append((px + dx * d, py + dy * d, child))
        i += 1
    return squares


def _fill(buf, x, y, side, pixel):
    """Square (centre x, y) filled into the 320x240 16-bit picture BUF, as
    the renderer's clipping has it; sides and places stay far from the
    16-bit wrap here."""
    if side <= 0:
        return
    half = int(side / 2)
    if x + half < 0 or y + half < 0 or x - half > W or y - half > H:
        return
    assert -30000 < x - half < 30000 and -30000 < y - half < 30000 and side < 30000, "outside what the model covers"
    x0, x1 = max(x - half, 0), min(x - half + side, W)
    y0, y1 = max(y - half, 0), min(y - half + side, H)
    if x0 >= x1 or y0 >= y1:
        return
    row = pixel * (x1 - x0)
    for yy in range(y0, y1):
        buf[2 * (yy * W + x0):2 * (yy * W + x1)] = row


def reference_picture(cx, cy, side, count, gen):
    """The picture the renderer draws, as the 153,600 bytes of the GP2X's
    RGB565 framebuffer: black, then every square in its random colour (red,
    green, blue: rand() % 255 each, from GEN), mapped to RGB565."""
    buf = bytearray(FB_SIZE)
    for x, y, s in carpet_squares(cx, cy, side, count):
        r, g, b = gen.rand() % 255, gen.rand() % 255, gen.rand() % 255
        pixel = struct.pack("<H", ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
        _fill(buf, x, y, s, pixel)
    return bytes(buf)


def coverage(cx, cy, side, count):
    """Which pixels of that picture some square covers (colours aside), as a
    bytearray of W * H flags."""
    buf = bytearray(FB_SIZE)
    for x, y, s in carpet_squares(cx, cy, side, count):
        _fill(buf, x, y, s, b"\xff\xff")
    return bytes(buf[0::2])


def lit(fb):
    """The W * H flags of the framebuffer bytes FB's non-black pixels."""
    return bytes(1 if (fb[i] | fb[i + 1]) else 0 for i in range(0, len(fb), 2))


def compare_coverage(fb, cx, cy, side, count):
    """(lit where no square is, covered but black, covered) between the
    framebuffer FB and the picture of those values; a square's random colour
    may map to black, so only the first must be 0."""
    want = coverage(cx, cy, side, count)
    got = lit(fb)
    extra = sum(1 for a, b in zip(got, want) if a and not b)
    missing = sum(1 for a, b in zip(got, want) if b and not a)
    return extra, missing, sum(1 for b in want if b)


def syscall_name(line):
    m = re.match(r"^\d+ ([a-z_0-9]+)\(", line)
    return m.group(1) if m else None


def strip_pid(line):
    return re.sub(r"^\d+ ", "", line)
