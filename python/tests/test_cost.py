"""Minimum-cost flows: min_cost_flow and max_flow_min_cost against NetworkX, min_cost_max_flow on
Graphs with CAPACITY@COST labels."""

import math
import random

import pytest

import ftest
from support import runs_unlocked

nx = pytest.importorskip("networkx")

LIMIT = 2**62 - 1


def outcome(call):
    """(cost or flow, None) or (None, (exception type, message)): what call() gives."""
    try:
        return call(), None
    except Exception as e:  # noqa: BLE001 - the exception is what is compared
        return None, (type(e), str(e))


def edges_of(G):
    """(u, v, key or None, attributes) for every edge of G, both ways for an undirected one."""
    if G.is_multigraph():
        return [(u, v, k, d) for u, v, k, d in G.edges(keys=True, data=True)]
    out = [(u, v, None, d) for u, v, d in G.edges(data=True)]
    if not G.is_directed():
        out += [(v, u, None, d) for u, v, _, d in out if u != v]
    return out


def flow_on(flow, u, v, key):
    return flow[u][v] if key is None else flow[u][v][key]


def assert_flow(G, flow, supply):
    """flow has NetworkX's shape (every node, every edge, zeros included) and is within the
    capacities, and each node's net outflow is supply(node)."""
    assert set(flow) == set(G.nodes)
    for u in G.nodes:
        assert set(flow[u]) == set(G.adj[u])
    net = {u: 0 for u in G.nodes}
    for u, v, key, d in edges_of(G):
        f = flow_on(flow, u, v, key)
        assert type(f) is int and 0 <= f <= d.get("capacity", math.inf)
        net[u] += f
        net[v] -= f
    for u in G.nodes:
        assert net[u] == supply(u), u


def cost_of(G, flow):
    return sum(flow_on(flow, u, v, k) * d.get("weight", 0) for u, v, k, d in edges_of(G))


def random_network(rng, multigraph=False):
    """A small DiGraph (or MultiDiGraph): demands adding up to 0, some edges without a capacity
    (infinite), weights of both signs, loops and opposite arcs."""
    G = nx.MultiDiGraph() if multigraph else nx.DiGraph()
    n = rng.randint(1, 7)
    G.add_nodes_from(rng.sample(range(20), n))
    nodes = list(G.nodes)
    for _ in range(rng.randint(0, 3)):
        a, b = rng.choice(nodes), rng.choice(nodes)
        amount = rng.randint(1, 9)
        G.nodes[a]["demand"] = G.nodes[a].get("demand", 0) - amount
        G.nodes[b]["demand"] = G.nodes[b].get("demand", 0) + amount
    for _ in range(rng.randint(0, 3 * n)):
        attributes = {"weight": rng.randint(-4, 9)}
        if rng.random() < 0.8:
            attributes["capacity"] = rng.randint(0, 9)
        G.add_edge(rng.choice(nodes), rng.choice(nodes), **attributes)
    return G


@pytest.mark.parametrize("algorithm", ftest.cost_algorithms)
def test_min_cost_flow_answers_as_network_simplex_on_random_networks(algorithm):
    rng = random.Random(17)
    answered = 0
    for i in range(300):
        G = random_network(rng, multigraph=i % 5 == 4)
        theirs, their_error = outcome(lambda: nx.network_simplex(G))
        ours, our_error = outcome(lambda: ftest.min_cost_flow(G, algorithm=algorithm))
        assert our_error == their_error, (i, list(G.nodes(data=True)), list(G.edges(data=True)))
        if ours is None:
            continue
        answered += 1
        cost, flow = ours
        assert type(cost) is int and cost == theirs[0], i
        assert_flow(G, flow, lambda u: -G.nodes[u].get("demand", 0))
        assert cost_of(G, flow) == cost
    assert answered > 100  # the generator makes feasible networks, not only errors


@pytest.mark.parametrize("directed", [True, False])
def test_max_flow_min_cost_answers_as_networkx_on_random_networks(directed):
    rng = random.Random(5)
    for i in range(200):
        G = random_network(rng)
        for u in G.nodes:  # NetworkX's max_flow_min_cost also takes them in; this ignores them
            G.nodes[u].pop("demand", None)
        if not directed:
            G = G.to_undirected()
        s, t = rng.choice(list(G.nodes)), rng.choice(list(G.nodes))
        theirs, their_error = outcome(lambda: nx.max_flow_min_cost(G, s, t))
        ours, our_error = outcome(lambda: ftest.max_flow_min_cost(G, s, t))
        assert our_error == their_error, (i, s, t, list(G.edges(data=True)))
        if ours is None:
            continue
        value = sum(theirs[s].values()) - sum(f[s] for f in theirs.values() if s in f)
        assert_flow(G, ours, lambda u: value if u == s else -value if u == t else 0)
        assert cost_of(G, ours) == cost_of(G, theirs), i


