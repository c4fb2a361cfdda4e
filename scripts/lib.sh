# Shared by the scripts in this folder; source it, don't run it.

# Installs the named Debian packages that are not installed yet (as root,
# or through sudo). apt-get update runs once per shell, only when needed.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "== installing: ${missing[*]}"
  if [ -z "${CARPET_APT_UPDATED:-}" ]; then
    $sudo apt-get update -q >/dev/null
    export CARPET_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# ensure_deb_src PACKAGE: makes apt-get source work for PACKAGE. apt-get
# source needs deb-src entries; when the sources offer no source package
# PACKAGE, this adds a sibling of the distribution's own deb822 sources (or
# one-line sources.list entries) with the same URIs, suites and components,
# then refreshes. Messages go to stderr; returns 1 when it cannot.
CARPET_DEB_SRC_LIST=/etc/apt/sources.list.d/carpet-deb-src.sources
ensure_deb_src() {
  local pkg=$1 codename tmp f sudo=""
  if apt-cache showsrc "$pkg" 2>/dev/null | grep -q '^Version:'; then return 0; fi
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  [ -n "$codename" ] || { echo "cannot tell the distribution's codename from /etc/os-release" >&2; return 1; }
  echo "adding deb-src entries for $codename in $CARPET_DEB_SRC_LIST" >&2
  tmp="$(mktemp)"
  # deb822 stanzas whose Types include deb and whose suites are this
  # release's (so third-party repositories are left out).
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] && [ "$f" != "$CARPET_DEB_SRC_LIST" ] || continue
    awk -v rel="$codename" '
      function flush() {
        if (n && deb && ours) { for (i = 1; i <= n; i++) print lines[i]; print "" }
        n = 0; deb = 0; ours = 0
      }
      /^[ \t]*$/ { flush(); next }
      /^Types:/ { if ($0 ~ /[ \t]deb([ \t]|$)/) deb = 1; lines[++n] = "Types: deb-src"; next }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) ours = 1 }
      { lines[++n] = $0 }
      END { flush() }' "$f" >>"$tmp"
  done
  # One-line entries: "deb [options] URI SUITE COMPONENTS...".
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk -v rel="$codename" '
      $1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts " " $i; i++ }; opts = opts " " $i; i++ }
        uri = $i; suite = $(i + 1)
        if (suite != rel && index(suite, rel "-") != 1) next
        comps = ""; for (j = i + 2; j <= NF; j++) comps = comps " " $j
        sub(/^ \[/, "", opts); sub(/\]$/, "", opts)
        print "Types: deb-src"; print "URIs: " uri; print "Suites: " suite
        print "Components:" comps
        if (opts ~ /signed-by=/) { s = opts; sub(/.*signed-by=/, "", s); sub(/ .*/, "", s); print "Signed-By: " s }
        print ""
      }' "$f" >>"$tmp"
  done
  if [ ! -s "$tmp" ]; then
    rm -f "$tmp"
    echo "found no $codename entries in the apt sources to derive deb-src from" >&2
    return 1
  fi
  $sudo install -m 644 "$tmp" "$CARPET_DEB_SRC_LIST"
  rm -f "$tmp"
  $sudo apt-get update -q >/dev/null
  apt-cache showsrc "$pkg" 2>/dev/null | grep -q '^Version:' \
    || { echo "the package sources offer no source package $pkg" >&2; return 1; }
}

# What the native build, its tests and benchmarks need.
NATIVE_PACKAGES=(cmake make g++ pkg-config libsdl1.2-dev libstb-dev libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick util-linux valgrind
  openbox x11-apps python3)

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

# The release (scripts/release.sh): the version, set in CMakeLists.txt; the
# downloads in dist/; and the unpacked source tarball they were built from,
# whose build/<preset> folders also hold the test tools built with them.
CARPET_VERSION="$(sed -n 's/^project(carpet VERSION \([0-9][0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
DIST="$ROOT/dist"
RELEASE_TREE="$ROOT/build/release/carpet-$CARPET_VERSION"

