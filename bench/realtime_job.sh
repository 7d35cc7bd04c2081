#!/usr/bin/env bash
# bench/realtime_job.sh: a real-time engraving job of some 5,000 dots or more, the program with its
# offscreen window driving lumark-sim (SPEED times faster than a real machine, default 4, so that
# the job takes about half a minute). Reports from the simulator's figures the machine's busy and
# starved time (machine time), from its strike log the length of the job, and the program's CPU
# time over the job, with the flushes of the autosave file to the disk (how many, and the wall time
# spent waiting for them per dot). Goals: the machine starved less than 1 % of the job's time, the
# program's CPU time per struck dot under 200 µs. The starved time counts from the connection on, so
# it includes the machine's idle moment between connecting and the first strike (a fixed 0.1 s or so
# of real time). JOB_SIZE="W H" sets the picture (default 110 x 80, some 5,300 dots). BENCH_SHORT=1
# runs a small job fast (30 x 20 at speed 16, unless set) and checks only that every dot was struck
# once: the goals need a job long enough to hide the idle moment. Run by scripts/bench with
# BUILD_DIR=build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build-bench}"
short="${BENCH_SHORT:-0}"
if [ "$short" = 1 ]; then
  speed="${SPEED:-16}"
  job_size="${JOB_SIZE:-30 20}"
else
  speed="${SPEED:-4}"
  job_size="${JOB_SIZE:-}"
fi
sim="$build/lumark-sim"
driver="$build/bench/realtime-job"
for program in "$sim" "$driver"; do
  [ -x "$program" ] || { echo "realtime_job: $program is not built" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
mkfifo "$work/input"
"$sim" --count 1 --speed "$speed" --dir "$work/sim" --strike-log "$work/strikes.txt" \
  < "$work/input" > "$work/report.json" 2> "$work/sim.log" &
sim_pid=$!
exec 3> "$work/input"  # the simulator serves until its input ends
for _ in $(seq 200); do [ -S "$work/sim/00.sock" ] && break; sleep 0.05; done

if ! QT_QPA_PLATFORM=offscreen "$driver" "$work/sim" "$work/folder" $job_size > "$work/job.json" 2> "$work/job.log"; then
  cat "$work/job.log" >&2
  echo "realtime_job: the job did not complete" >&2
  exit 1
fi
exec 3>&-
wait "$sim_pid"

job="$(cat "$work/job.json")"
machine="$(head -n 1 "$work/report.json")"
field() { sed -n "s/.*\"$2\":\([^,}]*\).*/\1/p" <<< "$1"; }
first_ms="$(head -n 1 "$work/strikes.txt" | awk '{print $3}')"
last_ms="$(tail -n 1 "$work/strikes.txt" | awk '{print $3}')"

echo "program:  $job"
echo "machine:  $machine"
awk -v dots="$(field "$job" dots)" -v strikes="$(field "$machine" strikes)" \
    -v doubles="$(field "$machine" double_strikes)" -v busy="$(field "$machine" busy_ms)" \
    -v starved="$(field "$machine" starved_ms)" -v first="$first_ms" -v last="$last_ms" \
    -v cpu="$(field "$job" cpu_us_per_dot)" -v speed="$speed" -v short="$short" \
    -v flushes="$(field "$job" flushes)" -v flush="$(field "$job" flush_us_per_dot)" 'BEGIN {
  job = last - first
  printf "job: %d dots, %d strikes (%d twice), %.1f s of machine time at speed %s\n", dots, strikes, doubles, job / 1000, speed
  printf "machine busy %.1f s, starved %.3f s = %.3f %% of the job (goal < 1 %%)\n", busy / 1000, starved / 1000, 100 * starved / job
  printf "program CPU %.1f us per struck dot (goal < 200 us)\n", cpu
  printf "autosave flushed to the disk %d times, %.1f us of waiting per dot\n", flushes, flush
  if (strikes != dots || doubles != 0) { print "realtime_job: NOT EVERY DOT STRUCK ONCE"; exit 1 }
  if (short != 1 && (starved >= job / 100 || cpu >= 200)) { print "realtime_job: GOAL MISSED"; exit 1 }
}'
