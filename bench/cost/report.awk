# The tables of the minimum-cost benchmark from run.sh's raw lines ("size family arcs nodes tool
# cost solve wall peak_kb status method"): per instance every tool's solve time, then the
# library's automatic choice against the fastest LEMON solver (solve time, whole process, peak
# memory) with the geometric mean and the worst family per size; fflow --min-cost's whole
# process against the LEMON driver's whose whole process is the fastest (its reading and solve);
# and the Python package's min_cost_flow against NetworkX's network_simplex on the same NetworkX
# graph.
$1 ~ /^#/ { next }
{
  key = $1 " " $2
  if (!(key in seen)) { seen[key] = 1; order[++n] = key; arcs[key] = $3; nodes[key] = $4 }
  if ($10 == "ok") { solve[key, $5] = $7; wall[key, $5] = $8; peak[key, $5] = $9 }
  else { solve[key, $5] = $10 }
  if ($5 == "ftest") ran[key] = $11
  if ($5 == "fflow") fflow_ran[key] = $11
  tools[$5] = 1
}
END {
  columns = split("ftest ftest-ns ftest-cs fflow lemon-ns lemon-cs lemon-cap boost-ssp boost-cc networkx python", list, " ")
  printf "%-7s %-14s %8s %8s", "size", "family", "arcs", "nodes"
  for (i = 1; i <= columns; i++) if (list[i] in tools) printf " %10s", list[i]
  printf "\n"
  for (k = 1; k <= n; k++) {
    key = order[k]
    split(key, part, " ")
    printf "%-7s %-14s %8d %8d", part[1], part[2], arcs[key], nodes[key]
    for (i = 1; i <= columns; i++) if (list[i] in tools) printf " %10s", solve[key, list[i]]
    printf "\n"
  }
  printf "\nautomatic against the fastest LEMON solver (ratios above 1: LEMON faster)\n"
  printf "%-7s %-14s %-16s %-9s %8s %8s %8s %8s\n", "size", "family", "ran", "lemon", "solve", "wall", "memory", ""
  for (k = 1; k <= n; k++) {
    key = order[k]
    split(key, part, " ")
    size = part[1]
    if (!((key, "ftest") in wall)) continue
    best = ""
    for (i = 5; i <= 7; i++) {
      t = list[i]
      if ((key, t) in wall && (best == "" || solve[key, t] + 0 < solve[key, best] + 0)) best = t
    }
    if (best == "") continue
    r = solve[key, "ftest"] / solve[key, best]
    rw = wall[key, "ftest"] / wall[key, best]
    rm = peak[key, "ftest"] / peak[key, best]
    printf "%-7s %-14s %-16s %-9s %8.2f %8.2f %8.2f\n", size, part[2], ran[key], best, r, rw, rm
    logsum[size] += log(r); count[size]++
    if (r > worst[size]) { worst[size] = r; worst_family[size] = part[2] }
    sizes[size] = 1
  }
  for (s in sizes) {
    printf "%s: geometric mean %.2f, worst %.2f (%s)\n", s, exp(logsum[s] / count[s]), worst[s], worst_family[s]
  }
  if ("fflow" in tools) {
    printf "\nfflow's whole process against the fastest LEMON driver's (ratios above 1: LEMON faster)\n"
    printf "%-7s %-14s %-16s %-9s %10s %10s %8s %8s\n", "size", "family", "fflow ran", "lemon", "fflow", "lemon", "wall", "memory"
    for (k = 1; k <= n; k++) {
      key = order[k]
      split(key, part, " ")
      if (!((key, "fflow") in wall)) continue
      best = ""
      for (i = 5; i <= 7; i++) {
        t = list[i]
        if ((key, t) in wall && (best == "" || wall[key, t] + 0 < wall[key, best] + 0)) best = t
      }
      if (best == "") continue
      printf "%-7s %-14s %-16s %-9s %10.3f %10.3f %8.2f %8.2f\n", part[1], part[2], fflow_ran[key], best, wall[key, "fflow"], wall[key, best], wall[key, "fflow"] / wall[key, best], peak[key, "fflow"] / peak[key, best]
    }
  }
  if (!("python" in tools) || !("networkx" in tools)) exit
  printf "\nftest.min_cost_flow against networkx.network_simplex, the whole call (times NetworkX's over ftest's)\n"
  printf "%-7s %-14s %10s %10s %8s\n", "size", "family", "networkx", "python", "faster"
  for (k = 1; k <= n; k++) {
    key = order[k]
    split(key, part, " ")
    if (!((key, "python") in wall) || !((key, "networkx") in wall)) continue
    printf "%-7s %-14s %10s %10s %8.1f\n", part[1], part[2], solve[key, "networkx"], solve[key, "python"], solve[key, "networkx"] / solve[key, "python"]
  }
}
