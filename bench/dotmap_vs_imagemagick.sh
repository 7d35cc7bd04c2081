#!/usr/bin/env bash
# bench/dotmap_vs_imagemagick.sh: `lumark-tool dotmap` against ImageMagick's Floyd-Steinberg
# dithering on the same 3000 x 3000 photograph, as a 24-bit BMP and as a JPEG, with the time and the
# peak memory of each (/usr/bin/time -v, best of three runs), then the halftone alone on the same
# picture, and reading the longest bitmap a picture file may be (4180 x 4180, 52 MB) against dd on
# the same file, and a bitmap too long for a picture file. Goals: the whole dotmap of the BMP in a tenth
# of ImageMagick's time or less and within 25 times dd's read of the longest file, peak memory under
# 150 MB and no more than 4 bytes a pixel above what the program takes for an 8 x 8 picture, the
# halftone at 60 million dots a second or more on one core at both sizes, the read of the file no more
# than twice dd's time, the too long bitmap refused without being decoded. BENCH_SHORT=1 only shows that every step runs: one run of each on a
# small picture made here (no photograph to install), whose figures say nothing about the goals.
# Run by scripts/bench with BUILD_DIR=build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-bench}"
tool="$build/tools/lumark-tool"
halftone="$build/bench/bench-halftone"
reader="$build/bench/bench-picture_file"
work="$build/bench-pictures"
runs=3
repetitions=3
reads=5
side=3000
longest_side=4180
short="${BENCH_SHORT:-0}"
if [ "$short" = 1 ]; then
  runs=1
  repetitions=1
  reads=1
  side=300
  longest_side=400
fi

# A real photograph from a Debian package: mate-backgrounds ships LadyBird.jpg (2560 x 1600).
# BENCH_PHOTO names another one instead.
photo_package=mate-backgrounds
photo_source=/usr/share/backgrounds/mate/nature/LadyBird.jpg
if [ -n "${BENCH_PHOTO:-}" ]; then
  photo_package="none, BENCH_PHOTO"
  photo_source="$BENCH_PHOTO"
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if [ "$short" = 1 ] && [ -z "${BENCH_PHOTO:-}" ]; then
  photo_package="none, an ImageMagick plasma fractal"
  photo_source="$work/plasma-short.bmp"
elif [ ! -f "$photo_source" ]; then
  echo "bench: the photograph comes from the Debian package $photo_package; installing it (about 47 MB)"
  $sudo apt-get install -y -qq --no-install-recommends "$photo_package" >/dev/null
fi
for needed in /usr/bin/time:time /usr/bin/convert:imagemagick; do
  if [ ! -x "${needed%%:*}" ]; then
    echo "bench: installing ${needed##*:}"
    $sudo apt-get install -y -qq --no-install-recommends "${needed##*:}" >/dev/null
  fi
done

mkdir -p "$work"
if [ "$short" = 1 ] && [ ! -f "$photo_source" ]; then
  convert -seed 7 -size 300x200 plasma:fractal -type TrueColor "BMP3:$photo_source"
fi
photo_bmp="$work/photo-$side.bmp"
photo_jpg="$work/photo-$side.jpg"
longest_bmp="$work/photo-$longest_side.bmp"
if [ ! -f "$photo_bmp" ] || [ "$photo_source" -nt "$photo_bmp" ]; then
  # Scaled to cover the square and cut to it around the middle.
  convert "$photo_source" -resize "${side}x$side^" -gravity center -extent "${side}x$side" -type TrueColor \
    "BMP3:$photo_bmp"
  convert "$photo_bmp" -quality 92 "$photo_jpg"
fi
if [ ! -f "$longest_bmp" ] || [ "$photo_bmp" -nt "$longest_bmp" ]; then
  convert "$photo_source" -resize "${longest_side}x$longest_side!" -type TrueColor -compress None "BMP3:$longest_bmp"
fi

# measure LABEL COMMAND...: the best wall time of $runs runs and the peak memory of that run.
measure() {
  local label="$1"
  shift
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
  printf '%-44s %7.2f s %8.1f MB\n' "$label" "$best" "$(awk -v k="$best_kb" 'BEGIN { print k / 1024 }')"

  last_seconds="$best"
  last_mb=$(awk -v k="$best_kb" 'BEGIN { print k / 1024 }')
}