def network(nodes=(), edges=(), kind=None):
    """A graph of (node, demand) pairs and (u, v, attributes) or (u, v, key, attributes) edges."""
    G = (kind or nx.DiGraph)()
    for u, d in nodes:
        G.add_node(u, demand=d)
    for *ends, attributes in edges:
        G.add_edge(*ends, **attributes)
    return G


def C(c, w=0):
    return {"capacity": c, "weight": w}


def W(w):
    return {"weight": w}


# (name, graph, cost): checked by hand.
HAND_CHECKED = [
    (
        "two routes, the cheap one full",
        network([(1, -3), (4, 3)], [(1, 2, C(2, 1)), (2, 4, W(1)), (1, 3, C(5, 3)), (3, 4, W(0))]),
        7,
    ),
    ("no demands, nothing to do", network([(1, 0)], [(1, 2, C(5, 3))]), 0),
    (
        "a negative cycle of finite capacity is saturated",
        network([], [(1, 2, C(3, -1)), (2, 1, W(0))]),
        -3,
    ),
    ("a negative loop is saturated", network([], [(1, 1, C(4, -1))]), -4),
    ("a negative arc on the way", network([("s", -2), ("t", 2)], [("s", "t", C(2, -5))]), -10),
    (
        "parallel arcs in a multigraph, cheapest first",
        network(
            [(1, -3), (2, 3)],
            [(1, 2, 0, C(2, 1)), (1, 2, 1, C(2, 2)), (1, 2, "k", C(2, 5))],
            nx.MultiDiGraph,
        ),
        4,
    ),
    ("whole floats are ints", network([(1, -2.0), (2, 2.0)], [(1, 2, C(3.0, 2.0))]), 4),
    ("an infinite capacity float", network([(1, -2), (2, 2)], [(1, 2, C(math.inf, 7))]), 14),
]


@pytest.mark.parametrize("name, G, cost", HAND_CHECKED, ids=[c[0] for c in HAND_CHECKED])
def test_min_cost_flow_hand_checked(name, G, cost):
    ours = ftest.min_cost_flow(G)
    assert ours[0] == cost == nx.network_simplex(G)[0]
    assert_flow(G, ours[1], lambda u: -G.nodes[u].get("demand", 0))


def test_max_flow_min_cost_on_networkx_documentation_example():
    G = nx.DiGraph()
    G.add_edges_from(
        [
            (1, 2, C(12, 4)), (1, 3, C(20, 6)), (2, 3, C(6, -3)), (2, 6, C(14, 1)), (3, 4, W(9)),
            (
                3,
                5,
                C(10, 5)), (4,
                2,
                C(19, 13)), (4,
                5,
                C(4, 0)), (5,
                7,
                C(28, 2)), (6,
                5,
                C(11, 1),
            ),
            (6, 7, W(8)), (7, 4, C(6, 6)),
        ]
    )
    flow = ftest.max_flow_min_cost(G, 1, 7)
    assert nx.cost_of_flow(G, flow) == 373
    assert sum(flow[1].values()) == nx.maximum_flow_value(G, 1, 7)


# (name, graph, exception, message): where NetworkX raises, the same exception and message.
NETWORKX_ERRORS = [
    (
        "undirected",
        network([], [(1, 2, W(1))], nx.Graph),
        nx.NetworkXNotImplemented,
        "not implemented for undirected type",
    ),
    ("no nodes", network(), nx.NetworkXError, "graph has no nodes"),
    (
        "infinite demand",
        network([("a", math.inf), ("b", 3)]),
        nx.NetworkXError,
        "node 'a' has infinite demand",
    ),
    (
        "demands not adding up",
        network([("a", 1), ("b", 0)]),
        nx.NetworkXUnfeasible,
        "total node demand is not zero",
    ),
    (
        "infinite weight, before a negative capacity",
        network([], [("a", "b", C(-1)), ("b", "a", W(-math.inf))]),
        nx.NetworkXError,
        "edge ('b', 'a') has infinite weight",
    ),
    (
        "negative capacity",
        network([], [("a", "b", C(-1))]),
        nx.NetworkXUnfeasible,
        "edge ('a', 'b') has negative capacity",
    ),
    (
        "negative capacity, multigraph",
        network([], [("a", "b", "k", C(-math.inf))], nx.MultiDiGraph),
        nx.NetworkXUnfeasible,
        "edge ('a', 'b', 'k') has negative capacity",
    ),
    (
        "infeasible",
        network([(1, -2), (2, 2)], [(1, 2, C(1))]),
        nx.NetworkXUnfeasible,
        "no flow satisfies all node demands",
    ),
    (
        "no arc",
        network([(1, -2), (2, 2)]),
        nx.NetworkXUnfeasible,
        "no flow satisfies all node demands",
    ),
    (
        "infeasible before unbounded",
        network([(1, -1), (2, 1), (3, 0)], [(3, 3, W(-1))]),
        nx.NetworkXUnfeasible,
        "no flow satisfies all node demands",
    ),
    (
        "negative cycle, infinite capacity",
        network([], [(1, 2, W(-1)), (2, 1, W(0))]),
        nx.NetworkXUnbounded,
        "negative cycle with infinite capacity found",
    ),
    (
        "negative loop, infinite capacity",
        network([], [(1, 1, C(math.inf, -1))]),
        nx.NetworkXUnbounded,
        "negative cycle with infinite capacity found",
    ),
]


