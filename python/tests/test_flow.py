"""ftest.max_flow on Graphs and on NetworkX graphs, against NetworkX's own maximum flows."""

import inspect
import math
import random

import pytest

import ftest
from support import runs_unlocked

nx = pytest.importorskip("networkx")

MAX = 2**62 - 1


def network(*arcs, nodes=()):
    """The Graph with the nodes, then arcs (u, v, label) set in order, both ends made nodes."""
    g = ftest.Graph()
    for u in nodes:
        g = g.new_node(u)
    for u, v, label in arcs:
        for end in [u, v]:
            if end not in g:
                g = g.new_node(end)
        g = g.new_arc(u, v, label)
    return g


def test_the_example_network(examples):
    g = ftest.read(examples / "flow.graph")
    for algorithm in ftest.algorithms:
        r = ftest.max_flow(g, 0, 5, algorithm)
        assert r.value == 23 and type(r.value) is int
        # automatic names the solver it chose: push-relabel, as the example is no grid.
        assert r.algorithm == (algorithm if algorithm != "automatic" else "push-relabel")
        assert r.check() is True
        assert len(r.flows) == 9
        assert set(r.flows) == {(u, v) for u, v, _ in g.arcs()}
        assert all(0 <= r.flows[u, v] <= int(c) for u, v, c in g.arcs())
        assert 0 in r.source_side and 5 not in r.source_side
        assert isinstance(r.source_side, frozenset)
        assert sum(c for _, _, c in r.cut) == 23
        assert r.cut == sorted(r.cut)
        assert all(u in r.source_side and v not in r.source_side for u, v, _ in r.cut)
    # The same cut, whichever algorithm: the nodes reachable in the residual network.
    sides = {ftest.max_flow(g, 0, 5, a).source_side for a in ftest.algorithms}
    assert len(sides) == 1
    assert ftest.max_flow(g, 0, 5).algorithm == "push-relabel"


def vision_grid(n=32, seed=3):
    """A Graph shaped like a vision problem: source 0, sink 1, an n x n grid of cells each joined
    to the source or to the sink, and arcs both ways between neighbouring cells."""
    rng = random.Random(seed)
    cell = lambda i, j: 2 + i * n + j  # noqa: E731
    g = ftest.Graph().new_node(0).new_node(1)
    for i in range(n):
        for j in range(n):
            g = g.new_node(cell(i, j))
    for i in range(n):
        for j in range(n):
            c = cell(i, j)
            g = g.new_arc(0, c, "7") if (i + j) % 2 else g.new_arc(c, 1, str(rng.randrange(1, 50)))
            for di, dj in [(0, 1), (1, 0), (0, -1), (-1, 0)]:
                if 0 <= i + di < n and 0 <= j + dj < n:
                    g = g.new_arc(c, cell(i + di, j + dj), str(rng.randrange(1, 20)))
    return g


def test_the_default_algorithm_is_automatic_as_for_fflow(examples):
    assert inspect.signature(ftest.max_flow).parameters["algorithm"].default == "automatic"
    grid = vision_grid()
    G = grid.to_networkx()
    for u, v, data in G.edges(data=True):
        data["capacity"] = int(data["label"])
    # The example is no grid, the other two are: automatic chooses differently.
    for network, s, t in [(ftest.read(examples / "flow.graph"), 0, 5), (grid, 0, 1), (G, 0, 1)]:
        assert ftest.max_flow(network, s, t).algorithm == (
            ftest.max_flow(network, s, t, "automatic").algorithm)


def test_flow_graph_labels_every_arc_with_flow_and_capacity(examples):
    g = ftest.read(examples / "flow.graph")
    r = ftest.max_flow(g, 0, 5)
    f = r.flow_graph()
    assert f.nodes() == g.nodes()
    assert [(u, v) for u, v, _ in f.arcs()] == [(u, v) for u, v, _ in g.arcs()]
    assert [label for _, _, label in f.arcs()] == [
        b"%d/%s" % (r.flows[u, v], c) for u, v, c in g.arcs()]


def random_network(seed):
    """A small random network as a Graph and as the same NetworkX DiGraph, with a source and a
    sink: zero capacities, loops, arcs set twice, arc ends without an entry, maybe no path."""
    rng = random.Random(seed)
    n = rng.randrange(2, 12)
    g = ftest.Graph()
    G = nx.DiGraph()
    for u in range(n):
        g = g.new_node(u)
        G.add_node(u)
    for _ in range(rng.randrange(0, 4 * n)):
        u = rng.randrange(n)
        v = rng.randrange(n + 3)  # n, n+1, n+2 have no entry
        c = rng.choice([0, rng.randrange(1, 10), rng.randrange(1, 1000)])
        g = g.new_arc(u, v, str(c))
        G.add_edge(u, v, capacity=c)
    s, t = rng.sample(range(n), 2)
    return g, G, s, t