echo "photograph: $photo_source (package $photo_package), $side x $side"
echo "  $(stat -c %s "$photo_bmp") bytes as 24-bit BMP, $(stat -c %s "$photo_jpg") bytes as JPEG"
echo
measure "lumark-tool dotmap, BMP" "$tool" dotmap "$photo_bmp" "$work/dots-bmp.pgm"
lumark_bmp_s="$last_seconds"
lumark_bmp_mb="$last_mb"
measure "lumark-tool dotmap, JPEG" "$tool" dotmap "$photo_jpg" "$work/dots-jpg.pgm"
lumark_jpg_mb="$last_mb"
measure "ImageMagick Floyd-Steinberg, BMP" convert "$photo_bmp" -colorspace Gray -dither FloydSteinberg \
  -monochrome "$work/magick-bmp.bmp"
magick_bmp_s="$last_seconds"
measure "ImageMagick Floyd-Steinberg, JPEG" convert "$photo_jpg" -colorspace Gray -dither FloydSteinberg \
  -monochrome "$work/magick-jpg.bmp"
echo

echo "the halftone alone on the same photograph:"
LUMARK_BENCH_PICTURE="$photo_bmp" "$halftone" --benchmark_counters_tabular=true --benchmark_min_time=3 \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true 2>/dev/null | tee "$work/halftone.txt" | sed 's/^/  /'
# The median of the repetitions (the one run when there is only one).
dots_per_second=$(awk '/BM_Halftone/ && !/_(mean|stddev|cv)/ { for (i = 1; i <= NF; i++) if ($i ~ /\/s$/) v = $i } END { print v }' "$work/halftone.txt")
echo "the halftone alone on the longest picture, $longest_side x $longest_side:"
LUMARK_BENCH_PICTURE="$longest_bmp" "$halftone" --benchmark_counters_tabular=true \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true 2>/dev/null | tee "$work/halftone-longest.txt" | sed 's/^/  /'
longest_dots_per_second=$(awk '/BM_Halftone/ && !/_(mean|stddev|cv)/ { for (i = 1; i <= NF; i++) if ($i ~ /\/s$/) v = $i } END { print v }' "$work/halftone-longest.txt")
echo

# What the program takes without a picture worth the name: the memory a map adds is the rest.
tiny_bmp="$work/tiny.bmp"
[ -f "$tiny_bmp" ] || convert -size 8x8 xc:gray50 -type TrueColor "BMP3:$tiny_bmp"
measure "lumark-tool dotmap, 8 x 8 BMP" "$tool" dotmap "$tiny_bmp" "$work/dots-tiny.pgm"
tiny_mb="$last_mb"
# A bitmap longer than a picture file may be is refused from its length, before any decoding.
huge_bmp="$work/photo-7000.bmp"
[ "$short" = 1 ] && huge_bmp="$work/photo-short-4200.bmp"
huge_side=7000
[ "$short" = 1 ] && huge_side=4200
[ -f "$huge_bmp" ] || convert "$photo_bmp" -resize "${huge_side}x$huge_side!" -type TrueColor "BMP3:$huge_bmp"
status=0
/usr/bin/time -v "$tool" dotmap "$huge_bmp" "$work/dots-huge.pgm" >/dev/null 2>"$work/time.txt" || status=$?
huge_s=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$work/time.txt")
huge_mb=$(awk -F': ' '/Maximum resident set size/ { print $2 / 1024 }' "$work/time.txt")
printf '%-44s %7.2f s %8.1f MB (exit status %d)\n' "lumark-tool dotmap, $huge_side x $huge_side BMP" "$huge_s" "$huge_mb" "$status"
echo

