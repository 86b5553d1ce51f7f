"""Warm re-solves: ftest.FlowSolver and max_flow(..., warm=previous) on Graph versions, against
cold solves of the network as it then is."""

import concurrent.futures
import random

import pytest

import ftest
from support import runs_unlocked

nx = pytest.importorskip("networkx")


def random_graph(rng, n):
    g = ftest.Graph()
    for u in range(n):
        g = g.new_node(u)
    for _ in range(rng.randrange(4 * n)):
        g = g.new_arc(rng.randrange(n), rng.randrange(n + 2), str(rng.choice([0, 1, 3, 7, 50])))
    return g


def same_result(warm, cold):
    assert warm.value == cold.value
    assert warm.source_side == cold.source_side and warm.sink_side == cold.sink_side
    assert warm.cut == cold.cut and warm.cut("sink") == cold.cut("sink")
    assert set(warm.flows) == set(cold.flows)
    assert warm.check()


@pytest.mark.parametrize("algorithm", ["automatic", "push-relabel", "boykov-kolmogorov"])
def test_warm_versions_match_cold_solves(algorithm):
    from_flow = 0
    for seed in range(30):
        rng = random.Random(seed)
        n = rng.randrange(2, 12)
        versions = [random_graph(rng, n)]
        s, t = 0, n - 1
        r = True
        for step in range(15):
            if rng.randrange(6) == 0:
                g = rng.choice(versions)  # an earlier version again
            else:
                g = versions[-1]
                arcs = list(g.arcs())
                for _ in range(rng.randrange(1, 4)):
                    if arcs:
                        u, v, label = rng.choice(arcs)
                        c = rng.choice([0, int(label), int(label) + rng.randrange(1, 9)])
                        g = g.new_arc(u, v, str(c))
                if rng.randrange(8) == 0:
                    g = g.new_arc(rng.randrange(n), rng.randrange(n + 2), "4")  # perhaps new
                versions.append(g)
            if rng.randrange(5) == 0:
                s, t = rng.sample(range(n), 2)
            r = ftest.max_flow(g, s, t, algorithm, warm=r)
            same_result(r, ftest.max_flow(g, s, t, algorithm))
            from_flow += "repair_arcs" in r.work
    if algorithm != "boykov-kolmogorov":  # which solves cold each time
        assert from_flow > 200


def test_warm_results_share_one_solver_and_start_cold_without_one():
    g = ftest.Graph()
    for u in range(4):
        g = g.new_node(u)
    for u, v, c in [(0, 1, 3), (1, 2, 2), (2, 3, 5), (0, 2, 1)]:
        g = g.new_arc(u, v, str(c))
    cold = ftest.max_flow(g, 0, 3)
    first = ftest.max_flow(g, 0, 3, warm=cold)  # keeps no solver: cold, and starts a chain
    assert first.value == 3 and first.work.get("cold") == 1
    wider = g.new_arc(1, 2, "10")
    second = ftest.max_flow(wider, 0, 3, warm=first)
    assert second.value == 4 and "repair_arcs" in second.work
    # From the first result again: the shared solver compares with what it solved last.
    narrower = g.new_arc(2, 3, "1")
    again = ftest.max_flow(narrower, 0, 3, warm=first)
    same_result(again, ftest.max_flow(narrower, 0, 3))
    assert again.value == 1
    # Another algorithm: a solver of its own.
    other = ftest.max_flow(wider, 0, 3, "dinic", warm=second)
    assert other.value == 4 and other.algorithm == "dinic"


def networks():
    """(network, nodes) pairs: a Graph, a NetworkX DiGraph and an undirected Graph."""
    rng = random.Random(5)
    arcs = [(rng.randrange(10), rng.randrange(10), rng.randrange(1, 20)) for _ in range(40)]
    arcs = [(u, v, c) for u, v, c in arcs if u != v]
    g = ftest.Graph()
    for u in range(10):
        g = g.new_node(u)
    for u, v, c in arcs:
        g = g.new_arc(u, v, str(c))
    D = nx.DiGraph()
    D.add_nodes_from(range(10))
    D.add_weighted_edges_from(arcs, weight="capacity")
    U = nx.Graph()
    U.add_nodes_from(range(10))
    U.add_weighted_edges_from(arcs, weight="capacity")
    return [g, D, U]


@pytest.mark.parametrize("index", [0, 1, 2], ids=["graph", "digraph", "undirected"])
def test_flow_solver_matches_cold_solves(index):
    network = networks()[index]
    rng = random.Random(index)
    solver = ftest.FlowSolver(network, 0, 9)
    copy = network if isinstance(network, ftest.Graph) else network.copy()
    if isinstance(network, ftest.Graph):
        edges = [(u, v) for u, v, _ in network.arcs()]
    else:
        edges = list(network.edges)
    for step in range(60):
        for _ in range(rng.randrange(1, 4)):
            u, v = rng.choice(edges)
            c = rng.choice([0, 1, 5, 30])
            solver.set_capacity(u, v, c)
            if isinstance(copy, ftest.Graph):
                copy = copy.new_arc(u, v, str(c))
            else:
                copy.edges[u, v]["capacity"] = c
        if step % 10 == 9:
            s, t = rng.sample(range(10), 2)
            solver.set_terminals(s, t)
        expected = ftest.max_flow(copy, solver.source, solver.sink)
        r = solver.solve() if step % 2 else solver.result
        assert solver.value == r.value == expected.value
        if not isinstance(copy, ftest.Graph):
            assert r.value == nx.maximum_flow_value(copy, solver.source, solver.sink)
        assert r.source_side == expected.source_side and r.sink_side == expected.sink_side
        assert r.check()
    if isinstance(copy, ftest.Graph):
        assert sorted(solver.network.arcs()) == sorted(copy.arcs())
    else:
        assert solver.network is None


