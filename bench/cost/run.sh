#!/usr/bin/env bash
# The minimum-cost flow benchmark: the library's solvers (through bench/cost/ftest_cost.cpp)
# against LEMON's NetworkSimplex, CostScaling and CapacityScaling, the Boost Graph Library's
# successive shortest paths and cycle cancelling and NetworkX's network_simplex (with the Python
# package's min_cost_flow beside it), on generated instances of the classic families, each tool as a whole process on the same DIMACS file, side by side and
# alternating (the machine is shared: only ratios measured together count). The costs must
# agree; the run stops on any disagreement. See bench/cost/README.md.
#
#   bench/cost/run.sh [--sizes=LIST] [--families=LIST] [--tools=LIST] [--runs=N]
#
#   --sizes=LIST     comma-separated, of tiny (10^4 arcs), small (10^5), medium (10^6), large
#                    (4 * 10^6); default small,medium
#   --families=LIST  comma-separated, of netgen-sparse, netgen-dense, gridgen, goto, assignment
#                    (default all)
#   --tools=LIST     comma-separated, of ftest (automatic), ftest-ns, ftest-cs, fflow (the
#                    program: fflow --min-cost, automatic, no output file), lemon-ns, lemon-cs,
#                    lemon-cap; boost-ssp, boost-cc, networkx, python (ftest.min_cost_flow on the
#                    same NetworkX graph), these four on tiny and small only; default the first
#                    seven
#   --runs=N         runs of each tool per instance, alternating (default 1); times are minima
#
# Environment: BENCH_DIR (instances and raw results, default /tmp/ftest-cost-bench), BUILD_DIR
# (default build-bench in the source tree), TIMEOUT (seconds per run, default 600; a run that
# takes longer shows as a timeout and its tool is not run on that family's larger sizes),
# BOOST_TIMEOUT and NETWORKX_TIMEOUT (the same for the Boost and the NetworkX tools, python
# included; default 120 and 300), SEED.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
dir=${BENCH_DIR:-/tmp/ftest-cost-bench}
timeout_seconds=${TIMEOUT:-600}
boost_timeout=${BOOST_TIMEOUT:-120}
networkx_timeout=${NETWORKX_TIMEOUT:-300}
seed=${SEED:-1}

sizes=small,medium
families=netgen-sparse,netgen-dense,gridgen,goto,assignment
tools=ftest,ftest-ns,ftest-cs,fflow,lemon-ns,lemon-cs,lemon-cap
runs=1
for arg in "$@"; do
  case $arg in
    --sizes=*) sizes=${arg#*=} ;;
    --families=*) families=${arg#*=} ;;
    --tools=*) tools=${arg#*=} ;;
    --runs=*) runs=${arg#*=} ;;
    *) sed -n '8,25s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a size_list <<<"$sizes"
IFS=, read -r -a family_list <<<"$families"
IFS=, read -r -a tool_list <<<"$tools"
arcs_of() {
  case $1 in
    tiny) echo 10000 ;;
    small) echo 100000 ;;
    medium) echo 1000000 ;;
    large) echo 4000000 ;;
    *) echo "bench: unknown size $1" >&2; exit 2 ;;
  esac
}

missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/include/lemon/network_simplex.h ] || missing+=(liblemon-dev)
wants() { [[ ",$tools," == *",$1"* ]]; }  # wants PREFIX: a tool of that prefix is asked for
if wants boost; then
  [ -f /usr/include/boost/graph/successive_shortest_path_nonnegative_weights.hpp ] ||
    missing+=(libboost-graph-dev)
fi
if wants networkx || wants python; then
  /usr/bin/python3 -c 'import networkx' 2>/dev/null || missing+=(python3-networkx)
  [ -e /usr/include/pybind11/pybind11.h ] || missing+=(pybind11-dev python3-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if command -v apt-get >/dev/null && [ "$(id -u)" = 0 ]; then
    apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "bench: missing Debian packages ${missing[*]} (not root: install them first)" >&2
    exit 1
  fi
fi

# The library (Release), then the drivers with the project's warnings. LEMON 1.3's maps use
# allocator members that C++20 removed: its driver is C++17.
bin=$build/cost-bench
mkdir -p "$bin" "$dir"
python_build=OFF
if wants networkx || wants python; then python_build=ON; fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFTEST_BUILD_TESTS=OFF \
  -DFTEST_PYTHON=$python_build >/dev/null
cmake --build "$build" --target flow fflow -j 6 >/dev/null
[ $python_build = OFF ] || cmake --build "$build" --target ftest_python -j 6 >/dev/null
flow_lib=$(find "$build" -name libflow.a -print -quit)
warnings=(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
g++ -std=c++20 -O2 "${warnings[@]}" "$here/gen_cost.cpp" -o "$bin/gen_cost"
g++ -std=c++20 -O2 "${warnings[@]}" -I"$root/src" "$here/ftest_cost.cpp" "$flow_lib" \
  -o "$bin/ftest_cost"
g++ -std=c++17 -O2 "${warnings[@]}" -Wno-maybe-uninitialized "$here/lemon_cost.cpp" \
  -o "$bin/lemon_cost" -llemon
if wants boost; then
  g++ -std=c++20 -O2 "${warnings[@]}" -Wno-maybe-uninitialized "$here/boost_cost.cpp" \
    -o "$bin/boost_cost"
fi

command_of() {  # the command line of a tool, the instance last
  case $1 in
    ftest) echo "$bin/ftest_cost FILE automatic" ;;
    ftest-ns) echo "$bin/ftest_cost FILE network-simplex" ;;
    ftest-cs) echo "$bin/ftest_cost FILE cost-scaling" ;;
    fflow) echo "$build/fflow --min-cost --json --stats --quiet FILE - -" ;;
    lemon-ns) echo "$bin/lemon_cost FILE ns" ;;
    lemon-cs) echo "$bin/lemon_cost FILE cs" ;;
    lemon-cap) echo "$bin/lemon_cost FILE cap" ;;
    boost-ssp) echo "$bin/boost_cost FILE ssp" ;;
    boost-cc) echo "$bin/boost_cost FILE cc" ;;
    networkx) echo "env PYTHONPATH=$build/python /usr/bin/python3 $here/networkx_cost.py FILE networkx" ;;
    python) echo "env PYTHONPATH=$build/python /usr/bin/python3 $here/networkx_cost.py FILE ftest" ;;
    *) echo "bench: unknown tool $1" >&2; exit 2 ;;
  esac
}
for t in "${tool_list[@]}"; do command_of "$t" >/dev/null; done
timeout_of() {  # the seconds a run of the tool may take at the size, or "" when it does not run
  case $1 in
    boost-*) [[ $2 == tiny || $2 == small ]] && echo "$boost_timeout" ;;
    networkx | python) [[ $2 == tiny || $2 == small ]] && echo "$networkx_timeout" ;;
    *) echo "$timeout_seconds" ;;
  esac
}

