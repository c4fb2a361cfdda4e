#!/usr/bin/env bash
# ARM stage: checks the ARM Linux download of the release in dist/ as a
# user gets it (scripts/release.sh makes it, once, when dist/ has no
# release yet). The GP2X zip has a stage of its own,
# tests/stages/test_gp2x.py.
#
# carpet-<version>-linux-arm.tar.gz, unpacked: one folder with the program,
# README.txt, LICENSE.txt and licenses/ (SDL's LGPL 2.1 and the note naming
# Debian's libsdl1.2 source, the C and C++ runtime licences); the program
# is a static ARM EABI5 soft-float executable, stripped, and exactly the
# release build's carpet_handheld stripped (whose symbols are checked and
# given to gdb). The unpacked program then runs under qemu-arm on SDL's
# dummy drivers:
#   - its first picture, read from its own video surface at its first
#     SDL_Flip (qemu's gdb stub + gdb-multiarch), equals the native
#     reference renderer's picture;
#   - SIGTERM ends it through the exit hook: it changes to /usr/gp2x and
#     execs /usr/gp2x/gp2xmenu with that path as its only argument (qemu's
#     system call log), and, where a private mount namespace is allowed, a
#     stand-in menu put at that path takes the process over;
#   - SIGTERM or SIGINT at random moments, from start-up to the idle loop
#     (30 runs, STRESS_ARM_RUNS): every run ends within 5 s the same way.
#
# Prints the downloads' sizes and how long the stage took.
#
# Environment: CARPET_NATIVE_BUILD (default build/native) is where the
# native render_reference is, built here when missing; CARPET_ARM_WAIT
# (default 120) bounds each wait.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

need_packages cmake make file python3 util-linux unzip \
  g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user gdb-multiarch

WAIT=${CARPET_ARM_WAIT:-120}
WORK="$(mktemp -d "${TMPDIR:-/tmp}/carpet-arm.XXXXXX")"
QEMU_PID=""
cleanup() {
  if [ -n "$QEMU_PID" ] && kill -0 "$QEMU_PID" 2>/dev/null; then kill -KILL "$QEMU_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "test-arm: FAIL: $*" >&2; exit 1; }
now_ms() { date +%s%3N; }
secs() { awk -v ms="$1" 'BEGIN { printf "%.1f s", ms / 1000 }'; }
stage_t0=$(now_ms)

# --- the downloads -------------------------------------------------------------
need_release
V=$CARPET_VERSION
ARM_TGZ="$DIST/carpet-$V-linux-arm.tar.gz"
[ -f "$ARM_TGZ" ] || fail "no $ARM_TGZ (scripts/release.sh arm)"

# list_tree DIR: every path under DIR, relative, sorted, folders ending in /.
list_tree() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
}
# check_texts DIR WHAT PRESET: DIR (a download's folder) holds the project's
# LICENSE.txt, SDL's LGPL 2.1 and SDL's note, which tells how to relink with
# PRESET; no placeholder is left in the note or README.txt.
check_texts() {
  local dir=$1 what=$2 preset=$3 note="$1/licenses/SDL-1.2-SOURCE.txt"
  cmp -s "$dir/LICENSE.txt" "$RELEASE_TREE/LICENSE" || fail "$what: LICENSE.txt is not the project's LICENSE"
  grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$dir/licenses/SDL-1.2.txt" \
    && grep -q "Version 2.1" "$dir/licenses/SDL-1.2.txt" || fail "$what: licenses/SDL-1.2.txt is not the LGPL 2.1"
  grep -q "Sierpinski Carpet $V" "$note" || fail "$what: the SDL note does not name version $V"
  grep -q "cmake --preset $preset -DCARPET_SDL_PREFIX=PREFIX" "$note" \
    || fail "$what: the SDL note does not say how to relink with preset $preset"
  ! grep -q "@[A-Za-z_]*@" "$dir/README.txt" "$note" || fail "$what: a placeholder was left in README.txt or the SDL note"
}

