"""Immutable labelled graphs, their text format and maximum flows, at C++ speed.

    >>> import ftest
    >>> g = ftest.Graph().new_node(0).new_node(1).new_arc(0, 1, "road")
    >>> g.find_arc(0, 1)
    b'road'
    >>> ftest.Graph().new_node(0).nodes()
    [0]

Graphs are values: every update returns a new graph and leaves the old one as
it was. ftest.read and Graph.write read and write the graph text format
exactly as the ftest program does. Graph.from_networkx and Graph.to_networkx
convert from and to NetworkX, when it is installed (it is not needed
otherwise).
"""

from ._ftest import (
    ArcIterator,
    FileFormatError,
    FlowError,
    FlowResult,
    Graph,
    GraphError,
    algorithms,
    read,
)
from ._ftest import __version__ as _version
from ._ftest import _max_flow_graph, _max_flow_networkx

__version__ = _version

__all__ = [
    "ArcIterator",
    "FileFormatError",
    "FlowError",
    "FlowResult",
    "Graph",
    "GraphError",
    "algorithms",
    "max_flow",
    "read",
]


def max_flow(network, source, sink, algorithm="automatic", *, capacity="capacity"):
    """max_flow(network, source, sink, algorithm="automatic", *, capacity="capacity") -> FlowResult

    A maximum flow from source to sink, with a minimum cut.

    network is a Graph, whose labels are read as capacities as the fflow
    program reads them (each label an integer from 0 to 2**62-1, written with
    an optional sign, digits and underscores), or a NetworkX DiGraph (or
    Graph, each edge an arc both ways) whose edges carry their capacity as the
    attribute named by capacity. There a capacity is an int from 0 to 2**62-1,
    a float that is such a whole number (3.0 is 3), or infinite: a float
    infinity (math.inf) or, as in NetworkX, no attribute at all. Sums of
    capacities may exceed 64 bits; the value is exact.

    Arcs of infinite capacity: when a path of them leads from source to sink,
    the flow is unbounded and networkx.NetworkXUnbounded is raised, as
    NetworkX raises it. Otherwise each is solved with a finite stand-in larger
    than the capacity of a cut of finite arcs (those leaving the nodes that
    the source reaches along infinite arcs, or those entering the nodes that
    reach the sink along them), which changes neither the value nor the
    minimum cut. The result's flows give what they carry; its cut and
    source_side are those of the network itself, so the cut never holds an
    infinite arc, and its capacities add up to the value. The stand-in is at
    most 2**62-1, the most the solvers hold on one arc: in the rare network
    whose every maximum flow carries more than that on some infinite arc
    (NetworkX answers there), FlowError "The maximum flow carries more than
    4611686018427387903 on an arc of infinite capacity, more than the solvers
    hold on one arc." is raised instead.

    algorithm is one of ftest.algorithms: "automatic" (the default, as for
    the fflow program: boykov-kolmogorov on grid-like networks, push-relabel
    on others; the result's algorithm names the one that ran),
    "push-relabel", "dinic", "edmonds-karp", "ford-fulkerson" (slow:
    depth-first augmenting paths), "boykov-kolmogorov" (fast on vision
    grids) or "incremental-bfs" (the same search trees kept breadth-first).
    All give the same value, source side and cut; the flows may
    differ.

    Raises FlowError when the source or the sink is not a node, when they are
    the same node, or for the first arc (in the order of Graph.arcs(), or of
    the NetworkX adjacency) whose label or capacity is not a capacity, naming
    the arc and the value: a negative one, one past 2**62-1, and floats that
    are no whole number (3.5, nan) or -inf ("Arc a -> b has capacity 3.5;
    capacities must be whole numbers or infinite."); TypeError for a capacity
    that is neither an int nor a float. Releases the GIL while solving.

    With NetworkX, ftest.max_flow(G, s, t).value is
    networkx.maximum_flow_value(G, s, t) wherever both answer.
    """
    if isinstance(network, Graph):
        return _max_flow_graph(network, source, sink, algorithm)
    if hasattr(network, "is_multigraph") and hasattr(network, "adj"):
        return _max_flow_networkx(network, source, sink, algorithm, capacity)
    raise TypeError(
        f"max_flow takes a ftest.Graph or a NetworkX graph, not {type(network).__name__}"
    )


def _networkx():
    try:
        import networkx
    except ImportError as e:  # pragma: no cover - depends on the machine
        raise ImportError("this needs NetworkX (the package networkx)") from e
    return networkx


def _label_of(value, attribute, u, v):
    if value is None:
        return b""
    if isinstance(value, (bytes, bytearray, str)):
        return value
    if isinstance(value, int) and not isinstance(value, bool):
        return str(value)
    raise TypeError(
        f"the {attribute!r} of arc {u!r} -> {v!r} is a {type(value).__name__}; "
        "labels must be bytes, str or int"
    )


def _from_networkx(G, label="label"):
    """Graph.from_networkx(G, label="label") -> Graph

    The graph with G's nodes, in G's order, then G's edges in G's order, each
    labelled with its attribute `label`: bytes as they are, str as UTF-8, an
    int in decimal (so Graph.from_networkx(G, label="capacity") gives labels
    that max_flow reads as capacities), no attribute as the empty label. Nodes
    must be integers. An undirected G gives two arcs per edge, one each way.
    The first node of G ends up last in graph order, as if read from a file.
    """
    _networkx()
    if G.is_multigraph():
        raise TypeError("multigraphs have no graph of their own here: two arcs from u to v are one")
    g = Graph()
    for u in G.nodes:
        if not isinstance(u, int) or isinstance(u, bool):
            raise TypeError(f"node {u!r} is a {type(u).__name__}; nodes must be integers")
        g = g.new_node(u)
    directed = G.is_directed()
    for u, v, value in G.edges(data=label):
        text = _label_of(value, label, u, v)
        g = g.new_arc(u, v, text)
        if not directed and u != v:
            g = g.new_arc(v, u, text)
    return g


def _to_networkx(self, label="label"):
    """g.to_networkx(label="label") -> networkx.DiGraph

    A NetworkX DiGraph with g's nodes in ascending order and an edge per arc,
    added in the order of g.arcs(), each with its label (bytes) as the edge
    attribute `label`.
    """
    nx = _networkx()
    G = nx.DiGraph()
    G.add_nodes_from(self.nodes_sorted())
    G.add_edges_from((u, v, {label: text}) for u, v, text in self.arcs())
    return G


Graph.from_networkx = staticmethod(_from_networkx)
Graph.to_networkx = _to_networkx
