#!/usr/bin/env bash
# The max-flow benchmark: fflow against LEMON's Preflow, the Boost Graph Library's push-relabel
# and Boykov-Kolmogorov, the Boykov-Kolmogorov reference code (libmaxflow), python-igraph's
# maxflow and (on small instances) NetworkX, on generated instances of the classic families, each
# written both as a graph text file and as a DIMACS file with the same arcs (chain-parallel: DIMACS
# only). Every tool runs as a whole process on each instance, side by side; the values must agree
# (the run stops on any disagreement). See bench/flow/README.md.
#
#   bench/flow/run.sh [--quick] [--sizes=LIST] [--families=LIST] [--tools=LIST]
#                     [--algorithms=LIST] [--runs=N]
#
#   --quick            the small size only (the same as --sizes=small)
#   --sizes=LIST       comma-separated, of small (10^5 arcs), target (2 * 10^6), growth (8 * 10^6),
#                      huge (10^7); default small,target,growth
#   --families=LIST    comma-separated, of rmf-long, rmf-wide, wash-long, wash-wide, grid,
#                      matching, random, segment (the default list, also named "default"),
#                      chain-fan, chain-parallel, grid-paired, random-undirected (the shapes on
#                      which the choice of solver matters, also named "shapes"), or "all"
#   --tools=LIST       comma-separated, of lemon, boost-pr, boost-bk, maxflow-bk, igraph,
#                      networkx, fflow; default all (networkx only up to NETWORKX_MAX_ARCS arcs)
#   --algorithms=LIST  comma-separated fflow algorithms, each run as its own tool: automatic
#                      (fflow-dimacs and fflow-text), push-relabel (fflow-pr), boykov-kolmogorov
#                      (fflow-bk), dinic (fflow-dinic), edmonds-karp (fflow-ek), ford-fulkerson
#                      (fflow-ff), pseudoflow (fflow-pf), incremental-bfs (fflow-ibfs), the
#                      extra ones on the DIMACS file only; and cut-only (fflow-cut: automatic on
#                      the DIMACS file with no outfile, the value and the cut without the flows,
#                      as codes that stop at their first phase report); default automatic
#   --runs=N           runs of each tool per instance (default 1); times are medians
#
# Environment: BENCH_DIR (instances and raw results, default /tmp/ftest-flow-bench; not in the
# repository), BUILD_DIR (default build-bench in the source tree), FFLOW (an fflow binary to use
# instead of building one), FFLOW_ARGS (more options for every fflow run, e.g. --algorithm=dinic
# for fflow-dimacs and fflow-text; the --algorithms runs put their own --algorithm after it),
# TIMEOUT (seconds per run, default 300; a run that takes longer is shown as a timeout), SEED
# (default 1), NETWORKX_MAX_ARCS (default 200000).
#
# Installs with apt-get, when missing and root: time, g++, pkg-config, liblemon-dev,
# libboost-graph-dev, libmaxflow-dev, python3-igraph, python3-networkx. fflow is built from the
# source tree when it has one (src/fflow) and skipped with a note otherwise.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
dir=${BENCH_DIR:-/tmp/ftest-flow-bench}
timeout_seconds=${TIMEOUT:-300}
networkx_max_arcs=${NETWORKX_MAX_ARCS:-200000}
seed=${SEED:-1}
python=/usr/bin/python3

sizes=small,target,growth
default_families=rmf-long,rmf-wide,wash-long,wash-wide,grid,matching,random,segment
shape_families=chain-fan,chain-parallel,grid-paired,random-undirected
families=default
tools=lemon,boost-pr,boost-bk,maxflow-bk,igraph,networkx,fflow
algorithms=automatic
runs=1
for arg in "$@"; do
  case $arg in
    --quick) sizes=small ;;
    --sizes=*) sizes=${arg#*=} ;;
    --families=*) families=${arg#*=} ;;
    --tools=*) tools=${arg#*=} ;;
    --algorithms=*) algorithms=${arg#*=} ;;
    --runs=*) runs=${arg#*=} ;;
    *) sed -n '9,25s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a size_list <<<"$sizes"