@pytest.mark.parametrize(
    "name, G, error, message", NETWORKX_ERRORS, ids=[c[0] for c in NETWORKX_ERRORS]
)
def test_min_cost_flow_raises_as_networkx(name, G, error, message):
    with pytest.raises(error) as theirs:
        nx.network_simplex(G)
    assert str(theirs.value) == message
    with pytest.raises(error) as ours:
        ftest.min_cost_flow(G)
    assert type(ours.value) is type(theirs.value) and str(ours.value) == message


# (name, graph, exception, message): beyond what the solvers hold, and floats NetworkX takes.
OUR_ERRORS = [
    (
        "fractional demand",
        network([("a", -1.5), ("b", 1.5)]),
        ftest.FlowError,
        "Node a has demand -1.5; demands must be whole numbers.",
    ),
    (
        "large demand",
        network([("a", -(2**62)), ("b", 2**62)]),
        ftest.FlowError,
        "Node a has demand -4611686018427387904; demands must be at most 4611686018427387903 in absolute value.",
    ),
    (
        "fractional weight",
        network([], [("a", "b", W(0.5))]),
        ftest.FlowError,
        "Arc a -> b has weight 0.5; weights must be whole numbers.",
    ),
    (
        "large weight",
        network([], [("a", "b", W(2**62))]),
        ftest.FlowError,
        "Arc a -> b has weight 4611686018427387904; weights must be -4611686018427387904 to 4611686018427387903.",
    ),
    (
        "nan capacity",
        network([], [("a", "b", C(math.nan))]),
        ftest.FlowError,
        "Arc a -> b has capacity nan; capacities must be whole numbers or infinite.",
    ),
    (
        "large capacity",
        network([], [("a", "b", "k", C(2**62))], nx.MultiDiGraph),
        ftest.FlowError,
        "Arc a -> b (key k) has capacity 4611686018427387904; capacities must be at most 4611686018427387903.",
    ),
    (
        "weight no number",
        network([], [("a", "b", W("x"))]),
        TypeError,
        "Arc a -> b has weight 'x'; it must be an int or a float.",
    ),
    (
        "capacity None",
        network([], [("a", "b", C(None))]),
        TypeError,
        "Arc a -> b has capacity None; it must be an int or a float.",
    ),
]


@pytest.mark.parametrize("name, G, error, message", OUR_ERRORS, ids=[c[0] for c in OUR_ERRORS])
def test_min_cost_flow_refuses_what_it_cannot_hold(name, G, error, message):
    with pytest.raises(error) as e:
        ftest.min_cost_flow(G)
    assert str(e.value) == message


def test_max_flow_min_cost_raises_as_networkx():
    G = network([], [(1, 2, C(1)), (2, 3, W(1))])
    cases = [
        (
            network([], [(1, 2, {})], nx.MultiDiGraph),
            1,
            2,
            nx.NetworkXError,
            "MultiGraph and MultiDiGraph not supported (yet).",
        ),
        (G, 9, 2, nx.NetworkXError, "node 9 not in graph"),
        (G, 1, 9, nx.NetworkXError, "node 9 not in graph"),
        (G, 1, 1, nx.NetworkXError, "source and sink are the same node"),
        (G, 2, 3, nx.NetworkXUnbounded, "Infinite capacity path, flow unbounded above."),
        (
            network([], [(1, 2, C(-1))]),
            1,
            2,
            nx.NetworkXUnfeasible,
            "edge (1, 2) has negative capacity",
        ),
        (
            network([], [(1, 2, C(1)), (3, 4, W(-1)), (4, 3, W(0))]),
            1,
            2,
            nx.NetworkXUnbounded,
            "negative cycle with infinite capacity found",
        ),
    ]
    for G, s, t, error, message in cases:
        assert outcome(lambda: nx.max_flow_min_cost(G, s, t)) == (None, (error, message))
        assert outcome(lambda: ftest.max_flow_min_cost(G, s, t)) == (None, (error, message))