# Sets NATIVE to the native build folder (CARPET_NATIVE_BUILD, default
# build/native) and builds there the named test tools (targets under
# tests/) that it does not have yet, configuring it first when needed.
need_native_tools() {
  NATIVE="${CARPET_NATIVE_BUILD:-build/native}"
  local t missing=()
  for t in "$@"; do [ -x "$NATIVE/tests/$t" ] || missing+=("$t"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "== building the native ${missing[*]} in $NATIVE"
  need_packages "${NATIVE_PACKAGES[@]}"
  if [ "$NATIVE" = build/native ]; then
    (cd "$ROOT" && cmake --preset native >/dev/null)
  else
    cmake -S "$ROOT" -B "$NATIVE" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARPET_BENCH=OFF >/dev/null
  fi
  cmake --build "$NATIVE" --target "${missing[@]}" -j "$JOBS"
}

# cmake_cache_value BUILD KEY: the value of KEY in BUILD's CMakeCache.txt.
cmake_cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# runtime_licences_match DIR BUILD [crlf]: DIR/licenses holds, for each
# name=path of BUILD's CARPET_RUNTIME_LICENSES, the text of path as it is
# (with Windows line ends throughout when crlf is given). Prints how many;
# fails on a missing or different one, or when there are none.
runtime_licences_match() {
  local dir=$1 build=$2 crlf=${3:-} pair n=0
  while IFS= read -r pair; do
    [ -n "$pair" ] || continue
    if [ "$crlf" = crlf ]; then
      cmp -s <(sed 's/\r$//; s/$/\r/' "${pair#*=}") "$dir/licenses/${pair%%=*}"
    else
      cmp -s "${pair#*=}" "$dir/licenses/${pair%%=*}"
    fi || { echo "licenses/${pair%%=*} is not the text of ${pair#*=}"; return 1; }
    n=$((n + 1))
  done < <(cmake_cache_value "$build" CARPET_RUNTIME_LICENSES | tr ';' '\n')
  echo "runtime licences: $n"
  [ "$n" -gt 0 ]
}

# Makes the release unless dist/ already holds one of this version (a stage
# run on its own after scripts/test.sh reuses it).
need_release() {
  [ -f "$DIST/SHA256SUMS" ] && [ -f "$DIST/carpet-$CARPET_VERSION.tar.gz" ] && [ -d "$RELEASE_TREE" ] \
    || "$ROOT/scripts/release.sh"
}

# Starts Xvfb on a free display, exports DISPLAY and sets XVFB_PID; the
# server logs to $1, and each attempt waits up to $2 seconds (default 60).
# Returns 1 when no display could be had.
# The number is picked here rather than with Xvfb's own search from :0, which
# can land on a display whose lock file is gone while its abstract socket is
# still held (by a server that is ending, or one with a /tmp of its own):
# clients would then reach that server instead. A number taken meanwhile by
# a test running alongside makes Xvfb fail, and the next number is tried.
# -noreset: by default the server resets whenever its last client leaves and
# drops connections that arrive meanwhile, and SDL_Init connects twice in a
# row.
start_xvfb() {
  local log="$1" wait="${2:-60}" try n got fifo
  fifo="$(mktemp -u)"
  for try in $(seq 1 20); do
    n=$((100 + RANDOM % 900))
    [ ! -e "/tmp/.X$n-lock" ] || continue
    ! grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null || continue
    mkfifo "$fifo"
    Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >"$log" 2>&1 &
    XVFB_PID=$!
    got=""
    read -r -t "$wait" got <"$fifo" || true
    rm -f "$fifo"
    if [ "$got" = "$n" ] && ! grep -q "already running" "$log"; then
      export DISPLAY=":$n"
      return 0
    fi
    stop_xvfb
  done
  return 1
}

# Stops the server start_xvfb started, if any.
stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
  fi
}

