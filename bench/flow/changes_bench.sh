#!/usr/bin/env bash
# bench/flow/changes_bench.sh FILE.max ...
#
# For each DIMACS max-flow file: one fflow --changes run of BATCHES batches (default 20) of
# FRACTION of the arcs (default 0.001) changed, against BATCHES cold fflow runs of the changed
# files, one after the other; prints the wall times, the solve_seconds summed on each side, how
# many re-solves fell back cold, and whether every value agrees. FFLOW (default build/fflow in
# the source tree) is the program, SEED (7) the changes' seed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fflow=${FFLOW:-$root/build/fflow}
batches=${BATCHES:-20}
fraction=${FRACTION:-0.001}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "$@"; do
  name=$(basename "$file" .max)
  python3 "$here/gen_changes.py" "$file" "$work/ch" "$batches" "$fraction" "${SEED:-7}" files
  t0=$(date +%s.%N)
  "$fflow" --quiet --changes="$work/ch" --stats "$file" - - >"$work/warm.out" 2>"$work/warm.stats"
  t1=$(date +%s.%N)
  : >"$work/cold.out"
  : >"$work/cold.stats"
  for b in $(seq 1 "$batches"); do
    "$fflow" --quiet --stats "$work/ch.$b.max" - - >>"$work/cold.out" 2>>"$work/cold.stats"
  done
  t2=$(date +%s.%N)
  warm=$(awk '$1=="batch" && $2>0 && $3=="solve_seconds" {s+=$4} END {printf "%.3f", s}' "$work/warm.stats")
  fell=$(awk '$1=="batch" && $2>0 && $3=="cold" {c++} END {print c+0}' "$work/warm.stats")
  cold=$(awk '$1=="solve_seconds" {s+=$2} END {printf "%.3f", s}' "$work/cold.stats")
  same=$(sed 's/^batch [0-9]*: //' "$work/warm.out" | tail -n "$batches" | cmp -s - "$work/cold.out" &&
    echo agree || echo DISAGREE)
  printf '%s: --changes run %.2f s (re-solves %s s, %s fell back cold); %s cold runs %.2f s (solves %s s); values %s\n' \
    "$name" "$(echo "$t1 - $t0" | bc)" "$warm" "$fell" "$batches" "$(echo "$t2 - $t1" | bc)" "$cold" "$same"
  rm -f "$work"/ch.*.max
done