echo "== $(basename "$ARM_TGZ")"
mkdir "$WORK/arm"
tar -xzf "$ARM_TGZ" -C "$WORK/arm"
TOP="carpet-$V-linux-arm"
list_tree "$WORK/arm" >"$WORK/arm.list"
printf "$TOP/%s\n" "" LICENSE.txt README.txt carpet_handheld licenses/ licenses/GPL-3.txt licenses/LGPL-2.1.txt \
  licenses/SDL-1.2-SOURCE.txt licenses/SDL-1.2.txt licenses/gcc-runtime.txt licenses/glibc.txt >"$WORK/arm.want"
diff -u "$WORK/arm.want" "$WORK/arm.list" >&2 || fail "the tarball's files are not the expected ones"
DL="$WORK/arm/$TOP"
check_texts "$DL" "the tarball" arm-linux
grep -q "^Debian's source package libsdl1\.2, version 1\.2\.[0-9]" "$DL/licenses/SDL-1.2-SOURCE.txt" \
  || fail "the SDL note does not name Debian's libsdl1.2 source and its version"
cmp -s "$DL/licenses/GPL-3.txt" /usr/share/common-licenses/GPL-3 || fail "licenses/GPL-3.txt is not the GPL 3"
cmp -s "$DL/licenses/LGPL-2.1.txt" /usr/share/common-licenses/LGPL-2.1 || fail "licenses/LGPL-2.1.txt is not the LGPL 2.1"
grep -q "GNU C Library" "$DL/licenses/glibc.txt" || fail "licenses/glibc.txt is not glibc's copyright"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$DL/licenses/gcc-runtime.txt" || fail "licenses/gcc-runtime.txt lacks the runtime exception"
[ "$(head -n 1 "$DL/README.txt")" = "Sierpinski Carpet $V for ARM Linux" ] || fail "README.txt's title"
grep -q "ARMv5TE" "$DL/README.txt" && grep -q "Linux 3.2" "$DL/README.txt" || fail "README.txt does not say what the program needs"

# --- a static, stripped ARM executable ------------------------------------------
BIN="$DL/carpet_handheld"
UNSTRIPPED="$RELEASE_TREE/build/arm-linux/src/carpet_handheld"
[ -x "$BIN" ] || fail "carpet_handheld is not executable as unpacked"
[ -f "$UNSTRIPPED" ] || fail "no $UNSTRIPPED (the release build's program)"
echo "== $TOP/carpet_handheld"
desc="$(file -b "$BIN")"
echo "$desc"
case "$desc" in
  "ELF 32-bit LSB executable, ARM, EABI5"*"statically linked"*) ;;
  *) fail "not a statically linked 32-bit ARM EABI5 executable: $desc" ;;
esac
# (Saved to files first: grep -q closing a pipe early would fail it.)
for part in h l d S; do arm-linux-gnueabi-readelf -"$part" "$BIN" >"$WORK/elf.$part"; done
grep -q "Machine:[[:space:]]*ARM$" "$WORK/elf.h" || fail "ELF machine is not ARM"
grep -q "Flags:.*soft-float ABI" "$WORK/elf.h" || fail "not the soft-float ABI"
! grep -q INTERP "$WORK/elf.l" || fail "has a program interpreter (dynamic loader)"
grep -q "no dynamic section" "$WORK/elf.d" || fail "has a dynamic section"
! grep -q "[[:space:]]\.symtab[[:space:]]" "$WORK/elf.S" || fail "not stripped: it has a symbol table"
arm-linux-gnueabi-strip -o "$WORK/restripped" "$UNSTRIPPED"
cmp -s "$WORK/restripped" "$BIN" || fail "not the release build's $UNSTRIPPED, stripped"
# The symbols, on the program as built (gdb takes them from there too).
arm-linux-gnueabi-nm -C "$UNSTRIPPED" >"$WORK/symbols"
for sym in main DrawSierpinskiCarpet ReturnToMenu SDL_Flip; do
  grep -q "[[:space:]]$sym\((.*)\)\?$" "$WORK/symbols" || fail "no symbol $sym in $UNSTRIPPED"
