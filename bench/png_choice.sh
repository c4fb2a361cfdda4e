#!/bin/sh
# The PNG library's choice, measured: libpng and libspng writing a 48 Mpx
# carpet-like picture row by row, beside `gzip -1` and `pigz -1 -p 2` of the
# same picture as PPM. Prints one table from one run.
#
#   bench/png_choice.sh [BUILD]     (default build/native)
set -eu
build=${1:-build/native}
cmake --build "$build" --target png_choice >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/bench/png_choice" 8000 6000 "$dir"
for tool in "gzip -1" "pigz -1 -p 2"; do
    start=$(date +%s.%N)
    $tool -c "$dir/carpet.ppm" > "$dir/carpet.ppm.gz"
    end=$(date +%s.%N)
    printf '%-44s %7.3f s %12d bytes\n' "PPM | $tool" "$(awk "BEGIN { print $end - $start }")" \
        "$(stat -c %s "$dir/carpet.ppm.gz")"
done