@pytest.mark.parametrize("seed", range(300))
def test_random_networks_against_networkx(seed):
    g, G, s, t = random_network(seed)
    expected = nx.maximum_flow_value(G, s, t)
    for algorithm in ftest.algorithms:
        for r in [ftest.max_flow(g, s, t, algorithm), ftest.max_flow(G, s, t, algorithm)]:
            assert r.value == expected, f"seed {seed}, {algorithm}"
            assert r.check(), f"seed {seed}, {algorithm}"
    # The cut of a NetworkX graph names its nodes, and is NetworkX's minimum cut value.
    r = ftest.max_flow(G, s, t)
    assert sum(c for _, _, c in r.cut) == expected
    assert set(r.flows) == set(G.edges)
    assert r.source_side == ftest.max_flow(g, s, t).source_side, f"seed {seed}"


def test_values_past_64_bits_are_exact():
    middle = range(2, 1002)
    arcs = [(0, m, str(MAX)) for m in middle] + [(m, 1, f"{MAX:_}") for m in middle]
    g = network(*arcs, nodes=[0, 1])
    r = ftest.max_flow(g, 0, 1)
    assert r.value == 1000 * MAX and r.value > 2**64
    assert r.check()
    G = nx.DiGraph()
    G.add_edges_from((u, v, {"capacity": MAX}) for u, v, _ in arcs)
    assert ftest.max_flow(G, 0, 1, "dinic").value == 1000 * MAX


def test_labels_read_as_capacities():
    for label, value in [("0", 0), ("7", 7), ("+7", 7), ("-0", 0), ("1_000", 1000), ("007", 7),
                         (str(MAX), MAX)]:
        assert ftest.max_flow(network((0, 1, label)), 0, 1).value == value, label


RANGE = "capacities are integers in 0 ... 4611686018427387903."


@pytest.mark.parametrize("network_,source,sink,message", [
    (network((0, 1, "")), 0, 1, "Arc 0 -> 1 has an empty label; " + RANGE),
    (network((0, 1, "x")), 0, 1, "Arc 0 -> 1 has the label x, not an integer; " + RANGE),
    (network((0, 1, "1.5")), 0, 1, "Arc 0 -> 1 has the label 1.5, not an integer; " + RANGE),
    (network((0, 1, "0x10")), 0, 1, "Arc 0 -> 1 has the label 0x10, not an integer; " + RANGE),
    (network((0, 1, "_1")), 0, 1, "Arc 0 -> 1 has the label _1, not an integer; " + RANGE),
    (network((0, 1, b"\xff\xc3\xa9")), 0, 1,
     "Arc 0 -> 1 has the label \\xff\u00e9, not an integer; " + RANGE),
    (network((0, 1, "4611686018427387904")), 0, 1,
     "Arc 0 -> 1 has capacity 4611686018427387904; capacities must be at most 4611686018427387903."),
    (network((0, 1, "99_999_999_999_999_999_999")), 0, 1,
     "Arc 0 -> 1 has capacity 99_999_999_999_999_999_999; capacities must be at most "
     "4611686018427387903."),
    (network((0, 1, "-2")), 0, 1, "Arc 0 -> 1 has capacity -2; capacities must be 0 or more."),
    (network((0, 1, "-0_2")), 0, 1, "Arc 0 -> 1 has capacity -0_2; capacities must be 0 or more."),
    # The first bad arc in the order of arcs().
    (network((0, 1, "5"), (1, 2, "y"), (0, 2, "-1")), 0, 2,
     "Arc 0 -> 2 has capacity -1; capacities must be 0 or more."),
    (network((0, 1, "5")), 9, 1, "Source 9 is not a node of the network."),
    (ftest.Graph().new_node(0).new_arc(0, 1, "5"), 0, 1,
     "Sink 1 is not a node of the network."),  # an arc end without an entry
    (network((0, 1, "5")), 0, 9, "Sink 9 is not a node of the network."),
    (network((0, 1, "5")), 1, 1, "Node 1 is both the source and the sink."),
])
def test_failures_on_graphs(network_, source, sink, message):
    with pytest.raises(ftest.FlowError) as caught:
        ftest.max_flow(network_, source, sink)
    assert str(caught.value) == message
    assert isinstance(caught.value, ValueError)


