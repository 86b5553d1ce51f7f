"""The Python package against NetworkX and python-igraph, and against the ftest program.

    /usr/bin/python3 bench/python_bench.py [--quick] [--networkx-large]

1. Reading: ftest.read on the large random file of bench/run.sh (gen 1000000 10000000 1 random:
   10 million arc lines over a million nodes), against python-igraph's Graph.Read_Ncol and
   NetworkX's read_edgelist on the same arcs as an edge list, and against the whole run of the
   ftest program on the same file (read and write). NetworkX needs about 10 GB and minutes for
   the large file, so by default it reads the medium file (a tenth of it) and its ratio is taken
   against ftest.read of that same file; --networkx-large reads the large one too.
2. Maximum flows: ftest.max_flow against networkx.maximum_flow_value (preflow-push, its default)
   and igraph's Graph.maxflow_value on one instance of about 100 thousand arcs per family of
   bench/flow/gen_flow (rmf-long, rmf-wide, wash-long, wash-wide, grid, matching, random); all
   three must agree. ftest is timed on a Graph read from the instance's graph file and on the
   NetworkX DiGraph itself (the conversion included). Without gen_flow the script makes a few
   instances of its own.

--quick: the medium file only, and flow instances of about 20 thousand arcs.

In-process times are time.perf_counter() around the one call, the median of RUNS (3) runs for
ftest and igraph, one run for NetworkX; the program's time is the median of RUNS whole runs.
Needs a Release build with the package: it configures and builds BUILD_DIR (default build-bench
in the source tree) with -DFTEST_PYTHON=ON when the package is not there. Files go to BENCH_DIR
(default /tmp/ftest-bench, shared with bench/run.sh). Installs python3-igraph and
python3-networkx with apt-get when they are missing and it runs as root.
"""

import gc
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parents[1]
build = pathlib.Path(os.environ.get("BUILD_DIR", root / "build-bench"))
bench_dir = pathlib.Path(os.environ.get("BENCH_DIR", "/tmp/ftest-bench"))
runs = int(os.environ.get("RUNS", "3"))
quick = "--quick" in sys.argv
networkx_large = "--networkx-large" in sys.argv


