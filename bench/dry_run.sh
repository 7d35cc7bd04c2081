#!/usr/bin/env bash
# bench/dry_run.sh: the dry run of a job on a 3000 x 3000 photograph-like picture (made here by
# ImageMagick from a seeded plasma fractal, so nothing is downloaded), both orders one after the
# other on one core: the time, the predicted machine time and the peak memory; then the window's
# side, with the longest the main tick and the poll of the estimates held the main thread.
# Then `lumark-tool estimate` of the same picture, both orders, against `lumark-tool dotmap` of it in
# the same run (best of three each).
# Goals: both orders under 5 s in the dry runs, the main tick never held 100 ms or more, the
# estimate of both orders within 2 s. SIZE sets the side of the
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

tool="$build/tools/lumark-tool"
runs=3
[ "${BENCH_SHORT:-0}" = 1 ] && runs=1
# best_of COMMAND...: the best wall time of $runs runs, in seconds, and the peak memory of that
# run in MB.
best_of() {
  local best="" best_kb="" report="$work/time.txt"
  for _ in $(seq "$runs"); do
    /usr/bin/time -v "$@" >/dev/null 2>"$report"
    local wall kb
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$report")
    kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$report")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best="$wall"
      best_kb="$kb"
    fi
  done
  echo "$best $(awk -v k="$best_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
}
# Two cores: the tool runs the orders side by side.
read -r estimate_s estimate_mb < <(best_of taskset -c 0,1 "$tool" estimate "$photo" --json)
read -r dotmap_s dotmap_mb < <(best_of taskset -c 0 "$tool" dotmap "$photo" "$work/dry-run-dots.pgm")
echo "lumark-tool estimate, both orders (2 cores): $estimate_s s, $estimate_mb MB"
echo "lumark-tool dotmap of the same picture:      $dotmap_s s, $dotmap_mb MB"
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "NOT met"; fi; }
if [ "${BENCH_SHORT:-0}" = 1 ]; then echo "goals (not judged by a short run):"; else echo "goals:"; fi
estimate_ratio=$(awk -v a="$estimate_s" -v b="$dotmap_s" 'BEGIN { printf "%.1f", a / b }')
echo "  estimate of a $size x $size photograph, both orders: $estimate_s s (goal <= 2 s), $estimate_ratio x the dotmap's $dotmap_s s: $(verdict "$estimate_s <= 2")"
