"""ftest.Graph: the store's order, its failures, immutability, labels and NetworkX interop."""

import pytest

import ftest


def build(*steps):
    """The graph of ("n", id) and ("e", source, destination, label) steps on the empty graph."""
    g = ftest.Graph()
    for step in steps:
        g = g.new_node(step[1]) if step[0] == "n" else g.new_arc(*step[1:])
    return g


WORKED = [("n", 0), ("n", 1), ("n", 2), ("e", 0, 1, "a"), ("e", 2, 0, "b"), ("e", 0, 2, "c")]


def test_worked_order_example():
    g = build(*WORKED)
    assert list(g.arcs()) == [(0, 2, b"c"), (0, 1, b"a"), (2, 0, b"b")]
    assert g.nodes() == [0, 2, 1]
    assert g.nodes_sorted() == [0, 1, 2]
    assert g.out_arcs(0) == [(2, b"c"), (1, b"a")]
    assert g.out_arcs(1) == []
    h = g.new_arc(0, 1, "d")
    assert h.out_arcs(0) == [(1, b"d"), (2, b"c")]
    assert h.nodes() == [0, 2, 1]
    assert len(h) == 3 and h.arc_count() == 3


def test_old_versions_are_unchanged_by_updates():
    versions = [ftest.Graph()]
    for step in WORKED + [("e", 0, 1, "d"), ("n", 7), ("e", 7, 7, "loop")]:
        g = versions[-1]
        versions.append(g.new_node(step[1]) if step[0] == "n" else g.new_arc(*step[1:]))
    expected_arcs = [
        [],
        [],
        [],
        [],
        [(0, 1, b"a")],
        [(2, 0, b"b"), (0, 1, b"a")],
        [(0, 2, b"c"), (0, 1, b"a"), (2, 0, b"b")],
        [(0, 1, b"d"), (0, 2, b"c"), (2, 0, b"b")],
        [(0, 1, b"d"), (0, 2, b"c"), (2, 0, b"b")],
        [(7, 7, b"loop"), (0, 1, b"d"), (0, 2, b"c"), (2, 0, b"b")],
    ]
    expected_nodes = [[], [0], [1, 0], [2, 1, 0], [0, 2, 1], [2, 0, 1], [0, 2, 1], [0, 2, 1],
                      [7, 0, 2, 1], [7, 0, 2, 1]]
    for i, g in enumerate(versions):
        assert list(g.arcs()) == expected_arcs[i], i
        assert g.nodes() == expected_nodes[i], i


def test_failed_updates_raise_the_store_messages_and_change_nothing():
    g = build(("n", 5), ("n", -1), ("e", 5, -1, "x"))
    cases = [
        (lambda: g.new_node(5), "Node 5 already exists in the graph."),
        (lambda: g.new_arc(-3, 5, "x"), "Node -3 does not exist in this graph."),
        (lambda: g.out_arcs(-3), "Node -3 does not exist in this graph."),
        (lambda: g.find_arc(-3, 5), "Node -3 does not exist in this graph."),
    ]
    for call, message in cases:
        with pytest.raises(ftest.GraphError) as caught:
            call()
        assert str(caught.value) == message
        assert isinstance(caught.value, ValueError)
        assert list(g.arcs()) == [(5, -1, b"x")] and g.nodes() == [5, -1]
    assert ftest.Graph.GraphError is ftest.GraphError


def test_arcs_to_nodes_without_an_entry():
    g = build(("n", 0), ("e", 0, 9, "x"))
    assert not g.node_exists(9) and 9 not in g
    assert g.nodes() == [0]
    assert list(g.arcs()) == [(0, 9, b"x")]
    assert g.find_arc(0, 9) == b"x"
    assert g.find_arc(0, 1) is None and g.find_arc(0, 0) is None


def test_setting_an_arc_twice_keeps_one_arc_with_the_second_label_in_front():
    g = build(("n", 0), ("e", 0, 1, "a"), ("e", 0, 2, "b"), ("e", 0, 1, "c"))
    assert g.out_arcs(0) == [(1, b"c"), (2, b"b")]


def test_labels_are_bytes_and_str_goes_in_as_utf8():
    g = build(("n", 0), ("e", 0, 1, "été"), ("e", 0, 2, b"\x00\xff"), ("e", 0, 3, bytearray(b"ba")),
              ("e", 0, 4, ""), ("e", 0, 5, "x" * 100))
    assert g.out_arcs(0) == [(5, b"x" * 100), (4, b""), (3, b"ba"), (2, b"\x00\xff"),
                             (1, "été".encode())]
    for bad in [5, None, 1.5]:
        with pytest.raises(TypeError):
            g.new_arc(0, 1, bad)
    with pytest.raises(UnicodeEncodeError):
        g.new_arc(0, 1, "\udc80")


def test_identifiers_cover_64_bits_and_no_more():
    g = build(("n", -(2**63)), ("n", 2**63 - 1), ("e", 2**63 - 1, -(2**63), "x"))
    assert g.nodes_sorted() == [-(2**63), 2**63 - 1]
    for bad in [2**63, -(2**63) - 1]:
        with pytest.raises(OverflowError):
            g.new_node(bad)
        assert bad not in g
    with pytest.raises(TypeError):
        g.new_node(1.0)
    assert "0" not in g and 1.0 not in g