# True once process $1 has ended: gone, or a zombie not yet reaped (kill -0
# still reaches a zombie, so it can't tell).
ended() {
  local state=""
  [ -r "/proc/$1/stat" ] || return 0
  read -r _ _ state _ <"/proc/$1/stat" 2>/dev/null || return 0
  [ "$state" = Z ]
}

# Waits up to $2 seconds for the background job $1 to end, then reaps it and
# sets EXIT_STATUS to its status. Returns 1, leaving it running, when it is
# still there at the deadline.
wait_ended() {
  local end=$((SECONDS + $2))
  until ended "$1"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
  EXIT_STATUS=0
  wait "$1" || EXIT_STATUS=$?
}

# valgrind's memcheck as the end-to-end memory tests run it: any error, and
# any block definitely lost, ends the run with status 99.
MEMCHECK=(valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,possible
  --errors-for-leak-kinds=definite --error-exitcode=99 --track-origins=yes)

# Prints the summary lines of memcheck's report $1 (errors, heap, leaks).
memcheck_summary() {
  sed -n 's/^==[0-9]*== //p' "$1" |
    grep -E "ERROR SUMMARY|in use at exit|total heap usage|no leaks are possible|(definitely|indirectly|possibly) lost|still reachable|suppressed:"
}

# debian_mirror: the Debian archive the host's apt reads its own release
# from (deb822 sources first, then one-line ones); it serves the other
# suites too. Prints nothing when there is none.
debian_mirror() {
  local suite f
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v suite="$suite" '
        function stanza() { if (deb && has && uri != "") print uri; deb = has = 0; uri = "" }
        /^[[:space:]]*$/ { stanza(); next }
        /^Types:/ { deb = ($0 ~ /[[:space:]]deb([[:space:]]|$)/) }
        /^URIs:/ { uri = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
        END { stanza() }' "$f"
    done
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v suite="$suite" '$1 == "deb" { for (i = 2; i < NF; i++) if ($i ~ /^[a-z]+:\/\// && $(i + 1) == suite) print $i }' ||
      true   # (some of those files need not exist)
  } | awk "NR == 1"   # reads it all: a reader that stops early would fail the pipe
}

# clean_root SUITE DIR: a clean Debian SUITE for amd64 (debootstrap
# --variant=minbase from debian_mirror) unpacked into DIR, which must not
# exist. Made once and kept as a tarball in CARPET_DEBOOTSTRAP_CACHE
# (default ~/.cache/carpet-debootstrap), without package lists or
# downloads; CARPET_DEBOOTSTRAP_REBUILD=1 makes it again. Sets ROOT_HOW to
# "made" or "cached". Root only.
clean_root() {
  local suite=$1 dir=$2 cache tarball mirror
  cache="${CARPET_DEBOOTSTRAP_CACHE:-$HOME/.cache/carpet-debootstrap}"
  tarball="$cache/$suite-minbase-amd64.tar.gz"
  mkdir -p "$cache"
  ROOT_HOW=cached
  [ -f "$tarball" ] && [ -z "${CARPET_DEBOOTSTRAP_REBUILD:-}" ] || ROOT_HOW=made
  (
    flock 9
    if [ ! -f "$tarball" ] || [ -n "${CARPET_DEBOOTSTRAP_REBUILD:-}" ]; then
      mirror="$(debian_mirror)"
      [ -n "$mirror" ] || { echo "clean_root: no Debian mirror in /etc/apt/sources.list*" >&2; exit 1; }
      echo "== debootstrap --variant=minbase $suite from $mirror into $tarball"
      rm -rf "$cache/new-$suite"
      debootstrap --variant=minbase --arch=amd64 "$suite" "$cache/new-$suite/root" "$mirror" \
        >"$cache/debootstrap-$suite.log" 2>&1 ||
        { tail -n 30 "$cache/debootstrap-$suite.log" >&2; rm -rf "$cache/new-$suite"; exit 1; }
      rm -rf "$cache/new-$suite/root/var/lib/apt/lists/"* "$cache/new-$suite/root/var/cache/apt/archives/"*.deb
      tar -C "$cache/new-$suite/root" --numeric-owner -czf "$cache/new-$suite/root.tar.gz" .
      mv "$cache/new-$suite/root.tar.gz" "$tarball"
      rm -rf "$cache/new-$suite"
    fi
  ) 9>"$cache/lock" || return 1
  mkdir "$dir"
  tar -C "$dir" --numeric-owner -xzf "$tarball"
}