# Smallest first, so that growth is measured in order and timeouts carry over (see run_tool).
ordered=()
for s in small target growth huge; do [[ ",$sizes," == *",$s,"* ]] && ordered+=("$s"); done
families=$(echo ",$families," | sed -e "s/,default,/,$default_families,/g" \
  -e "s/,shapes,/,$shape_families,/g" -e "s/,all,/,$default_families,$shape_families,/g" \
  -e 's/^,//' -e 's/,$//')
IFS=, read -r -a family_list <<<"$families"
wants() { [[ ",$tools," == *",$1,"* ]]; }
IFS=, read -r -a algorithm_list <<<"$algorithms"
declare -A tool_of_algorithm=([automatic]=fflow-dimacs [push-relabel]=fflow-pr
  [boykov-kolmogorov]=fflow-bk [dinic]=fflow-dinic [edmonds-karp]=fflow-ek
  [ford-fulkerson]=fflow-ff [pseudoflow]=fflow-pf [incremental-bfs]=fflow-ibfs
  [cut-only]=fflow-cut)
for a in "${algorithm_list[@]}"; do
  [ -n "${tool_of_algorithm[$a]:-}" ] || { echo "bench: unknown algorithm $a" >&2; exit 2; }
done

arcs_of() {
  case $1 in
    small) echo 100000 ;;
    target) echo 2000000 ;;
    growth) echo 8000000 ;;
    huge) echo 10000000 ;;
    *) echo "bench: unknown size $1" >&2; exit 2 ;;
  esac
}
for s in "${size_list[@]}"; do arcs_of "$s" >/dev/null; done
size_list=("${ordered[@]}")
for f in "${family_list[@]}"; do
  case $f in
    rmf-long | rmf-wide | wash-long | wash-wide | grid | matching | random | segment) ;;
    chain-fan | chain-parallel | grid-paired | random-undirected) ;;
    *) echo "bench: unknown family $f" >&2; exit 2 ;;
  esac
done