def test_failures_on_networkx_graphs():
    def G(*edges):
        g = nx.DiGraph()
        for u, v, c in edges:
            g.add_edge(u, v, **({} if c is None else {"capacity": c}))
        return g

    cases = [
        (G(("a", "b", -2)), "a", "b", ftest.FlowError, "Arc a -> b has capacity -2; capacities must be 0 or more."),
        (G(("a", "b", 2**62)), "a", "b", ftest.FlowError,
         "Arc a -> b has capacity 4611686018427387904; capacities must be at most 4611686018427387903."),
        (G(("a", "b", 2**70)), "a", "b", ftest.FlowError,
         "Arc a -> b has capacity 1180591620717411303424; capacities must be at most 4611686018427387903."),
        (G(("a", "b", "3")), "a", "b", TypeError,
         "Arc a -> b has capacity '3'; capacities must be integers or floats."),
        (G(("a", "b", 1)), "z", "b", ftest.FlowError, "Source z is not a node of the network."),
        (G(("a", "b", 1)), "a", "z", ftest.FlowError, "Sink z is not a node of the network."),
        (G(("a", "b", 1)), "a", "a", ftest.FlowError, "Node a is both the source and the sink."),
        (G(("a", "b", None), ("b", "c", None)), "a", "c", nx.NetworkXUnbounded,
         "Infinite capacity path, flow unbounded above."),
        (nx.MultiDiGraph([(0, 1)]), 0, 1, TypeError,
         "max_flow takes no multigraphs: two arcs from u to v would be one"),
        ([(0, 1)], 0, 1, TypeError, "max_flow takes a ftest.Graph or a NetworkX graph, not list"),
    ]
    for graph, s, t, kind, message in cases:
        with pytest.raises(kind) as caught:
            ftest.max_flow(graph, s, t)
        assert str(caught.value) == message
    with pytest.raises(ValueError) as caught:
        ftest.max_flow(G(("a", "b", 1)), "a", "b", "simplex")
    assert str(caught.value) == (
        'unknown algorithm "simplex"; the algorithms are automatic, push-relabel, dinic, '
        "edmonds-karp, ford-fulkerson, boykov-kolmogorov, incremental-bfs, pseudoflow")


def digraph(*edges, directed=True):
    """A NetworkX graph of edges (u, v, capacity), None standing for no capacity attribute."""
    G = nx.DiGraph() if directed else nx.Graph()
    for u, v, c in edges:
        G.add_edge(u, v, **({} if c is None else {"capacity": c}))
    return G


INF = math.inf


@pytest.mark.parametrize("what,G", [
    # The source's own finite outflow is no bound here: its arc is infinite.
    ("infinite out of the source", digraph(("s", "a", INF), ("a", "t", 5))),
    ("infinite into the sink", digraph(("s", "a", 5), ("a", "t", INF), ("s", "t", 2))),
    ("whole floats", digraph(("s", "a", 3.0), ("a", "t", 2), ("s", "t", 1.0), ("a", "s", 0.0))),
    ("inf and no attribute", digraph(("s", "a", 4), ("a", "b", INF), ("b", "a", None),
                                     ("b", "t", 3), ("s", "b", 2))),
    ("a loop and arcs back", digraph(("s", "s", INF), ("t", "s", INF), ("s", "a", 6),
                                     ("a", "t", 4), ("t", "a", INF))),
    ("undirected", digraph(("s", 1, INF), (1, 2, 5), ("s", 2, 3), (2, 3, None), (3, "t", 7),
                           directed=False)),
    ("finite capacities past 2**62 beside an infinite arc",
     digraph(("s", "a", MAX), ("s", "b", MAX), ("a", "t", None), ("b", "t", 7))),
    ("each infinite arc carries 2**62-1", digraph(("s", "a", MAX), ("s", "b", MAX), ("a", "t", INF),
                                                  ("b", "t", None))),
    ("the solver's cut crosses an infinite arc", digraph(("s", "u", None), ("u", "t", MAX))),
    ("past 64 bits", digraph(*[("s", m, MAX) for m in range(20)],
                             *[(m, "t", None) for m in range(10)],
                             *[(m, "t", MAX) for m in range(10, 20)])),
])
def test_infinite_capacities_as_networkx_reads_them(what, G):
    expected = nx.maximum_flow_value(G, "s", "t")
    for algorithm in ftest.algorithms:
        r = ftest.max_flow(G, "s", "t", algorithm)
        assert r.value == expected and type(r.value) is int, algorithm
        assert r.check(), algorithm
        # The cut proves the value, and holds no infinite arc.
        assert sum(c for _, _, c in r.cut) == expected, algorithm
        assert all(G[u][v].get("capacity", INF) != INF for u, v, _ in r.cut), algorithm


