#!/usr/bin/env bash
# bench/dry_run.sh: the dry run of a job on a 3000 x 3000 photograph-like picture (made here by
# ImageMagick from a seeded plasma fractal, so nothing is downloaded), both orders one after the
# other on one core: the time, the predicted machine time and the peak memory; then the window's
# side, with the longest the main tick and the poll of the estimates held the main thread.
# Goals: both orders under 5 s, the main tick never held 100 ms or more. SIZE sets the side of the
# picture (default 3000; 300 with BENCH_SHORT=1, which only shows that the run completes).
# Run by scripts/bench with BUILD_DIR=build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-bench}"
work="$build/bench-pictures"
program="$build/bench/dry-run"
if [ "${BENCH_SHORT:-0}" = 1 ]; then size="${SIZE:-300}"; else size="${SIZE:-3000}"; fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
for needed in /usr/bin/time:time convert:imagemagick; do
  if ! command -v "${needed%%:*}" >/dev/null; then
    echo "bench: installing ${needed##*:}"
    $sudo apt-get install -y -qq --no-install-recommends "${needed##*:}" >/dev/null
  fi
done

mkdir -p "$work"
photo="$work/plasma-$size.bmp"
if [ ! -f "$photo" ]; then
  convert -seed 7 -size "${size}x$size" plasma:fractal -blur 0x2 -type TrueColor "BMP3:$photo"
fi
echo "picture: $photo (ImageMagick plasma fractal, seed 7, blurred), $size x $size"
/usr/bin/time -v taskset -c 0 "$program" "$photo" 2>"$work/dry-run-time.txt" | tr '\r' ' '
peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/dry-run-time.txt")
echo "peak memory of the whole run (the map, the dry runs, the window's copies): $((peak_kb / 1024)) MB"