done
echo "static ARM EABI5 soft-float, stripped: the release build's program stripped"

# --- the native reference picture --------------------------------------------
need_native_tools render_reference
REF_TOOL="$NATIVE/tests/render_reference"
SDL_VIDEODRIVER=dummy "$REF_TOOL" 320 240 16 243 500 "$WORK/reference.bmp"

# Every run: SDL's dummy drivers, and the oldest core Debian's armel port
# supports (ARM926, ARMv5TE), so nothing newer slips into the product.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
QEMU=(qemu-arm -cpu arm926)

# --- the first picture, read from the program's own surface ------------------
echo "== first picture under qemu-arm"
listening() {  # whether a TCP socket listens on port $1 (no connection made)
  awk -v p="$(printf '%04X' "$1")" 'NR > 1 { split($2, a, ":"); if (a[2] == p && $4 == "0A") f = 1 } END { exit !f }' \
    /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
PORT=""
for _ in $(seq 1 50); do
  p=$(( 20000 + RANDOM % 20000 ))
  listening "$p" || { PORT=$p; break; }
done
[ -n "$PORT" ] || fail "no free TCP port for qemu's gdb stub"
"${QEMU[@]}" -g "$PORT" "$BIN" >"$WORK/gdb-run.out" 2>"$WORK/gdb-run.err" &
QEMU_PID=$!
end=$((SECONDS + WAIT))
until listening "$PORT"; do
  ! ended "$QEMU_PID" || { cat "$WORK/gdb-run.err" >&2; fail "qemu-arm -g ended at once"; }
  [ $SECONDS -lt $end ] || fail "qemu's gdb stub did not listen within ${WAIT}s"
  sleep 0.05
done
# At SDL_Flip's first instruction r0 is the surface being shown; SDL was
# built with debug information, so gdb knows SDL_Surface. gdb reads the
# symbols from the release build's program, which qemu runs stripped: the
# same code at the same addresses.
cat >"$WORK/dump.gdb" <<EOF
set pagination off
set confirm off
target remote 127.0.0.1:$PORT
break *SDL_Flip
continue
set \$s = (SDL_Surface *) \$r0
set \$f = \$s->format
printf "surface %d %d %d %d\n", \$s->w, \$s->h, \$s->pitch, \$f->BitsPerPixel
printf "format %u %u %u %u %u %u %u %u %u\n", \$f->Rmask, \$f->Gmask, \$f->Bmask, \$f->Rshift, \$f->Gshift, \$f->Bshift, \$f->Rloss, \$f->Gloss, \$f->Bloss
printf "same %d\n", \$s == screen
info symbol \$lr
dump binary memory $WORK/surface.raw \$s->pixels (char *) \$s->pixels + \$s->pitch * \$s->h
kill
EOF
timeout "$WAIT" gdb-multiarch -q -batch -nx -x "$WORK/dump.gdb" "$UNSTRIPPED" >"$WORK/gdb.out" 2>&1 \
  || { cat "$WORK/gdb.out" >&2; fail "gdb session"; }
wait "$QEMU_PID" 2>/dev/null || true
QEMU_PID=""
grep -q "^same 1$" "$WORK/gdb.out" || { cat "$WORK/gdb.out" >&2; fail "the surface flipped first is not screen"; }
grep -q "^DrawSierpinskiCarpet(point, int, int) + [0-9]* in section .text$" "$WORK/gdb.out" \
  || { cat "$WORK/gdb.out" >&2; fail "the first SDL_Flip is not called from DrawSierpinskiCarpet"; }
[ -s "$WORK/surface.raw" ] || { cat "$WORK/gdb.out" >&2; fail "no surface dump"; }

# Compares the dumped surface with the reference BMP (SDL saves 16-bit
# surfaces as 24-bit BMPs, widening each component by its format's loss):
# each component's stored bits must equal the BMP byte's top bits.
python3 - "$WORK/gdb.out" "$WORK/surface.raw" "$WORK/reference.bmp" <<'PY' || fail "first picture differs from the native reference"
import struct, sys
info = {l.split()[0]: [int(v) for v in l.split()[1:]] for l in open(sys.argv[1])
        if l.startswith(("surface ", "format "))}
w, h, pitch, bpp = info["surface"]
rmask, gmask, bmask, rshift, gshift, bshift, rloss, gloss, bloss = info["format"]
if (w, h, bpp) != (320, 240, 16):
    sys.exit(f"surface is {w}x{h}x{bpp}, expected 320x240x16")
raw = open(sys.argv[2], "rb").read()
if len(raw) != pitch * h:
    sys.exit(f"dump holds {len(raw)} bytes, expected {pitch * h}")
bmp = open(sys.argv[3], "rb").read()
if bmp[:2] != b"BM":
    sys.exit("reference is not a BMP")
off, = struct.unpack_from("<I", bmp, 10)
bw, bh, _, bbits = struct.unpack_from("<iiHH", bmp, 18)
if (bw, abs(bh), bbits) != (w, h, 24):
    sys.exit(f"reference BMP is {bw}x{bh}x{bbits}, expected {w}x{h}x24")
row = (bw * 3 + 3) & ~3
bad = 0
colours = set()
for y in range(h):
    by = h - 1 - y if bh > 0 else y
    for x in range(w):
        p, = struct.unpack_from("<H", raw, y * pitch + 2 * x)
        b, g, r = bmp[off + by * row + 3 * x: off + by * row + 3 * x + 3]
        colours.add((r, g, b))
        if ((p & rmask) >> rshift, (p & gmask) >> gshift, (p & bmask) >> bshift) != \
           (r >> rloss, g >> gloss, b >> bloss):
            if bad < 5:
                print(f"pixel ({x},{y}): ARM {p:#06x}, reference rgb({r},{g},{b})", file=sys.stderr)
            bad += 1
# The reference must be a carpet: black background and many square colours.
if (0, 0, 0) not in colours or len(colours) < 100:
    sys.exit(f"reference has {len(colours)} colours; not a carpet picture")
if bad:
    sys.exit(f"{bad} of {w * h} pixels differ")
print(f"first picture: {w}x{h}, {len(colours)} colours, identical to the native reference")
PY

# --- SIGTERM: the exit hook and the menu --------------------------------------
# start_logged LOG [PREFIX...]: starts the program PROG under qemu-arm (via
# PREFIX, which must exec its arguments) with SIGTERM and SIGINT at their
# default dispositions (a background job of a script has SIGINT ignored),
# its system calls logged to LOG; sets QEMU_PID.
start_logged() {
  local log=$1
  shift
  rm -f "$log"
  env --default-signal=INT,TERM "$@" "${QEMU[@]}" -strace -D "$log" "$PROG" \
    >"$WORK/prog.out" 2>"$WORK/prog.err" &
  QEMU_PID=$!
}
# wait_in_log LOG PATTERN: waits until a line of LOG matches PATTERN (grep).
wait_in_log() {
  local end=$((SECONDS + WAIT))
  until grep -q "$2" "$1" 2>/dev/null; do
    ! ended "$QEMU_PID" || { cat "$WORK/prog.err" >&2; fail "the program ended before its log showed $2"; }
    [ $SECONDS -lt $end ] || fail "no $2 in the log within ${WAIT}s"
    sleep 0.01
  done
}
# end_by SIGNAL SECONDS: sends SIGNAL, waits up to SECONDS for the end and
# leaves the exit status in STATUS.
end_by() {
  kill -"$1" "$QEMU_PID"
  wait_ended "$QEMU_PID" "$2" || fail "still running ${2}s after SIG$1"
  STATUS=$EXIT_STATUS
  QEMU_PID=""
}
# run_to_sigterm LOG [PREFIX...]: runs the program as start_logged does;
# once it has flipped its first picture and slept (SDL_Delay after the
# flip) it is sent SIGTERM. Leaves the exit status in STATUS.
run_to_sigterm() {
  start_logged "$@"
  wait_in_log "$1" "^[0-9]* clock_nanosleep(\|^[0-9]* nanosleep("
  end_by TERM "$WAIT"
}
expect_silent() { [ ! -s "$WORK/prog.err" ] || fail "unexpected standard error: $(cat "$WORK/prog.err")"; }

PROG="$BIN"
echo "== SIGTERM, no menu program"
[ ! -e /usr/gp2x/gp2xmenu ] || fail "this machine has its own /usr/gp2x/gp2xmenu"
run_to_sigterm "$WORK/quit.log" env
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after SIGTERM, expected 0 (the menu exec fails here)"
expect_silent
# The hook's last system calls: chdir, the exec with the path as argv[0]
# and nothing else, and (the exec failing) the normal exit.
tail -n 3 "$WORK/quit.log" | awk '{ sub(/^[0-9]* /, ""); print }' >"$WORK/quit.tail"
cat >"$WORK/quit.want" <<'EOF'
chdir("/usr/gp2x") = -1 errno=2 (No such file or directory)
execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL}) = -1 errno=2 (No such file or directory)
exit_group(0)
EOF
diff -u "$WORK/quit.want" "$WORK/quit.tail" >&2 || fail "the program did not end through the menu hook"
[ "$(grep -c 'execve(' "$WORK/quit.log")" -eq 1 ] || fail "more than one exec"
cat "$WORK/quit.tail"

