# The tables of the max-flow benchmark, from run.sh's raw lines:
#   size family arcs nodes tool value solve_seconds wall_seconds peak_kb status [ran]
# (ran: for fflow, the algorithm that ran; older raw files lack it). Peers are every tool but
# fflow; "best peer" is the one with the least time on the instance. With -v timeout=SECONDS (as
# run.sh gives it), a run that timed out counts as at least that long in the comparison of
# fflow's algorithms.

function peer(t) { return t !~ /^fflow/ }
function geo_add(key, x) { if (x > 0) { geo_sum[key] += log(x); geo_n[key]++ } }
function geo(key) { return geo_n[key] ? sprintf("%.2f", exp(geo_sum[key] / geo_n[key])) : "-" }
function ratio(a, b) { return (a != "" && b != "" && a != "-" && b != "-" && b > 0) ? a / b : "" }
function show(x, format) { return x == "" ? "-" : sprintf(format, x) }
# A tool's solve time on an instance for the comparison of algorithms: the time when it ran,
# the timeout as a lower bound when it timed out now or on a smaller size (bound[] set), else "".
function at_least(key, t) {
  bound[key, t] = 0
  if (status[key, t] == "ok") return solve[key, t]
  if ((status[key, t] == "timeout" || status[key, t] == "skipped") && timeout != "") {
    bound[key, t] = 1
    return timeout
  }
  return ""
}
# a / b from at_least's values: "" when unknown, else the ratio with "<" or ">" when a bound.
function bounded_ratio(key, ta, a, tb, b,    r) {
  if (a == "" || b == "" || (bound[key, ta] && bound[key, tb])) return ""
  r = sprintf("%.2f", ratio(a, b))
  if (bound[key, ta]) return ">" r
  if (bound[key, tb]) return "<" r
  return r
}

{
  key = $1 SUBSEP $2
  if (!(key in seen_instance)) {
    seen_instance[key] = 1
    instances[++instance_count] = key
    if (!($1 in seen_size)) { seen_size[$1] = 1; size_order[++size_count] = $1 }
    if (!($2 in seen_family)) { seen_family[$2] = 1; family_order[++family_count] = $2 }
    arcs[key] = $3; nodes[key] = $4
  }
  if (!($5 in seen_tool)) { seen_tool[$5] = 1; tool_order[++tool_count] = $5 }
  tools[key, $5] = 1
  value[key, $5] = $6; solve[key, $5] = $7; wall[key, $5] = $8; rss[key, $5] = $9
  status[key, $5] = $10
  ran[key, $5] = NF >= 11 ? $11 : "-"
  if ($10 == "ok") {
    if (peer($5) && (best_solve[key] == "" || $7 + 0 < best_solve[key] + 0)) {
      best_solve[key] = $7; best_solve_tool[key] = $5
    }
    if (peer($5) && (best_wall[key] == "" || $8 + 0 < best_wall[key] + 0)) {
      best_wall[key] = $8; best_wall_tool[key] = $5
    }
  }
}

