#!/usr/bin/env bash
# Times ftest on generated graph files, side by side with `cat infile > outfile` (the cost of
# moving the bytes) and with python-igraph reading the same arcs as a weighted edge list and
# writing them back; whole processes, wall time and peak resident memory from /usr/bin/time -v.
#
#   bench/run.sh            all sizes and shapes (about four minutes, most of it igraph)
#   bench/run.sh quick      small and medium only
#
# Environment: BENCH_DIR (generated files, default /tmp/ftest-bench), BUILD_DIR (default
# build-bench in the source tree), RUNS (runs of ftest and cat per file, default 3; the median
# is shown), IGRAPH_RUNS (default 1). Installs /usr/bin/time and python3-igraph with apt-get when
# they are missing and it can; without igraph its column is left out.
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
dir=${BENCH_DIR:-/tmp/ftest-bench}
runs=${RUNS:-3}
igraph_runs=${IGRAPH_RUNS:-1}
python=/usr/bin/python3

install() {  # install PACKAGE: with apt-get, when root
  if command -v apt-get >/dev/null && [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null 2>&1 ||
      { apt-get update -qq >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$1" >/dev/null 2>&1; } || true
  fi
}

[ -x /usr/bin/time ] || install time
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
have_igraph=yes
if ! "$python" -c 'import igraph' 2>/dev/null; then
  install python3-igraph
  "$python" -c 'import igraph' 2>/dev/null || have_igraph=no
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFTEST_BUILD_BENCH=ON \
  -DFTEST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target ftest gen -j "$(nproc)" >/dev/null
ftest=$build/ftest
gen=$build/bench/gen
mkdir -p "$dir"

# name nodes arcs shape
cases=("small 10000 100000 random" "medium 100000 1000000 random")
if [ "${1:-}" != quick ]; then
  cases+=("large 1000000 10000000 random" "large 1000000 10000000 star"
          "large 1000000 10000000 chain" "large 1000000 10000000 dup"
          "large 1000000 10000000 sparse")
fi

# measure OUT CMD...: runs CMD under /usr/bin/time -v and appends "wall_seconds peak_kb" to OUT.
# The peak is /usr/bin/time's; the wall time is taken around it with the shell's microsecond
# clock, as /usr/bin/time shows only hundredths.
measure() {
  local out=$1
  shift
  local log start end
  log=$(mktemp)
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$log" "$@" >/dev/null
  end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" -F': ' '/Maximum resident set size/ { rss = $2 }
      END { printf "%.6f %d\n", end - start, rss }' "$log" >>"$out"
  rm -f "$log"
}

median() {  # median FILE COLUMN
  sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

results=$(mktemp)
echo "bench: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), files in $dir" >&2
for c in "${cases[@]}"; do
  read -r name nodes arcs shape <<<"$c"
  base=$dir/$shape-$nodes-$arcs
  if [ ! -s "$base.graph" ] || [ ! -s "$base.ncol" ]; then
    "$gen" "$nodes" "$arcs" 1 "$shape" "$base.graph" "$base.ncol"
  fi
  t_cat=$(mktemp) t_ftest=$(mktemp) t_igraph=$(mktemp)
  for ((r = 0; r < runs; r++)); do
    measure "$t_cat" sh -c 'cat "$1" > "$2"' sh "$base.graph" "$dir/out.cat"
    measure "$t_ftest" "$ftest" "$base.graph" 0 1 "$dir/out.graph"
  done
  if [ "$have_igraph" = yes ]; then
    for ((r = 0; r < igraph_runs; r++)); do
      measure "$t_igraph" "$python" "$root/bench/igraph_rw.py" "$base.ncol" "$dir/out.ncol"
    done
  fi
  lines=$(grep -c '^e' "$base.graph")
  bytes=$(stat -c %s "$base.graph")
  echo "$name $shape $lines $bytes $(median "$t_cat" 1) $(median "$t_ftest" 1) \
$(if [ "$have_igraph" = yes ]; then median "$t_igraph" 1; else echo -; fi) $(median "$t_ftest" 2)" >>"$results"
  echo "bench: $name $shape done" >&2
  rm -f "$t_cat" "$t_ftest" "$t_igraph" "$dir/out.cat" "$dir/out.graph" "$dir/out.ncol"
done

awk -v nproc="$(nproc)" -v date="$(date -u '+%Y-%m-%d')" '
  { name[NR] = $1; shape[NR] = $2; lines[NR] = $3; mb[NR] = $4 / 1e6; cat[NR] = $5;
    ft[NR] = $6; ig[NR] = $7; rss[NR] = $8 }
  END {
    printf "ftest against cat and python-igraph, %d cores, %s; wall seconds are medians\n\n", nproc, date
    printf "%-7s %-7s %11s %7s %7s %8s %9s %9s %12s %8s %9s\n", "size", "shape", "arc lines",
           "MB", "cat s", "ftest s", "igraph s", "ftest/cat", "igraph/ftest", "RSS MB", "B/arc"
    for (i = 1; i <= NR; i++) {
      igs = "-"; ratio = "-"
      if (ig[i] != "-") { igs = sprintf("%.2f", ig[i]); ratio = sprintf("%.1f", ig[i] / ft[i]) }
      printf "%-7s %-7s %11d %7.1f %7.3f %8.3f %9s %9.1f %12s %8.1f %9.1f\n", name[i], shape[i],
             lines[i], mb[i], cat[i], ft[i], igs, (cat[i] > 0 ? ft[i] / cat[i] : 0), ratio,
             rss[i] / 1024, rss[i] * 1024 / lines[i]
      if (shape[i] == "random") random[name[i]] = ft[i]
    }
    printf "\n"
    if ("medium" in random && "large" in random)
      printf "growth medium -> large (10x the arcs): %.1fx the time\n", random["large"] / random["medium"]
    for (i = 1; i <= NR; i++)
      if (name[i] == "large" && shape[i] != "random" && "large" in random)
        printf "large %-7s / large random: %.2fx the time\n", shape[i], ft[i] / random["large"]
  }' "$results"
if [ "$have_igraph" = no ]; then
  echo "(python-igraph not available: its column is left out)"
fi
rm -f "$results"