def test_min_cost_flow_is_exact_at_the_limits():
    # (2**62-1)**2 is far past 64 bits.
    G = network([("a", -LIMIT), ("b", LIMIT)], [("a", "b", C(LIMIT, LIMIT))])
    assert ftest.min_cost_flow(G) == (LIMIT * LIMIT, {"a": {"b": LIMIT}, "b": {}})
    # Infinite arcs whose bound (the supplies, 2 * (2**62-1)) passes what an arc holds, where
    # each arc carries no more than 2**62-1 anyway: exact.
    G = network(
        [("a", -LIMIT), ("b", -LIMIT), ("c", LIMIT), ("d", LIMIT)],
        [("a", "x", W(1)), ("b", "x", W(2)), ("x", "c", W(3)), ("x", "d", W(-1))],
    )
    cost, flow = ftest.min_cost_flow(G)
    assert cost == nx.network_simplex(G)[0] == LIMIT * (1 + 2 + 3 - 1)
    assert_flow(G, flow, lambda u: -G.nodes[u].get("demand", 0))
    # Where one infinite arc must carry 2 * (2**62-1): NetworkX answers, the solvers cannot.
    G.add_edge("x", "y")
    G.remove_edges_from([("x", "c"), ("x", "d")])
    G.add_edge("y", "c", capacity=LIMIT)
    G.add_edge("y", "d", capacity=LIMIT)
    assert nx.network_simplex(G)[1]["x"]["y"] == 2 * LIMIT
    with pytest.raises(ftest.FlowError, match="^The minimum-cost flow carries more than 4611686"):
        ftest.min_cost_flow(G)


def test_max_flow_min_cost_is_exact_at_the_limits():
    # Each infinite arc carries 2**62-1, all its stand-in holds here: exact.
    G = network(
        [], [("s", "a", C(LIMIT, 1)), ("s", "b", C(LIMIT, 2)), ("a", "t", W(3)), ("b", "t", W(-1))]
    )
    flow = ftest.max_flow_min_cost(G, "s", "t")
    assert flow == nx.max_flow_min_cost(G, "s", "t")
    assert nx.cost_of_flow(G, flow) == LIMIT * (1 + 2 + 3 - 1)
    # One infinite arc must carry 2 * (2**62-1).
    G = network(
        [],
        [("s", "a", C(LIMIT)), ("s", "b", C(LIMIT)), ("a", "c", W(0)), ("b", "c", W(0)), ("c", "t", W(0))],
    )
    assert nx.max_flow_min_cost(G, "s", "t")["c"]["t"] == 2 * LIMIT
    with pytest.raises(ftest.FlowError, match="^The minimum-cost flow carries more than 4611686"):
        ftest.max_flow_min_cost(G, "s", "t")


def test_min_cost_flow_releases_the_gil():
    G = network([(0, -5), (9, 5)], [(i, i + 1, C(5, i)) for i in range(9)])
    assert runs_unlocked(lambda: ftest.min_cost_flow(G))
    assert runs_unlocked(lambda: ftest.max_flow_min_cost(G, 0, 9))


def test_min_cost_flow_leaves_the_collector_as_it_was():
    import gc

    G = network([(1, -1), (2, 1)], [(1, 2, C(1, 1))])
    was = gc.isenabled()
    try:
        for enabled in (True, False):
            (gc.enable if enabled else gc.disable)()
            ftest.min_cost_flow(G)
            assert gc.isenabled() == enabled
    finally:
        (gc.enable if was else gc.disable)()


def test_unknown_algorithm():
    with pytest.raises(ValueError, match='^unknown algorithm "simplex"; the algorithms are automatic'):
        ftest.min_cost_flow(network([(1, 0)]), algorithm="simplex")


# --- Graphs with CAPACITY@COST labels --------------------------------------------------------


def graph(arcs, nodes=()):
    g = ftest.Graph()
    for u in sorted(set(nodes) | {u for u, _, _ in arcs} | {v for _, v, _ in arcs}, reverse=True):
        g = g.new_node(u)
    for u, v, label in arcs:
        g = g.new_arc(u, v, label)
    return g