echo "== SIGTERM, a stand-in menu program"
# A private mount namespace: /usr overlaid, with /usr/gp2x a tmpfs holding
# the stand-in (a host shell script: qemu-arm passes the exec to the host),
# and /dev/input hidden so no joystick is found.
cat >"$WORK/gp2xmenu" <<EOF
#!/bin/sh
echo "pid \$\$ args \$# cwd \$(pwd)" >"$WORK/menu.record"
exit 42
EOF
chmod 755 "$WORK/gp2xmenu"
cat >"$WORK/in-namespace.sh" <<'EOF'
set -e
ns=$1 standin=$2
shift 2
mount -t tmpfs carpet-arm "$ns"
mkdir -p "$ns/upper" "$ns/work"
mount -t overlay carpet-arm -o "lowerdir=/usr,upperdir=$ns/upper,workdir=$ns/work" /usr
mkdir -p /usr/gp2x
mount -t tmpfs carpet-arm /usr/gp2x
cp "$standin" /usr/gp2x/gp2xmenu
if [ -d /dev/input ]; then mount -t tmpfs carpet-arm /dev/input; fi
exec "$@"
EOF
mkdir -p "$WORK/ns"
NS=no
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private -- bash "$WORK/in-namespace.sh" "$WORK/ns" "$WORK/gp2xmenu" true 2>/dev/null; then
  NS=yes
