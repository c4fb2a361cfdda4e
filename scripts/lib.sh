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

# What the native build, its tests and benchmarks need.
NATIVE_PACKAGES=(cmake make g++ pkg-config libsdl1.2-dev libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick util-linux)

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"