END {
  printf "%-7s %-17s %9s %9s  %-13s %14s %9s %9s %8s\n", "size", "family", "arcs", "nodes",
         "tool", "value", "solve s", "wall s", "RSS MB"
  for (i = 1; i <= instance_count; i++) {
    key = instances[i]
    split(key, part, SUBSEP)
    for (j = 1; j <= tool_count; j++) {
      t = tool_order[j]
      if (!((key, t) in tools)) continue
      if (status[key, t] != "ok") {
        printf "%-7s %-17s %9d %9d  %-13s %14s %9s %9s %8s\n", part[1], part[2], arcs[key],
               nodes[key], t, status[key, t], "-", "-",
               status[key, t] == "skipped" ? "-" : sprintf("%.1f", rss[key, t] / 1024)
        continue
      }
      printf "%-7s %-17s %9d %9d  %-13s %14s %9.3f %9.3f %8.1f\n", part[1], part[2], arcs[key],
             nodes[key], t, value[key, t], solve[key, t], wall[key, t], rss[key, t] / 1024
    }
  }

  # Per instance: the best peers, and fflow against them.
  have_fflow = ("fflow-dimacs" in seen_tool)
  printf "\nbest peer per instance"
  if (have_fflow) printf ", and fflow's ratios (solve and whole process on the DIMACS file)"
  printf "\n"
  printf "%-7s %-17s  %-10s %8s", "size", "family", "solve by", "s"
  if (have_fflow) printf " %8s %8s", "fflow s", "ratio"
  printf "  %-10s %8s", "wall by", "s"
  if (have_fflow) printf " %8s %8s %11s %10s", "fflow s", "ratio", "text/dimacs", "RSS/LEMON"
  printf "\n"
  for (i = 1; i <= instance_count; i++) {
    key = instances[i]
    split(key, part, SUBSEP)
    size = part[1]
    printf "%-7s %-17s  %-10s %8s", size, part[2], best_solve_tool[key] == "" ? "-" : best_solve_tool[key],
           show(best_solve[key], "%.3f")
    fs = fw = ""
    if (have_fflow) {
      if (status[key, "fflow-dimacs"] == "ok") { fs = solve[key, "fflow-dimacs"]; fw = wall[key, "fflow-dimacs"] }
      r = ratio(fs, best_solve[key])
      printf " %8s %8s", show(fs, "%.3f"), show(r, "%.2f")
      geo_add("solve" SUBSEP size, r)
      if (r != "" && r > worst[size]) { worst[size] = r; worst_family[size] = part[2] }
    }
    printf "  %-10s %8s", best_wall_tool[key] == "" ? "-" : best_wall_tool[key],
           show(best_wall[key], "%.3f")
    if (have_fflow) {
      r = ratio(fw, best_wall[key])
      tw = status[key, "fflow-text"] == "ok" ? wall[key, "fflow-text"] : ""
      tr = ratio(tw, fw)
      mr = (status[key, "fflow-dimacs"] == "ok" && status[key, "lemon"] == "ok") ? ratio(rss[key, "fflow-dimacs"], rss[key, "lemon"]) : ""
      printf " %8s %8s %11s %10s", show(fw, "%.3f"), show(r, "%.2f"), show(tr, "%.2f"), show(mr, "%.2f")
      geo_add("wall" SUBSEP size, r); geo_add("text" SUBSEP size, tr); geo_add("rss" SUBSEP size, mr)
    }
    printf "\n"
    # Every tool against the best peer, for the means below.
    for (j = 1; j <= tool_count; j++) {
      t = tool_order[j]
      if (status[key, t] == "ok") {
        geo_add("tool_solve" SUBSEP size SUBSEP t, ratio(solve[key, t], best_solve[key]))
        geo_add("tool_wall" SUBSEP size SUBSEP t, ratio(wall[key, t], best_wall[key]))
      }
    }
  }

  printf "\ngeometric means over the families, per size\n"
  for (s = 1; s <= size_count; s++) {
    size = size_order[s]
    printf "%s:\n", size
    if (have_fflow) {
      printf "  fflow solve / best peer solve:                %s (worst: %s, %s)\n",
             geo("solve" SUBSEP size), show(worst[size], "%.2f"), worst_family[size] == "" ? "-" : worst_family[size]
      printf "  fflow whole process (DIMACS) / best peer's:   %s\n", geo("wall" SUBSEP size)
      printf "  fflow text / DIMACS whole process:            %s\n", geo("text" SUBSEP size)
      printf "  fflow peak RSS / LEMON's:                     %s\n", geo("rss" SUBSEP size)
    }
    printf "  each tool's solve and whole process over the best peer's:\n"
    for (j = 1; j <= tool_count; j++) {
      t = tool_order[j]
      if (geo_n["tool_solve" SUBSEP size SUBSEP t] == 0) continue
      printf "    %-13s solve %6s   whole process %6s   (%d families)\n", t,
             geo("tool_solve" SUBSEP size SUBSEP t), geo("tool_wall" SUBSEP size SUBSEP t),
             geo_n["tool_solve" SUBSEP size SUBSEP t]
    }
  }

  # fflow's value and cut alone (run.sh --algorithms=automatic,cut-only) against the best peer,
  # which computes the flow, and against fflow's own run with the flow.
  if (have_fflow && ("fflow-cut" in seen_tool)) {
    printf "\nfflow without the flows (fflow-cut: the value and the cut, no outfile) against the best peer's solve\n"
    printf "and fflow's own with the flows (solve s, DIMACS file)\n"
    printf "%-7s %-17s %-17s %9s %9s %9s %11s\n", "size", "family", "ran", "cut only", "flows",
           "best peer", "cut/peer"
    for (i = 1; i <= instance_count; i++) {
      key = instances[i]
      split(key, part, SUBSEP)
      if (status[key, "fflow-cut"] != "ok") continue
      c = solve[key, "fflow-cut"]
      f = status[key, "fflow-dimacs"] == "ok" ? solve[key, "fflow-dimacs"] : ""
      r = ratio(c, best_solve[key])
      printf "%-7s %-17s %-17s %9.3f %9s %9s %11s\n", part[1], part[2], ran[key, "fflow-cut"], c,
             show(f, "%.3f"), show(best_solve[key], "%.3f"), show(r, "%.3f")
      if (r != "") geo_add("cut" SUBSEP part[1], r)
    }
    for (s = 1; s <= size_count; s++) {
      printf "%s, geometric mean of cut only / best peer: %s (%d families)\n", size_order[s],
             geo("cut" SUBSEP size_order[s]), geo_n["cut" SUBSEP size_order[s]]
    }
  }

  # fflow's algorithms side by side (run.sh --algorithms=automatic,push-relabel,boykov-kolmogorov):
  # what automatic chose against the faster of the two, and the two against each other and
  # against the Boykov-Kolmogorov reference code.
  if (have_fflow && (("fflow-pr" in seen_tool) || ("fflow-bk" in seen_tool))) {
    have_ref = ("maxflow-bk" in seen_tool)
    printf "\nautomatic against the faster of push-relabel and boykov-kolmogorov (fflow solve s, DIMACS file;"
    printf "\n<, >: a bound, from a run that timed out at %s s)\n", timeout == "" ? "the timeout" : timeout
    printf "%-7s %-17s %-17s %9s %9s %9s %11s %8s", "size", "family", "automatic ran", "automatic",
           "pr", "bk", "auto/faster", "bk/pr"
    if (have_ref) printf " %9s %13s", "maxflow-bk", "bk/maxflow-bk"
    printf "\n"
    for (i = 1; i <= instance_count; i++) {
      key = instances[i]
      split(key, part, SUBSEP)
      size = part[1]
      au = at_least(key, "fflow-dimacs"); pr = at_least(key, "fflow-pr"); bk = at_least(key, "fflow-bk")
      # The faster: the one that finished, when the other one did not.
      faster = ""; faster_tool = ""
      if (pr != "" && !bound[key, "fflow-pr"]) { faster = pr; faster_tool = "fflow-pr" }
      if (bk != "" && !bound[key, "fflow-bk"] && (faster == "" || bk + 0 < faster + 0)) {
        faster = bk; faster_tool = "fflow-bk"
      }
      r = faster == "" ? "" : bounded_ratio(key, "fflow-dimacs", au, faster_tool, faster)
      q = bounded_ratio(key, "fflow-bk", bk, "fflow-pr", pr)
      printf "%-7s %-17s %-17s %9s %9s %9s %11s %8s", size, part[2], ran[key, "fflow-dimacs"] == "" ? "-" : ran[key, "fflow-dimacs"],
             au == "" ? "-" : (bound[key, "fflow-dimacs"] ? "timeout" : sprintf("%.3f", au)),
             pr == "" ? "-" : (bound[key, "fflow-pr"] ? "timeout" : sprintf("%.3f", pr)),
             bk == "" ? "-" : (bound[key, "fflow-bk"] ? "timeout" : sprintf("%.3f", bk)),
             r == "" ? "-" : r, q == "" ? "-" : q
      if (r ~ /^[0-9]/) geo_add("auto" SUBSEP size, r)
      if (q ~ /^[0-9]/) geo_add("bk/pr" SUBSEP size, q)
      if (have_ref) {
        mb = at_least(key, "maxflow-bk")
        m = bounded_ratio(key, "fflow-bk", bk, "maxflow-bk", mb)
        printf " %9s %13s", mb == "" ? "-" : (bound[key, "maxflow-bk"] ? "timeout" : sprintf("%.3f", mb)),
               m == "" ? "-" : m
        if (m ~ /^[0-9]/) geo_add("bk/ref" SUBSEP size, m)
      }
      printf "\n"
    }
    for (s = 1; s <= size_count; s++) {
      size = size_order[s]
      printf "%s, geometric means where both finished: automatic / faster %s (%d), bk / pr %s (%d)",
             size, geo("auto" SUBSEP size), geo_n["auto" SUBSEP size], geo("bk/pr" SUBSEP size),
             geo_n["bk/pr" SUBSEP size]
      if (have_ref) printf ", bk / maxflow-bk %s (%d)", geo("bk/ref" SUBSEP size), geo_n["bk/ref" SUBSEP size]
      printf "\n"
    }
  }

  # Growth from the target size to the growth size, per family and tool: solve-time ratios.
  if (("target" in seen_size) && ("growth" in seen_size)) {
    printf "\ngrowth of the solve time from target to growth size (about 4x the arcs), per tool\n"
    printf "%-17s %6s", "family", "arcs x"
    for (j = 1; j <= tool_count; j++) printf " %12s", tool_order[j]
    if (have_fflow) printf " %18s", "fflow/best-peer's"
    printf "\n"
    for (f = 1; f <= family_count; f++) {
      family = family_order[f]
      a = "target" SUBSEP family; b = "growth" SUBSEP family
      if (!(a in seen_instance) || !(b in seen_instance)) continue
      printf "%-17s %6.2f", family, arcs[b] / arcs[a]
      for (j = 1; j <= tool_count; j++) {
        t = tool_order[j]
        g = (status[a, t] == "ok" && status[b, t] == "ok") ? ratio(solve[b, t], solve[a, t]) : ""
        growth[family, t] = g
        printf " %12s", show(g, "%.2f")
      }
      if (have_fflow) {
        bp = best_solve_tool[a]
        r = (bp != "") ? ratio(growth[family, "fflow-dimacs"], growth[family, bp]) : ""
        printf " %18s", r == "" ? "-" : sprintf("%.2f (%s)", r, bp)
      }
      printf "\n"
    }
  }
}