fi
IN_NAMESPACE=(unshare -m --propagation private -- bash "$WORK/in-namespace.sh" "$WORK/ns" "$WORK/gp2xmenu")
if [ "$NS" = yes ]; then
  run_to_sigterm "$WORK/menu.log" "${IN_NAMESPACE[@]}"
  [ -e "$WORK/menu.record" ] || fail "the menu was not started"
  [ "$STATUS" -eq 42 ] || fail "exit status $STATUS, expected the stand-in menu's 42"
  expect_silent
  # The menu replaced the program: same process, from /usr/gp2x, no arguments.
  pid=$(sed -n 's/^\([0-9]*\) execve(.*/\1/p' "$WORK/menu.log" | tail -n 1)
  [ "$(cat "$WORK/menu.record")" = "pid $pid args 0 cwd /usr/gp2x" ] \
    || fail "the menu was started as [$(cat "$WORK/menu.record")], expected [pid $pid args 0 cwd /usr/gp2x]"
  # The log ends in the exec, whose result never comes: the image was replaced.
  tail -n 2 "$WORK/menu.log" | awk '{ sub(/^[0-9]* /, ""); print }' >"$WORK/menu.tail"
  printf '%s\n' 'chdir("/usr/gp2x") = 0' 'execve("/usr/gp2x/gp2xmenu",{"/usr/gp2x/gp2xmenu",NULL})' >"$WORK/menu.want"
  diff -u "$WORK/menu.want" "$WORK/menu.tail" >&2 || fail "the program did not exec the menu as its last act"
  echo "stand-in menu took over process $pid in /usr/gp2x"