# wine_stage NAME KEEP: the frame of a stage that checks Windows programs
# under wine. lap PART records in took[PART] the seconds since the last lap
# (or the stage's start); check TEXT COMMAND... runs the command and counts
# it in passed or failed, saying PASS: or FAIL: TEXT (pass and fail count a
# line of their own). SCRATCH is a folder of the stage's; at exit wine's
# server and any Xvfb stop and it is removed, unless the variable named KEEP
# is set.
wine_stage() {
  stage_start=$SECONDS
  lap_start=$SECONDS
  declare -gA took=()
  passed=0
  failed=0
  lap() { took[$1]=$(( SECONDS - lap_start )); lap_start=$SECONDS; }
  pass() { passed=$((passed + 1)); echo "PASS: $*"; }
  fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
  check() {
    local name="$1"; shift
    if "$@"; then pass "$name"; else fail "$name"; fi
  }
  SCRATCH="$(mktemp -d "/tmp/carpet-$1.XXXXXX")"
  WINE_STAGE_KEEP=$2
  XVFB_PID=""
  trap wine_stage_cleanup EXIT
}
wine_stage_cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -k >/dev/null 2>&1 || true
  fi
  stop_xvfb
  if [ -z "${!WINE_STAGE_KEEP:-}" ]; then rm -rf "$SCRATCH"; else echo "kept $SCRATCH"; fi
}

# root_namespace DIR WAIT: a holder process in a private mount namespace for
# the unpacked root DIR, with /proc and /dev mounted there and the host's
# resolv.conf copied in. Every command in the root enters the namespace,
# so the mounts never show outside and vanish with the holder. Sets NS_PID
# (the holder: the caller kills it when done); in_ns COMMAND... runs a
# command in the namespace, in_root COMMAND... as root in DIR with a plain
# environment. Fails when no namespace came within WAIT seconds (unshare -m
# needs root) or a mount failed.
root_namespace() {
  local end=$((SECONDS + $2))
  NS_ROOT=$1
  unshare -m --propagation private -- sleep infinity &
  NS_PID=$!
  while [ "$(readlink /proc/$NS_PID/ns/mnt 2>/dev/null)" = "$(readlink /proc/self/ns/mnt)" ]; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
  in_ns mount -t proc proc "$NS_ROOT/proc" && in_ns mount --rbind /dev "$NS_ROOT/dev" &&
    cp -L /etc/resolv.conf "$NS_ROOT/etc/resolv.conf"
}
in_ns() { nsenter -t "$NS_PID" -m -- "$@"; }
in_root() {
  in_ns chroot "$NS_ROOT" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# root_display LOG WAIT: an ordinary user "player" in the root of
# root_namespace (PLAYER_UID, PLAYER_GID), and an Xvfb of the host
# (start_xvfb, logging to LOG) whose socket is bound into the root, so a
# program started there shows its window on the host's display. Fails when
# any of it could not be had.
root_display() {
  in_root useradd -m -s /bin/bash player &&
    PLAYER_UID="$(in_root id -u player)" && PLAYER_GID="$(in_root id -g player)" &&
    start_xvfb "$1" "$2" &&
    mkdir -p "$NS_ROOT/tmp/.X11-unix" &&
    in_ns mount --bind /tmp/.X11-unix "$NS_ROOT/tmp/.X11-unix"
}