raw=$dir/raw-$(date -u '+%Y%m%d-%H%M%S').txt
: >"$raw"
echo "# size family arcs nodes tool cost solve wall peak_kb status method" >>"$raw"
declare -A timed_out=()
for size in "${size_list[@]}"; do
  arcs=$(arcs_of "$size")
  for family in "${family_list[@]}"; do
    file=$dir/$family-$arcs-$seed.min
    [ -s "$file" ] || "$bin/gen_cost" "$family" "$arcs" "$seed" "$file"
    nodes=$(awk '$1 == "p" { print $3; exit }' "$file")
    m=$(awk '$1 == "p" { print $4; exit }' "$file")
    declare -A best=() cost=() wall_best=() peak=() status=() method=()
    for ((r = 0; r < runs; r++)); do
      for tool in "${tool_list[@]}"; do
        # A tool that timed out is not run again: on this instance it stays a timeout.
        [ -n "${timed_out[$family/$tool]:-}" ] && { status[$tool]=${status[$tool]:-skipped}; continue; }
        limit=$(timeout_of "$tool" "$size")
        [ -n "$limit" ] || { status[$tool]=skipped; continue; }
        read -r -a cmd <<<"$(command_of "$tool" | sed "s|FILE|$file|")"
        start=$EPOCHREALTIME
        rc=0
        /usr/bin/time -v -o "$dir/time.log" timeout "$limit" "${cmd[@]}" \
          >"$dir/out.txt" 2>"$dir/err.txt" || rc=$?
        end=$EPOCHREALTIME
        if [ "$rc" = 124 ]; then
          status[$tool]=timeout
          timed_out[$family/$tool]=1
          continue
        elif [ "$rc" != 0 ]; then
          echo "bench: $tool failed on $file:" >&2
          cat "$dir/err.txt" >&2
          exit 1
        fi
        status[$tool]=ok
        if [ "$tool" = fflow ]; then
          # One JSON line: {"status": ..., "cost": C, "algorithm": "NAME", "stats": {...}}.
          c=$(sed -n 's/.*"cost": \(-\{0,1\}[0-9]*\).*/\1/p' "$dir/out.txt")
          s=$(sed -n 's/.*"solve_seconds": \([0-9.]*\).*/\1/p' "$dir/out.txt")
          method[$tool]=$(sed -n 's/.*"algorithm": "\([a-z-]*\)".*/\1/p' "$dir/out.txt")
        else
          c=$(awk '$1 == "cost" { print $2 }' "$dir/out.txt")
          s=$(awk '$1 == "solve_seconds" { print $2 }' "$dir/out.txt")
          method[$tool]=$(awk '$1 == "method" { print $2 }' "$dir/out.txt")
        fi
        w=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
        k=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$dir/time.log")
        if [ -n "${cost[$tool]:-}" ] && [ "${cost[$tool]}" != "$c" ]; then
          echo "bench: $tool gave two costs on $file" >&2
          exit 1
        fi
        cost[$tool]=$c
        if [ -z "${best[$tool]:-}" ] || awk -v a="$s" -v b="${best[$tool]}" 'BEGIN { exit !(a < b) }'; then
          best[$tool]=$s
        fi
        if [ -z "${wall_best[$tool]:-}" ] || awk -v a="$w" -v b="${wall_best[$tool]}" 'BEGIN { exit !(a < b) }'; then
          wall_best[$tool]=$w
        fi
        peak[$tool]=$k
      done
    done
    reference=
    for tool in "${tool_list[@]}"; do
      [ "${status[$tool]:-}" = ok ] || {
        echo "$size $family $m $nodes $tool - - - - ${status[$tool]:-skipped} -" >>"$raw"
        continue
      }
      if [ -z "$reference" ]; then
        reference=${cost[$tool]}
      elif [ "${cost[$tool]}" != "$reference" ]; then
        echo "bench: costs disagree on $file: $tool says ${cost[$tool]}, another $reference" >&2
        exit 1
      fi
      echo "$size $family $m $nodes $tool ${cost[$tool]} ${best[$tool]} ${wall_best[$tool]} ${peak[$tool]} ok ${method[$tool]:--}" >>"$raw"
    done
    grep " $family " "$raw" | grep "^$size " >&2
    unset best cost wall_best peak status method
  done
done
awk -f "$here/report.awk" "$raw"
echo "raw lines: $raw" >&2