# The peers, from Debian, installed when missing (one apt-get update first).
missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v timeout >/dev/null || missing+=(coreutils)
command -v g++ >/dev/null || missing+=(g++)
{ wants maxflow-bk && ! command -v pkg-config >/dev/null; } && missing+=(pkg-config)
{ wants lemon && [ ! -f /usr/include/lemon/preflow.h ]; } && missing+=(liblemon-dev)
{ { wants boost-pr || wants boost-bk; } && [ ! -f /usr/include/boost/graph/push_relabel_max_flow.hpp ]; } &&
  missing+=(libboost-graph-dev)
{ wants maxflow-bk && [ ! -f /usr/include/maxflow-3.0/maxflow.h ]; } && missing+=(libmaxflow-dev)
{ wants igraph && ! "$python" -c 'import igraph' 2>/dev/null; } && missing+=(python3-igraph)
{ wants networkx && ! "$python" -c 'import networkx' 2>/dev/null; } && missing+=(python3-networkx)
if [ ${#missing[@]} -gt 0 ]; then
  if command -v apt-get >/dev/null && [ "$(id -u)" = 0 ]; then
    echo "bench: installing ${missing[*]}" >&2
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "bench: missing Debian packages ${missing[*]} (not root: install them first)" >&2
    exit 1
  fi
fi

# The generator and the C++ peers, outside the CMake build, with the project's warnings.
bin=$build/flow-bench
mkdir -p "$bin" "$dir"
warnings=(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
compile() {  # compile NAME EXTRA-FLAGS...: $here/NAME.cpp -> $bin/NAME, when out of date
  local name=$1
  shift
  if [ ! -x "$bin/$name" ] || [ "$here/$name.cpp" -nt "$bin/$name" ] ||
    [ "$here/../gen_util.hpp" -nt "$bin/$name" ]; then
    g++ -std=c++20 -O2 "${warnings[@]}" "$here/$name.cpp" -o "$bin/$name" "$@"
  fi
}
compile gen_flow
wants lemon && compile lemon_flow -llemon
# The Boost Graph Library's own headers trip g++'s maybe-uninitialized (inside boost::optional).
{ wants boost-pr || wants boost-bk; } && compile boost_flow -Wno-maybe-uninitialized
if wants maxflow-bk; then
  # Its headers as system headers, so that the project's warnings are about our code only.
  # shellcheck disable=SC2046 # a list of flags
  compile maxflow_bk $(pkg-config --cflags maxflow | sed 's/-I/-isystem /g') \
    $(pkg-config --libs maxflow)
fi

fflow=
if wants fflow; then
  if [ -n "${FFLOW:-}" ]; then
    fflow=$FFLOW
  elif [ -d "$root/src/fflow" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFTEST_BUILD_TESTS=OFF >/dev/null
    cmake --build "$build" --target fflow -j 6 >/dev/null
    fflow=$(find "$build" -name fflow -type f -perm -u+x -print -quit)
  fi
  if [ -z "$fflow" ] || [ ! -x "$fflow" ]; then
    echo "bench: fflow is not in this source tree (src/fflow): skipped" >&2
    fflow=
  fi
fi

raw=$dir/raw-$(date -u '+%Y%m%d-%H%M%S').txt
out=$dir/out
log=$dir/time.log
: >"$raw"

# measure CMD...: runs CMD under /usr/bin/time -v and a timeout, standard output to $out.stdout
# and standard error to $out.stderr; sets wall (seconds, the shell's microsecond clock around
# it), rss (peak resident KB, from /usr/bin/time) and status (ok, timeout or failed).
measure() {
  local start end rc=0
  start=$EPOCHREALTIME
  /usr/bin/time -v -o "$log" timeout "$timeout_seconds" "$@" >"$out.stdout" 2>"$out.stderr" ||
    rc=$?
  end=$EPOCHREALTIME
  wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  if [ "$rc" = 0 ]; then
    status=ok
  elif [ "$rc" = 124 ]; then
    status=timeout
  else
    status=failed
  fi
}

field() {  # field FILE NAME: the value of the line "NAME VALUE"
  awk -v n="$2" '$1 == n { print $2; exit }' "$1"
}

# run_tool TOOL CMD...: one run of a tool on $family, its line appended to $runs_file as
# "tool value solve wall rss status ran" (ran: for fflow, the algorithm that ran, told by the
# counters of --stats; else -).
# A tool that ran out of time on a family is not run again on that family's larger sizes.
declare -A timed_out=()
run_tool() {
  local tool=$1 value=- solve=- ran=-
  shift
  if [ -n "${timed_out[$family/$tool]:-}" ]; then
    echo "$tool - - - 0 skipped -" >>"$runs_file"
    return
  fi
  measure "$@"
  [ "$status" = timeout ] && timed_out[$family/$tool]=1
  if [ "$status" = failed ]; then
    echo "bench: $tool failed on $instance: $*" >&2
    tail -5 "$out.stderr" >&2
    exit 1
  fi
  if [ "$status" = ok ]; then
    case $tool in
      fflow-*)
        value=$(awk '/^max flow from/ { print $NF; exit }' "$out.stdout")
        solve=$(field "$out.stderr" solve_seconds)
        ran=$(awk '$1 == "mergers" { pf = 1 } $1 == "passes" { ib = 1 } $1 == "pushes" { pr = 1 }
                   $1 == "orphans" { bk = 1 } $1 == "phases" { di = 1 } $1 == "augmenting_paths" { ap = 1 }
                   END { r = pf ? "pseudoflow" : ib ? "incremental-bfs" : pr ? "push-relabel" : "-"
                         if (r == "-") r = bk ? "boykov-kolmogorov" : di ? "dinic" : ap ? "paths" : "-"
                         print r }' "$out.stderr")
        ;;
      *)
        value=$(field "$out.stdout" value)
        solve=$(field "$out.stdout" solve_seconds)
        ;;
    esac
  else
    wall=-
  fi
  echo "$tool ${value:--} ${solve:--} $wall $rss $status $ran" >>"$runs_file"
}

echo "bench: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'), instances in $dir" >&2
runs_file=$dir/runs.txt
for size in "${size_list[@]}"; do
  arcs=$(arcs_of "$size")
  for family in "${family_list[@]}"; do
    base=$dir/$family-$arcs-$seed
    instance="$family at $arcs arcs"
    if [ ! -s "$base.info" ] || [ "$bin/gen_flow" -nt "$base.info" ]; then
      "$bin/gen_flow" "$family" "$arcs" "$seed" "$base.graph" "$base.max" >"$base.info.new"
      mv "$base.info.new" "$base.info"
    fi
    read -r _ nodes _ real_arcs _ source _ sink _ text <"$base.info"
    : >"$runs_file"
    for ((r = 0; r < runs; r++)); do
      wants lemon && run_tool lemon "$bin/lemon_flow" "$base.max"
      wants boost-pr && run_tool boost-pr "$bin/boost_flow" push-relabel "$base.max"
      wants boost-bk && run_tool boost-bk "$bin/boost_flow" boykov-kolmogorov "$base.max"
      wants maxflow-bk && run_tool maxflow-bk "$bin/maxflow_bk" "$base.max"
      wants igraph && run_tool igraph "$python" "$here/igraph_flow.py" "$base.max"
      if wants networkx && [ "$real_arcs" -le "$networkx_max_arcs" ]; then
        run_tool networkx "$python" "$here/networkx_flow.py" "$base.max"
      fi
      if [ -n "$fflow" ]; then
        for a in "${algorithm_list[@]}"; do
          if [ "$a" = automatic ]; then
            # shellcheck disable=SC2086 # FFLOW_ARGS is a list of options
            run_tool fflow-dimacs "$fflow" --stats ${FFLOW_ARGS:-} "$base.max" - - "$out.sol"
            if [ "$text" != no ]; then
              # shellcheck disable=SC2086
              run_tool fflow-text "$fflow" --stats ${FFLOW_ARGS:-} "$base.graph" "$source" \
                "$sink" "$out.graph"
            fi
          elif [ "$a" = cut-only ]; then
            # shellcheck disable=SC2086
            run_tool fflow-cut "$fflow" --stats ${FFLOW_ARGS:-} "$base.max" - -
          else
            # shellcheck disable=SC2086
            run_tool "${tool_of_algorithm[$a]}" "$fflow" --stats ${FFLOW_ARGS:-} --algorithm="$a" \
              "$base.max" - - "$out.sol"
          fi
          rm -f "$out.sol" "$out.graph"
        done
      fi
    done
    # One line per tool: medians of the solve and wall times, the largest peak.
    awk -v size="$size" -v family="$family" -v arcs="$real_arcs" -v nodes="$nodes" '
      function median(list, n,    i, j, t, v) {
        n = split(list, v, " ")
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) {
          t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
        }
        return n == 0 ? "-" : v[int((n + 1) / 2)]
      }
      {
        if (!($1 in seen)) { seen[$1] = 1; order[++count] = $1; value[$1] = $2; status[$1] = $6; rss[$1] = $5; ran[$1] = $7 }
        if ($6 != "ok") status[$1] = $6
        if ($6 == "ok") { solve[$1] = solve[$1] " " $3; wall[$1] = wall[$1] " " $4 }
        if ($5 + 0 > rss[$1] + 0) rss[$1] = $5
        if ($6 == "ok" && $2 != value[$1]) value[$1] = "inconsistent"
      }
      END {
        for (i = 1; i <= count; i++) {
          t = order[i]
          if (status[t] != "ok") { printf "%s %s %d %d %s - - - %s %s %s\n", size, family, arcs, nodes, t, rss[t], status[t], ran[t]; continue }
          printf "%s %s %d %d %s %s %s %s %s ok %s\n", size, family, arcs, nodes, t, value[t],
                 median(solve[t]), median(wall[t]), rss[t], ran[t]
        }
      }' "$runs_file" >"$runs_file.summary"
    cat "$runs_file.summary" >>"$raw"
    values=$(awk '$10 == "ok" { print $6 }' "$runs_file.summary" | sort -u)
    if [ "$(echo "$values" | grep -c .)" -gt 1 ]; then
      echo "bench: the tools disagree on $instance ($base.max):" >&2
      cat "$runs_file.summary" >&2
      exit 1
    fi
    echo "bench: $size $family done (value $values)" >&2
  done
done
rm -f "$runs_file" "$runs_file.summary" "$out.stdout" "$out.stderr" "$log"

echo "max-flow benchmark, $(nproc) cores, $(date -u '+%Y-%m-%d'), at most $timeout_seconds s per run"
echo "(timeout: killed at that limit; skipped: timed out on a smaller size of the family)"
echo "raw results in $raw"
[ -n "$fflow" ] || echo "(fflow not available: peers only)"
echo
awk -v timeout="$timeout_seconds" -f "$here/report.awk" "$raw"
