#!/usr/bin/env bash
# Large and hostile inputs for ftest, each run checked for its exit status and output and
# measured for time and peak memory (maximum resident set size, from /usr/bin/time).
#
#   bench/stress.sh [path/to/ftest]        (default: build/ftest)
#
# The files are generated under $TMPDIR (default /tmp) and removed at the end. Sizes can be set
# through the environment: COMMENT_MB (300), LINE_MB (100), DIGITS (1000000), CHAIN_NODES
# (1000000) and CHAIN_SECONDS (300, the time allowed for the chain).
set -euo pipefail

ftest=$(realpath "${1:-build/ftest}")
comment_mb=${COMMENT_MB:-300}
line_mb=${LINE_MB:-100}
digits=${DIGITS:-1000000}
chain_nodes=${CHAIN_NODES:-1000000}
chain_seconds=${CHAIN_SECONDS:-300}

work=$(mktemp -d "${TMPDIR:-/tmp}/ftest-stress.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

empty_graph=$'% This is a graph.\n\n\n\n% End of graph'
failures=0

# run NAME EXPECTED_STATUS EXPECTED_OUTPUT [TIMEOUT_SECONDS]
# Runs ftest on the file NAME and compares the status, standard output (with NAME.stdout when
# that file exists) and the output file: with the file EXPECTED_OUTPUT, or "none" when there
# must be none, or "any" for any.
run() {
  local name=$1 want_status=$2 want_output=$3 limit=${4:-0}
  local status=0
  rm -f out.graph
  if [ "$limit" -gt 0 ]; then
    /usr/bin/time -f '%e %M' -o time.txt timeout "$limit" "$ftest" "$name" 0 1 out.graph \
      >stdout.txt 2>stderr.txt || status=$?
  else
    /usr/bin/time -f '%e %M' -o time.txt "$ftest" "$name" 0 1 out.graph \
      >stdout.txt 2>stderr.txt || status=$?
  fi
  local seconds rss verdict=ok
  read -r seconds rss < <(tail -n 1 time.txt)
  if [ "$status" -eq 124 ] && [ "$limit" -gt 0 ]; then
    verdict="timed out after ${limit} s"
  elif [ "$status" -ne "$want_status" ]; then
    verdict="FAIL: status $status, not $want_status"
  elif [ -e "$name.stdout" ] && ! cmp -s stdout.txt "$name.stdout"; then
    verdict="FAIL: standard output differs"
  elif [ "$want_output" = none ] && [ -e out.graph ]; then
    verdict="FAIL: an output file was written"
  elif [ "$want_output" != none ] && [ "$want_output" != any ] &&
    ! cmp -s out.graph "$want_output"; then
    verdict="FAIL: output file differs"
  fi
  case $verdict in FAIL*) failures=$((failures + 1)) ;; esac
  printf '%-44s %10s MB %8s s %10s kB  %s\n' "$name" \
    "$(($(stat -c %s "$name") / 1000000))" "$seconds" "$rss" "$verdict"
}

printf '%s\n' "$empty_graph" >empty.expected
printf '%-44s %13s %10s %13s\n' case "input" time "peak RSS"

# Only comments and blank lines: memory must not grow with the file.
{ yes $'% a comment, and nothing else on this line\n\n   \t' || true; } |
  head -c "$((comment_mb * 1000000))" >comments-and-blank-lines
run comments-and-blank-lines 0 empty.expected

# One comment line of LINE_MB megabytes.
{ printf '%%'; head -c "$((line_mb * 1000000))" /dev/zero | tr '\0' c; printf '\n'; } >long-comment
run long-comment 0 empty.expected

# One arc line whose label is LINE_MB megabytes: the label is kept and written back.
{ printf 'e 0 1 '; head -c "$((line_mb * 1000000))" /dev/zero | tr '\0' l; printf '\n'; } >long-label
{
  printf '%% This is a graph.\n\nn 0.0 1.0\nn 1.0 1.0\n\ne 0 1 '
  head -c "$((line_mb * 1000000))" /dev/zero | tr '\0' l
  printf '\n\n%% End of graph\n'
} >long-label.expected
run long-label 0 long-label.expected

# An integer field of DIGITS digits: out of range, reported at its end.
{ printf 'e '; head -c "$digits" /dev/zero | tr '\0' 9; printf ' 0 x\n'; } >long-integer
{
  printf 'Cannot read arc in line - Scanf.Scan_failure("bad input at char number %d: ' \
    "$((digits + 2))"
  printf 'integer out of range"):\ne '
  head -c "$digits" /dev/zero | tr '\0' 9
  printf ' 0 x\n'
} >long-integer.stdout
run long-integer 2 none

# Labels of every byte value but the blanks and the line feed, one arc per byte, written back
# byte for byte; only the form feeds of the label that ends its line are trimmed away.
{
  printf 'n 0 0\n'
  for b in $(seq 0 255); do
    case $b in 9 | 10 | 13 | 32) continue ;; esac
    printf "e 0 $b \\$(printf %03o "$b")\\$(printf %03o "$b")\n"
  done
} >every-byte
{
  printf '%% This is a graph.\n\n'
  for b in $(seq 0 255); do
    case $b in 9 | 10 | 13 | 32) continue ;; esac
    printf 'n %d.0 1.0\n' "$b"
  done
  printf '\n'
  for b in $(seq 255 -1 0); do
    case $b in 9 | 10 | 13 | 32) continue ;; 12) printf 'e 0 12 \n'; continue ;; esac
    printf "e 0 $b \\$(printf %03o "$b")\\$(printf %03o "$b")\n"
  done
  printf '\n%% End of graph\n'
} >every-byte.expected
run every-byte 0 every-byte.expected

# A chain of CHAIN_NODES nodes, 0 -> 1 -> 2 -> ...: dropping it must not recurse per node.
awk -v n="$chain_nodes" 'BEGIN { for (i = 0; i < n; i++) printf "e %d %d next\n", i, i + 1 }' >chain
run chain 0 any "$chain_seconds"

if [ "$failures" -gt 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