# dd_best FILE: the best of $reads reads of FILE by dd, in milliseconds: dd's own figure, "...,
# 0.00461 s, 11.4 GB/s", without the start of the process.
dd_best() {
  local best="" ms
  for _ in $(seq "$reads"); do
    ms=$(dd if="$1" of=/dev/null bs=1M 2>&1 | awk -F', ' '/copied/ { split($3, t, " "); print t[1] * 1000 }')
    if [ -z "$best" ] || awk -v a="$ms" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$ms"; fi
  done
  echo "$best"
}
echo "reading the longest picture file, $(stat -c %s "$longest_bmp") bytes, from the page cache:"
dd_ms=$(dd_best "$longest_bmp")
dd_photo_ms=$(dd_best "$photo_bmp")
# The best of five repetitions, as for dd.
read_ms=$(LUMARK_BENCH_PICTURE="$longest_bmp" "$reader" --benchmark_repetitions="$reads" --benchmark_format=csv 2>/dev/null |
  awk -F, '/^"BM_ReadPictureFile/ && !/_(mean|median|stddev|cv)"/ { if (best == "" || $3 < best) best = $3 } END { print best }')
printf '  %-42s %7.2f ms\n' "ReadPictureFile (best of 5)" "$read_ms" "dd bs=1M (best of 5)" "$dd_ms"
echo

ratio=$(awk -v a="$lumark_bmp_s" -v b="$magick_bmp_s" 'BEGIN { printf "%.2f", a / b }')
verdict() { if awk "BEGIN { exit !($1) }"; then echo "met"; else echo "NOT met"; fi; }
if [ "$short" = 1 ]; then echo "goals (not judged by a short run):"; else echo "goals:"; fi
echo "  dotmap of the BMP / ImageMagick on the BMP = $ratio (goal <= 0.10): $(verdict "$ratio <= 0.1")"
dd_ratio=$(awk -v a="$lumark_bmp_s" -v b="$dd_photo_ms" 'BEGIN { printf "%.1f", a * 1000 / b }')
echo "  dotmap of the BMP / dd of the same file ($dd_photo_ms ms) = $dd_ratio (goal <= 25): $(verdict "$dd_ratio <= 25")"
pixels=$((side * side))
per_pixel=$(awk -v m="$lumark_bmp_mb" -v p="$pixels" 'BEGIN { printf "%.2f", m * 1048576 / p }')
added=$(awk -v m="$lumark_bmp_mb" -v t="$tiny_mb" -v p="$pixels" 'BEGIN { printf "%.2f", (m - t) * 1048576 / p }')
echo "  peak memory of dotmap per pixel, BMP: $per_pixel B, above the 8 x 8 picture's $tiny_mb MB: $added B (goal <= 4): $(verdict "$added <= 4")"
echo "  a $huge_side x $huge_side BMP refused in $huge_s s and $huge_mb MB, the 8 x 8 picture's $tiny_mb MB (goal: no decoding, status 2):" \
  "$(verdict "$status == 2 && $huge_mb < $tiny_mb + 10")"
echo "  peak memory of dotmap: BMP $lumark_bmp_mb MB, JPEG $lumark_jpg_mb MB (goal < 150 MB):" \
  "$(verdict "$lumark_bmp_mb < 150 && $lumark_jpg_mb < 150")"
rate=$(awk -v v="$dots_per_second" 'BEGIN { m = 1; if (v ~ /M\/s$/) m = 1e6; else if (v ~ /k\/s$/) m = 1e3; else if (v ~ /G\/s$/) m = 1e9; sub(/[kMG]?\/s$/, "", v); printf "%.1f", v * m / 1e6 }')
echo "  halftone: $rate million dots a second at $side x $side (goal >= 60): $(verdict "$rate >= 60")"
longest_rate=$(awk -v v="$longest_dots_per_second" 'BEGIN { m = 1; if (v ~ /M\/s$/) m = 1e6; else if (v ~ /k\/s$/) m = 1e3; else if (v ~ /G\/s$/) m = 1e9; sub(/[kMG]?\/s$/, "", v); printf "%.1f", v * m / 1e6 }')
echo "  halftone: $longest_rate million dots a second at $longest_side x $longest_side (goal >= 60): $(verdict "$longest_rate >= 60")"
read_ratio=$(awk -v a="$read_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')
echo "  reading the file / dd = $read_ratio (goal <= 2): $(verdict "$read_ratio <= 2")"