@pytest.mark.parametrize("seed", range(200))
def test_random_networks_with_infinite_arcs_against_networkx(seed):
    rng = random.Random(seed)
    n = rng.randrange(2, 10)
    G = nx.DiGraph()
    G.add_nodes_from(range(n))
    for _ in range(rng.randrange(0, 3 * n)):
        c = rng.choice([None, INF, 0, float(rng.randrange(10)), rng.randrange(1, 10), MAX,
                        rng.randrange(MAX)])
        G.add_edge(rng.randrange(n), rng.randrange(n), **({} if c is None else {"capacity": c}))
    s, t = rng.sample(range(n), 2)
    # NetworkX sums floats as floats: its reference has the whole floats as ints, to be exact.
    H = G.copy()
    for _, _, data in H.edges(data=True):
        if data.get("capacity", INF) != INF:
            data["capacity"] = int(data["capacity"])
    try:
        expected = nx.maximum_flow_value(H, s, t)
    except nx.NetworkXUnbounded:
        with pytest.raises(nx.NetworkXUnbounded):
            ftest.max_flow(G, s, t)
        return
    try:
        r = ftest.max_flow(G, s, t)
    except ftest.FlowError as e:
        # Only where an infinite arc must carry more than an arc holds.
        assert str(e) == TOO_MUCH and expected > MAX, f"seed {seed}"
        return
    assert r.value == expected, f"seed {seed}"
    assert r.check() and sum(c for _, _, c in r.cut) == expected, f"seed {seed}"


TOO_MUCH = ("The maximum flow carries more than 4611686018427387903 on an arc of infinite "
            "capacity, more than the solvers hold on one arc.")


def test_capacities_that_are_refused_by_value():
    cases = [
        (3.5, "Arc a -> b has capacity 3.5; capacities must be whole numbers or infinite."),
        (math.nan, "Arc a -> b has capacity nan; capacities must be whole numbers or infinite."),
        (-INF, "Arc a -> b has capacity -inf; capacities must be 0 or more."),
        (-1.0, "Arc a -> b has capacity -1.0; capacities must be 0 or more."),
        (2.0**62, "Arc a -> b has capacity 4.611686018427388e+18; capacities must be at most "
                  "4611686018427387903."),
        (1e300, "Arc a -> b has capacity 1e+300; capacities must be at most 4611686018427387903."),
    ]
    for c, message in cases:
        with pytest.raises(ftest.FlowError) as caught:
            ftest.max_flow(digraph(("a", "b", c)), "a", "b")
        assert str(caught.value) == message
    # The largest whole float below 2**62 is taken.
    below = math.nextafter(2.0**62, 0)
    assert ftest.max_flow(digraph(("a", "b", below)), "a", "b").value == int(below)
    # An infinite arc that would have to carry more than 2**62-1: NetworkX answers, we cannot.
    G = digraph(("s", "a", MAX), ("s", "b", MAX), ("a", "c", None), ("b", "c", INF), ("c", "t", INF))
    assert nx.maximum_flow_value(G, "s", "t") == 2 * MAX
    with pytest.raises(ftest.FlowError) as caught:
        ftest.max_flow(G, "s", "t")
    assert str(caught.value) == TOO_MUCH


def test_networkx_conventions():
    # No capacity attribute: infinite, as in NetworkX, while no such path joins source and sink.
    G = nx.DiGraph()
    G.add_edge("s", "a", capacity=5)
    G.add_edge("a", "b")
    G.add_edge("b", "t", capacity=3)
    G.add_edge("s", "b", capacity=2)
    G.add_edge("b", "a")
    assert ftest.max_flow(G, "s", "t").value == nx.maximum_flow_value(G, "s", "t") == 3
    # Another attribute name; undirected graphs carry flow either way.
    U = nx.Graph()
    U.add_edge(0, 1, weight=4)
    U.add_edge(1, 2, weight=3)
    U.add_edge(0, 2, weight=1)
    U.add_edge(2, 2, weight=9)
    r = ftest.max_flow(U, 2, 0, capacity="weight")
    assert r.value == nx.maximum_flow_value(U, 2, 0, capacity="weight") == 4
    assert r.check()
    assert r.source_side == {2}
    assert ftest.max_flow(nx.DiGraph([(0, 1, {"capacity": True})]), 0, 1).value == 1