def install(module, package):
    try:
        __import__(module)
    except ImportError:
        if os.geteuid() == 0 and shutil.which("apt-get"):
            env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
            subprocess.run(["apt-get", "install", "-y", "-qq", package], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        __import__(module)


install("igraph", "python3-igraph")
install("networkx", "python3-networkx")
import igraph  # noqa: E402
import networkx  # noqa: E402


def built():
    """The build tree, configured and built when the package or the programs are missing."""
    targets = ["ftest", "gen", "ftest_python"]
    has_gen_flow = (root / "bench/flow/gen_flow.cpp").exists()
    if has_gen_flow:
        targets.append("gen_flow")
    needed = [build / "ftest", build / "bench/gen", build / "python/ftest"]
    if has_gen_flow:
        needed.append(build / "bench/flow/gen_flow")
    if not all(p.exists() for p in needed):
        subprocess.run(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DFTEST_PYTHON=ON", "-DFTEST_BUILD_BENCH=ON", "-DFTEST_BUILD_TESTS=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    # Always brought up to date: the figures must be those of the source tree.
    subprocess.run(["cmake", "--build", build, "-j6", "--target", *targets], check=True,
                   stdout=subprocess.DEVNULL)


built()
sys.path.insert(0, str(build / "python"))
import ftest  # noqa: E402


def timed(call, n=runs):
    """The median wall time of n calls, and the last call's result."""
    times = []
    result = None
    for _ in range(n):
        result = None
        gc.collect()
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def program_seconds(infile, outfile):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([build / "ftest", infile, "0", "1", outfile], check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def generated(nodes, arcs):
    base = bench_dir / f"random-{nodes}-{arcs}"
    graph, ncol = base.with_suffix(".graph"), base.with_suffix(".ncol")
    if not (graph.exists() and graph.stat().st_size and ncol.exists() and ncol.stat().st_size):
        bench_dir.mkdir(parents=True, exist_ok=True)
        subprocess.run([build / "bench/gen", str(nodes), str(arcs), "1", "random", graph, ncol],
                       check=True)
    return graph, ncol


def networkx_read(ncol):
    return networkx.read_edgelist(ncol, create_using=networkx.DiGraph, nodetype=int,
                                  data=(("label", str),))


def igraph_read(ncol):
    return igraph.Graph.Read_Ncol(str(ncol), names=True, weights="if_present", directed=True)


def reading():
    print("## Reading\n")
    print("| file | arc lines | ftest.read s | ftest program s (read + write) | read / program "
          "| read + write s | drop s | igraph Read_Ncol s | igraph / ftest.read | NetworkX read_edgelist s "
          "| NetworkX / ftest.read |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    sizes = [("medium", 100000, 1000000)] if quick else [("medium", 100000, 1000000),
                                                          ("large", 1000000, 10000000)]
    for name, nodes, arcs in sizes:
        graph, ncol = generated(nodes, arcs)
        out = bench_dir / "python-bench-out.graph"
        program = program_seconds(graph, out)
        read, g = timed(lambda: ftest.read(graph))
        write, _ = timed(lambda g=g: g.write(out))
        assert g.arc_count() <= arcs
        # Dropping the last reference frees the graph block by block, which the program never
        # does (it ends instead).
        start = time.perf_counter()
        del g
        drop = time.perf_counter() - start
        ig, h = timed(lambda: igraph_read(ncol), 1)
        assert h.ecount() == arcs, h.ecount()
        del h
        nx_cell = nx_ratio = "-"
        if name == "medium" or networkx_large:
            nx_seconds, G = timed(lambda: networkx_read(ncol), 1)
            del G
            gc.collect()
            nx_cell = f"{nx_seconds:.2f}"
            nx_ratio = f"{nx_seconds / read:.1f}"
        print(f"| {name} random | {arcs} | {read:.3f} | {program:.3f} | {read / program:.2f} "
              f"| {read + write:.3f} | {drop:.3f} | {ig:.2f} | {ig / read:.1f} | {nx_cell} | {nx_ratio} |",
              flush=True)
        out.unlink(missing_ok=True)
    print()


FAMILIES = ["rmf-long", "rmf-wide", "wash-long", "wash-wide", "grid", "matching", "random"]


def own_instance(family, arcs, seed=1):
    """A network of about `arcs` arcs when gen_flow is not there: random (n nodes, 4n arcs,
    capacities 1 .. 10^4, the source joined to n/10 nodes, n/10 nodes to the sink) or grid (a
    W x W grid, neighbour arcs both ways, terminal arcs from the source and to the sink)."""
    rng = random.Random(seed)
    edges = {}
    if family == "grid":
        w = max(2, int((arcs / 5) ** 0.5))
        s, t = w * w, w * w + 1
        for y in range(w):
            for x in range(w):
                u = y * w + x
                for v in ([u + 1] if x + 1 < w else []) + ([u + w] if y + 1 < w else []):
                    c = rng.randrange(1, 12)
                    edges[u, v] = c
                    edges[v, u] = c
                if rng.random() < 0.5:
                    edges[s, u] = rng.randrange(0, 33)
                else:
                    edges[u, t] = rng.randrange(0, 33)
        n = w * w + 2
    else:
        n = max(4, arcs // 5)
        s, t = 0, n - 1
        while len(edges) < 4 * n:
            u, v = rng.randrange(n), rng.randrange(n)
            if u != v:
                edges[u, v] = rng.randrange(1, 10001)
        for u in rng.sample(range(1, n - 1), n // 10):
            edges[s, u] = rng.randrange(1, 10001)
        for u in rng.sample(range(1, n - 1), n // 10):
            edges[u, t] = rng.randrange(1, 10001)
    path = bench_dir / f"python-own-{family}-{arcs}.graph"
    with open(path, "w") as f:
        f.write("".join(f"n {i} 0\n" for i in range(n)))
        f.write("".join(f"e {u} {v} {c}\n" for (u, v), c in edges.items()))
    return path, s, t


def instances(arcs):
    gen_flow = build / "bench/flow/gen_flow"
    if not gen_flow.exists():
        print("(bench/flow/gen_flow is not there: instances of the script's own)\n")
        for family in ["random", "grid"]:
            path, s, t = own_instance(family, arcs)
            yield f"{family} (own)", path, s, t
        return
    for family in FAMILIES:
        graph = bench_dir / f"python-{family}-{arcs}.graph"
        done = subprocess.run([gen_flow, family, str(arcs), "1", graph, graph.with_suffix(".max")],
                              check=True, capture_output=True, text=True)
        fields = done.stdout.split()
        s, t = int(fields[fields.index("source") + 1]), int(fields[fields.index("sink") + 1])
        yield family, graph, s, t


def flows():
    arcs = 20000 if quick else 100000
    print(f"## Maximum flows, about {arcs} arcs\n")
    print("| family | nodes | arcs | value | ftest.max_flow(Graph) s | ftest.max_flow(DiGraph) s "
          "| igraph maxflow_value s | NetworkX maximum_flow_value s | NetworkX / ftest(Graph) "
          "| NetworkX / ftest(DiGraph) | igraph / ftest(Graph) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for family, path, s, t in instances(arcs):
        g = ftest.read(path)
        # The arcs in file order, as a NetworkX user would read them (the generator sets no arc
        # twice), into a DiGraph and an igraph Graph.
        with open(path) as f:
            arc_list = [(int(u), int(v), int(c)) for kind, u, v, c in
                        (line.split() for line in f if line.startswith("e "))]
        G = networkx.DiGraph()
        G.add_nodes_from(g.nodes_sorted())
        G.add_edges_from((u, v, {"capacity": c}) for u, v, c in arc_list)
        assert G.number_of_edges() == g.arc_count()
        index = {u: i for i, u in enumerate(g.nodes_sorted())}
        H = igraph.Graph(n=len(index), edges=[(index[u], index[v]) for u, v, _ in arc_list],
                         directed=True)
        caps = [c for _, _, c in arc_list]

        on_graph, r = timed(lambda: ftest.max_flow(g, s, t))
        on_digraph, r2 = timed(lambda: ftest.max_flow(G, s, t))
        ig, ig_value = timed(lambda: H.maxflow_value(index[s], index[t], capacity=caps))
        nx_seconds, nx_value = timed(lambda: networkx.maximum_flow_value(G, s, t), 1)
        assert r.value == r2.value == nx_value == round(ig_value), (family, r.value, nx_value,
                                                                     ig_value)
        print(f"| {family} | {len(index)} | {g.arc_count()} | {r.value} | {on_graph:.4f} "
              f"| {on_digraph:.4f} | {ig:.4f} | {nx_seconds:.2f} | {nx_seconds / on_graph:.0f} "
              f"| {nx_seconds / on_digraph:.0f} | {ig / on_graph:.1f} |", flush=True)
    print()


print(f"python_bench: {os.cpu_count()} cores, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
      f"Python {sys.version.split()[0]}, NetworkX {networkx.__version__}, "
      f"python-igraph {igraph.__version__}\n", flush=True)
reading()
flows()
