#!/usr/bin/env bash
# Builds the fuzz preset (clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each fuzz program for SECONDS seconds
# (default 60) from a copy of its seed corpus in tests/fuzz/corpus/, which is
# never written to. Prints each program's executions per second and the
# coverage it reached (libFuzzer's cov and ft); fails on any finding, and
# says where the input that failed was saved.
#
#   scripts/test-fuzz.sh [SECONDS] [PROGRAM...]     # programs: fuzz_render fuzz_desktop fuzz_handheld
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$ROOT"

seconds="${1:-60}"
shift || true
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=(fuzz_render fuzz_desktop fuzz_handheld)

# llvm-14 brings llvm-symbolizer, for readable stack traces in a finding.
need_packages cmake make pkg-config libsdl1.2-dev libstb-dev clang-14 libclang-rt-14-dev llvm-14

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:symbolize=1:external_symbolizer_path=/usr/bin/llvm-symbolizer-14"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:external_symbolizer_path=/usr/bin/llvm-symbolizer-14"

failed=()
summary=()
for p in "${programs[@]}"; do
  bin="build/fuzz/tests/$p"
  work="build/fuzz/run/$p"
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp tests/fuzz/corpus/"$p"/* "$work/corpus/"
  echo "== $p for ${seconds}s"
  status=0
  # New inputs go to the copy; a failing one to $work/crash-*, slow-unit-*...
  # -timeout: no input may take longer than 10 s.
  SDL_VIDEODRIVER=dummy "$bin" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 || status=$?
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")"
  if [ "$status" -ne 0 ] || [ -z "$done_line" ]; then
    echo "FINDING in $p (exit status $status); the end of its log ($work/log):"
    tail -n 40 "$work/log"
    ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/slow-unit-* "$work"/oom-* 2>/dev/null || true
    echo "Reproduce: $bin FILE; minimise: $bin -minimize_crash=1 -runs=100000 FILE;"
    echo "then keep it as a test: copy it into tests/fuzz/regressions/$p/."
    failed+=("$p")
    continue
  fi
  summary+=("$(printf '%-14s %8s runs  %6s exec/s  cov %5s  ft %6s' "$p" "$runs" "$rate" "$cov" "$ft")")
done

echo "== fuzzing, ${seconds}s each"
for line in "${summary[@]}"; do
  echo "$line"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found failures in: ${failed[*]}"
  exit 1
fi