def test_solving_releases_the_gil():
    rng = random.Random(7)
    n = 200
    G = nx.DiGraph()
    G.add_edges_from((rng.randrange(n), rng.randrange(n), {"capacity": rng.randrange(1, 100)})
                     for _ in range(2000))
    G.add_nodes_from([0, 1])
    g = ftest.Graph.from_networkx(G, label="capacity")
    expected = nx.maximum_flow_value(G, 0, 1)
    results = []
    assert runs_unlocked(lambda: results.append(ftest.max_flow(g, 0, 1)))
    assert runs_unlocked(lambda: results.append(ftest.max_flow(G, 0, 1)))
    assert [r.value for r in results] == [expected, expected]
    assert runs_unlocked(results[0].check)
    assert not runs_unlocked(lambda: results[0].flows)  # the witness: this holds the GIL


# A chain 0 -> 1 -> 2 -> 3 whose first two arcs are both minimum cuts, and a dead end 3 -> 5.
CHAIN = [(0, 1, 2), (1, 2, 2), (2, 3, 5), (3, 5, 1)]


def test_both_minimum_cuts_on_a_graph_and_on_networkx():
    g = network(*[(u, v, str(c)) for u, v, c in CHAIN])
    G = nx.DiGraph()
    G.add_weighted_edges_from(CHAIN, weight="capacity")
    for net in [g, G]:
        for algorithm in ftest.algorithms:
            r = ftest.max_flow(net, 0, 3, algorithm)
            assert r.value == 2
            assert r.source_side == {0} and r.sink_side == {2, 3}
            assert r.cut == [(0, 1, 2)] == r.cut() == r.cut(side="source")
            assert r.cut(side="sink") == [(1, 2, 2)]
    with pytest.raises(ValueError, match='unknown side "middle"; the sides are source, sink'):
        ftest.max_flow(g, 0, 3).cut("middle")


def test_sink_side_with_infinite_arcs_is_that_of_the_network():
    # 0 -> 1 infinite, 1 -> 2 capacity 3, 2 -> 3 infinite: the sink side is {2, 3}.
    G = nx.DiGraph()
    G.add_edge(0, 1)
    G.add_edge(1, 2, capacity=3)
    G.add_edge(2, 3, capacity=math.inf)
    r = ftest.max_flow(G, 0, 3)
    assert r.value == 3 and r.source_side == {0, 1} and r.sink_side == {2, 3}
    assert r.cut("sink") == [(1, 2, 3)]


def test_read_dimacs_gives_a_network_for_max_flow(examples, tmp_path):
    g, s, t = ftest.read_dimacs(examples / "flow.max")
    assert (s, t) == (1, 4)
    # The two parallel arcs 1 -> 2 are one, their capacities added.
    assert sorted(g.arcs()) == [
        (1, 2, b"3"), (1, 3, b"2"), (2, 3, b"1"), (2, 4, b"2"), (3, 2, b"5"), (3, 4, b"3"),
        (4, 1, b"7"),
    ]
    r = ftest.max_flow(g, s, t)
    assert r.value == 5 and r.check()
    (tmp_path / "bare.max").write_text("p max 9 1\na 2 7 4\n")
    g, s, t = ftest.read_dimacs(str(tmp_path / "bare.max"))
    assert (s, t) == (None, None) and g.nodes_sorted() == [2, 7]
    (tmp_path / "bad.max").write_text("p max 2 1\na 1 3 5\n")
    with pytest.raises(ftest.FileFormatError) as e:
        ftest.read_dimacs(tmp_path / "bad.max")
    assert str(e.value) == "line 2: node 3 is out of range 1 ... 2: a 1 3 5"
    with pytest.raises(FileNotFoundError):
        ftest.read_dimacs(tmp_path / "missing.max")


def test_flow_graph_of_a_networkx_flow_is_a_digraph_with_flows():
    G = nx.DiGraph()
    G.add_edge("s", "a")  # infinite
    G.add_edge("a", "t", capacity=2)
    G.add_edge("s", "t", capacity=4.0)
    r = ftest.max_flow(G, "s", "t")
    F = r.flow_graph()
    assert isinstance(F, nx.DiGraph) and list(F.nodes) == ["s", "a", "t"]
    assert F.edges["s", "a"] == {"flow": 2, "capacity": math.inf}
    assert F.edges["a", "t"] == {"flow": 2, "capacity": 2}
    assert F.edges["s", "t"] == {"flow": 4, "capacity": 4}
    assert nx.maximum_flow_value(F, "s", "t") == r.value == 6