@pytest.mark.parametrize("algorithm", ftest.cost_algorithms)
def test_min_cost_max_flow_on_a_graph(algorithm):
    # The arcs into 3 take 2 + 5: 0 -> 1 -> 3 at 1 + 1 per unit for 2, then 0 -> 1 -> 2 -> 3 at
    # 1 - 2 + 0 for the 2 more that 0 -> 1 holds, and 0 -> 2 -> 3 at 5 + 0 for the last 3.
    g = graph([(0, 1, "4@1"), (1, 3, "2@1"), (0, 2, "4@5"), (2, 3, "5"), (1, 2, "9@-2")])
    r = ftest.min_cost_max_flow(g, 0, 3, algorithm)
    assert (r.value, r.cost) == (7, 2 * 2 + 2 * (1 - 2 + 0) + 3 * 5)
    assert r.flows == {(0, 1): 4, (1, 3): 2, (0, 2): 3, (2, 3): 5, (1, 2): 2}
    assert set(r.potentials) == {0, 1, 2, 3} and r.check() is True
    for u, v, label in g.arcs():
        capacity, _, cost = label.partition(b"@")
        reduced = int(cost or 0) - r.potentials[u] + r.potentials[v]
        assert reduced >= 0 or r.flows[(u, v)] == int(capacity)
        assert reduced <= 0 or r.flows[(u, v)] == 0
    assert r.algorithm != "automatic" and isinstance(r.work, dict)
    assert repr(r) == f"<ftest.CostResult: value 7, cost 17, {r.algorithm}>"


def test_min_cost_max_flow_agrees_with_networkx_on_random_graphs():
    rng = random.Random(3)
    for i in range(100):
        arcs = {}
        for _ in range(rng.randint(1, 14)):
            arcs[(rng.randrange(6), rng.randrange(6))] = (rng.randint(0, 9), rng.randint(-3, 9))
        g = graph([(u, v, f"{c}@{w}") for (u, v), (c, w) in arcs.items()], nodes=[0, 5])
        r = ftest.min_cost_max_flow(g, 0, 5)
        assert r.check()
        G = nx.DiGraph()
        G.add_nodes_from(g.nodes())
        G.add_edges_from((u, v, C(c, w)) for (u, v), (c, w) in arcs.items())
        theirs = nx.max_flow_min_cost(G, 0, 5)
        assert r.cost == nx.cost_of_flow(G, theirs), i
        assert r.value == nx.maximum_flow_value(G, 0, 5)


def test_min_cost_max_flow_is_exact_at_the_limits():
    g = graph([(0, 1, f"{LIMIT}@{LIMIT}"), (0, 2, f"{LIMIT}@{-(2**62)}"), (2, 1, f"{LIMIT}")])
    r = ftest.min_cost_max_flow(g, 0, 1)
    assert (r.value, r.cost) == (2 * LIMIT, LIMIT * LIMIT - LIMIT * 2**62)
    assert r.check()


@pytest.mark.parametrize(
    "arcs, source, sink, message",
    [
        (
            [(0, 1, "3@x")],
            0,
            1,
            'Arc 0 -> 1 has the label "3@x", not a capacity and a cost; labels are CAPACITY@COST or CAPACITY, integers (as 12@3, cost 3 per unit, or 12 at cost 0).',
        ),
        ([(0, 1, b"\xff")], 0, 1, 'Arc 0 -> 1 has the label "\\xff", not a capacity and a cost;'),
        ([(0, 1, "-3@1")], 0, 1, "Arc 0 -> 1 has capacity -3; capacities must be 0 or more."),
        (
            [(0, 1, f"1@{2**62}")],
            0,
            1,
            "Arc 0 -> 1 has cost 4611686018427387904; costs must be -4611686018427387904 to 4611686018427387903.",
        ),
        ([(0, 1, "1@1")], 7, 1, "Source 7 is not a node of the network."),
        ([(0, 1, "1@1")], 0, 0, "Node 0 is both the source and the sink."),
    ],
)
def test_min_cost_max_flow_errors(arcs, source, sink, message):
    with pytest.raises(ftest.FlowError) as e:
        ftest.min_cost_max_flow(graph(arcs), source, sink)
    assert str(e.value).startswith(message)


def test_min_cost_max_flow_takes_graphs_and_releases_the_gil():
    with pytest.raises(TypeError, match="^min_cost_max_flow takes a ftest.Graph, not DiGraph$"):
        ftest.min_cost_max_flow(nx.DiGraph(), 0, 1)
    g = graph([(i, i + 1, f"5@{i}") for i in range(9)])
    assert runs_unlocked(lambda: ftest.min_cost_max_flow(g, 0, 9))