def test_errors_say_what_max_flow_says():
    g = ftest.Graph().new_node(0).new_node(1).new_node(2).new_arc(0, 1, "4").new_arc(1, 2, "x")
    with pytest.raises(ftest.FlowError) as cold:
        ftest.max_flow(g, 0, 2)
    with pytest.raises(ftest.FlowError) as warm:
        ftest.max_flow(g, 0, 2, warm=True)
    bad = "Arc 1 -> 2 has the label x, not an integer; capacities are integers in 0 ... 2**62-1."
    bad = bad.replace("2**62-1", str(2**62 - 1))
    assert str(warm.value) == str(cold.value) == bad
    good = g.new_arc(1, 2, "3")
    r = ftest.max_flow(good, 0, 2, warm=True)
    with pytest.raises(ftest.FlowError) as changed:
        ftest.max_flow(g, 0, 2, warm=r)  # only the bad label changed
    assert str(changed.value) == bad
    assert ftest.max_flow(good.new_arc(0, 1, "2"), 0, 2, warm=r).value == 2
    D = nx.DiGraph([(0, 1, {"capacity": 4}), (1, 2, {"capacity": 3})])
    for network in [good, D]:
        solver = ftest.FlowSolver(network, 0, 2)
        cases = [
            (lambda: solver.set_capacity(0, 2, 1), ftest.FlowError,
             "Arc 0 -> 2 is not an arc of the network."),
            (lambda: solver.set_capacity(7, 2, 1), ftest.FlowError,
             "Arc 7 -> 2 is not an arc of the network."),
            (lambda: solver.set_capacity(0, 1, -1), ftest.FlowError,
             "Arc 0 -> 1 has capacity -1; capacities must be 0 or more."),
            (lambda: solver.set_capacity(0, 1, 2**62), ftest.FlowError,
             "Arc 0 -> 1 has capacity 4611686018427387904; capacities must be at most "
             "4611686018427387903."),
            (lambda: solver.set_capacity(0, 1, float("inf")), ftest.FlowError,
             "Arc 0 -> 1 has infinite capacity; a FlowSolver takes finite capacities only."),
            (lambda: solver.set_terminals(5, 2), ftest.FlowError,
             "Source 5 is not a node of the network."),
            (lambda: solver.set_terminals(0, 5), ftest.FlowError,
             "Sink 5 is not a node of the network."),
            (lambda: solver.set_terminals(1, 1), ftest.FlowError,
             "Node 1 is both the source and the sink."),
        ]
        for call, kind, message in cases:
            with pytest.raises(kind) as raised:
                call()
            assert str(raised.value) == message
        assert solver.value == 3  # unchanged by the failures
    with pytest.raises(ftest.FlowError, match="^Source 7 is not a node of the network.$"):
        ftest.FlowSolver(good, 7, 2)
    with pytest.raises(ftest.FlowError, match="infinite capacity"):
        ftest.FlowSolver(nx.DiGraph([(0, 1)]), 0, 1)
    with pytest.raises(TypeError, match="warm takes a FlowResult"):
        ftest.max_flow(good, 0, 2, warm="yes")
    with pytest.raises(TypeError, match="warm solves Graph versions"):
        ftest.max_flow(D, 0, 2, warm=True)
    with pytest.raises(TypeError, match="no multigraphs"):
        ftest.FlowSolver(nx.MultiDiGraph([(0, 1), (0, 1)]), 0, 1)


def test_solving_releases_the_gil():
    rng = random.Random(3)
    g = random_graph(rng, 300)
    solver = ftest.FlowSolver(g, 0, 1)
    D = nx.DiGraph()
    D.add_weighted_edges_from(((u, v, int(c)) for u, v, c in g.arcs() if v < 300),
                              weight="capacity")
    D.add_nodes_from([0, 1])
    dense = ftest.FlowSolver(D, 0, 1)
    r = ftest.max_flow(g, 0, 1, warm=True)
    assert runs_unlocked(solver.solve)
    assert runs_unlocked(dense.solve)
    assert runs_unlocked(lambda: ftest.max_flow(g.new_arc(0, 1, "5"), 0, 1, warm=r))


def test_one_chain_solved_from_several_threads():
    rng = random.Random(11)
    g = random_graph(rng, 40)
    arcs = list(g.arcs())
    versions = []
    for _ in range(24):
        u, v, _ = rng.choice(arcs)
        versions.append(g.new_arc(u, v, str(rng.randrange(20))))
    first = ftest.max_flow(g, 0, 39, warm=True)
    solver = ftest.FlowSolver(g, 0, 39)

    def solve(h):
        u, v, label = next(iter(h.arcs()))  # the arc changed last
        solver.set_capacity(u, v, int(label))
        solver.solve()
        return ftest.max_flow(h, 0, 39, warm=first)

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        results = list(pool.map(solve, versions))
    for h, r in zip(versions, results):
        same_result(r, ftest.max_flow(h, 0, 39))