else
  echo "SKIPPED: no private mount namespace with overlayfs here (needs root); the system call log above stands"
fi

# --- signals at random moments ----------------------------------------------
# STRESS_ARM_RUNS (default 30) runs, each sent SIGTERM or SIGINT (at random)
# at a moment drawn evenly from 0 to 1 s after the program has installed its
# handler for SIGINT (the second of the two): through start-up and into the
# idle loop. Each must end within 5 s through the exit hook: where there is
# a namespace, every second run has the stand-in menu take over (its status,
# its record, the exec the last system call), the others and all runs
# without a namespace end with status 0 after the failed exec.
RUNS=${STRESS_ARM_RUNS:-30}
echo "== $RUNS signals at random moments"
t0=$(now_ms)
menu_runs=0
for i in $(seq 1 "$RUNS"); do
  if [ $((RANDOM % 2)) -eq 0 ]; then sig=TERM; else sig=INT; fi
  delay=$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", r / 32767 }')
  rm -f "$WORK/menu.record"
  if [ "$NS" = yes ] && [ $((i % 2)) -eq 0 ]; then
    place=menu
    start_logged "$WORK/stress.log" "${IN_NAMESPACE[@]}"
  else
    place=none
    start_logged "$WORK/stress.log" env
  fi
  wait_in_log "$WORK/stress.log" "^[0-9]* rt_sigaction(SIGINT,0x[0-9a-f]*,NULL) = 0"
  sleep "$delay"
  end_by "$sig" 5
  what="run $i (SIG$sig ${delay}s after the handler, $place)"
  expect_silent
  if [ "$place" = menu ]; then
    menu_runs=$((menu_runs + 1))
    [ "$STATUS" -eq 42 ] && [ -e "$WORK/menu.record" ] || fail "$what: status $STATUS, menu record [$(cat "$WORK/menu.record" 2>/dev/null)]"
    pid=$(sed -n 's/^\([0-9]*\) execve(.*/\1/p' "$WORK/stress.log" | tail -n 1)
    [ "$(cat "$WORK/menu.record")" = "pid $pid args 0 cwd /usr/gp2x" ] \
      || fail "$what: the menu was started as [$(cat "$WORK/menu.record")]"
    tail -n 2 "$WORK/stress.log" | awk '{ sub(/^[0-9]* /, ""); print }' >"$WORK/stress.tail"
    diff -u "$WORK/menu.want" "$WORK/stress.tail" >&2 || fail "$what: the exec of the menu was not its last act"
  else
    [ "$STATUS" -eq 0 ] || fail "$what: exit status $STATUS, expected 0"
    tail -n 3 "$WORK/stress.log" | awk '{ sub(/^[0-9]* /, ""); print }' >"$WORK/stress.tail"
    diff -u "$WORK/quit.want" "$WORK/stress.tail" >&2 || fail "$what: it did not end through the menu hook"
  fi
done
stress_ms=$(( $(now_ms) - t0 ))
echo "$RUNS runs ended within 5 s through the exit hook ($menu_runs with the stand-in menu taking over) in $(secs $stress_ms)"

# --- what it costs --------------------------------------------------------------
echo "== ARM download"
printf '%10d  %s\n' "$(stat -c %s "$ARM_TGZ")" "$(basename "$ARM_TGZ")"
printf '%10d  %s\n' "$(stat -c %s "$BIN")" "$TOP/carpet_handheld (unpacked)"
echo "stage: $(secs $(( $(now_ms) - stage_t0 )))"
echo "== arm tests passed"