def test_equality_is_the_same_sequences():
    a = build(*WORKED)
    assert a == build(*WORKED)
    # The same arcs, set in another order: another sequence.
    assert a != build(("n", 0), ("n", 1), ("n", 2), ("e", 0, 2, "c"), ("e", 0, 1, "a"), ("e", 2, 0, "b"))
    assert a != a.new_arc(0, 2, "C")
    assert a != a.new_node(3)
    assert a.new_arc(0, 2, "c") == a  # set again where it was: the same sequences
    assert ftest.Graph() == ftest.Graph()
    assert a != "a graph" and a != list(a.arcs())
    with pytest.raises(TypeError):
        hash(a)


def test_graphs_have_no_mutable_attributes():
    g = ftest.Graph()
    with pytest.raises(AttributeError):
        g.extra = 1


def test_arc_iterator_outlives_its_graph_and_is_lazy():
    it = build(*WORKED).arcs()
    assert iter(it) is it
    assert next(it) == (0, 2, b"c")
    assert list(it) == [(0, 1, b"a"), (2, 0, b"b")]
    with pytest.raises(StopIteration):
        next(it)


def test_large_graph_round_trip_through_operations():
    g = ftest.Graph()
    for i in range(2000):
        g = g.new_node(i)
    for i in range(2000):
        g = g.new_arc(i % 7, i, str(i))
    assert len(g) == 2000 and g.arc_count() == 2000
    assert g.out_arcs(3)[0] == (1998, b"1998")
    assert g.nodes()[:3] == [4, 3, 2]


def test_everything_public_has_a_docstring():
    missing = []
    for name in ftest.__all__:
        item = getattr(ftest, name)
        if callable(item) and not (item.__doc__ or "").strip():
            missing.append(name)
        for member, value in vars(item).items() if isinstance(item, type) else []:
            if member.startswith("_") and member not in ("__init__", "__len__", "__eq__",
                                                         "__contains__", "__next__"):
                continue
            if callable(value) or isinstance(value, property):
                if not (getattr(value, "__doc__", None) or "").strip():
                    missing.append(f"{name}.{member}")
    assert missing == []
    # The signatures lead the docstrings, as help() shows them.
    assert ftest.Graph.new_arc.__doc__.startswith("new_arc(source, destination, label) -> Graph")
    assert ftest.max_flow.__doc__.startswith("max_flow(network, source, sink, algorithm=")


nx = pytest.importorskip("networkx")


def test_to_networkx_and_back():
    g = build(*WORKED).new_arc(0, 9, b"\xff")
    G = g.to_networkx()
    assert isinstance(G, nx.DiGraph)
    assert list(G.nodes) == [0, 1, 2, 9]  # 9 has no entry, but NetworkX makes arc ends nodes
    assert G.edges[0, 2]["label"] == b"c" and G.edges[0, 9]["label"] == b"\xff"
    assert G.number_of_edges() == 4
    back = ftest.Graph.from_networkx(G)
    assert sorted(back.arcs()) == sorted(g.arcs())


def test_from_networkx_labels_and_order():
    G = nx.DiGraph()
    G.add_nodes_from([3, 1])
    G.add_edge(3, 1, label="a")
    G.add_edge(1, 3, label=b"b")
    G.add_edge(1, 5, capacity=7)
    g = ftest.Graph.from_networkx(G)
    assert list(g.arcs()) == [(1, 5, b""), (1, 3, b"b"), (3, 1, b"a")]
    assert g.nodes() == [1, 3, 5]
    assert list(ftest.Graph.from_networkx(G, label="capacity").arcs())[0] == (1, 5, b"7")
    U = nx.Graph([(0, 1)])
    assert sorted(ftest.Graph.from_networkx(U).arcs()) == [(0, 1, b""), (1, 0, b"")]
    with pytest.raises(TypeError):
        ftest.Graph.from_networkx(nx.MultiDiGraph([(0, 1)]))
    H = nx.DiGraph()
    H.add_edge(0, 1, label=1.5)
    with pytest.raises(TypeError):
        ftest.Graph.from_networkx(H)


def test_from_networkx_takes_any_hashable_nodes_and_gives_the_mapping():
    G = nx.DiGraph()
    G.add_edge("s", (1, 2), capacity=3)
    G.add_edge((1, 2), 7, capacity=2)
    G.add_edge(7, "t", capacity=5)
    g, ids = ftest.Graph.from_networkx(G, label="capacity", return_mapping=True)
    # int nodes keep their value; the others follow the largest, in G's order.
    assert ids == {"s": 8, (1, 2): 9, 7: 7, "t": 10}
    assert sorted(g.arcs()) == [(7, 10, b"5"), (8, 9, b"3"), (9, 7, b"2")]
    assert sorted(ftest.Graph.from_networkx(G).nodes()) == [7, 8, 9, 10]
    assert ftest.max_flow(g, ids["s"], ids["t"]).value == nx.maximum_flow_value(G, "s", "t")
    assert ftest.Graph.from_networkx(nx.DiGraph([("a", "b")]), return_mapping=True)[1] == {
        "a": 0,
        "b": 1,
    }


def test_to_networkx_with_capacities_is_a_network_for_networkx(examples):
    g = ftest.read(examples / "flow.graph")
    G = g.to_networkx(capacities=True)
    assert G.edges[0, 1] == {"label": b"16", "capacity": 16}
    assert nx.maximum_flow_value(G, 0, 5) == 23 == ftest.max_flow(g, 0, 5).value
    assert "capacity" not in g.to_networkx().edges[0, 1]
    bad = ftest.Graph().new_node(0).new_arc(0, 1, "road")
    with pytest.raises(ftest.FlowError, match=r"^Arc 0 -> 1 has the label road, not an integer"):
        bad.to_networkx(capacities=True)
