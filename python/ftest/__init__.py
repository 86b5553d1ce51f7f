"""Immutable labelled graphs, their text format and maximum flows, at C++ speed.

    >>> import ftest
    >>> g = ftest.Graph().new_node(0).new_node(1).new_arc(0, 1, "road")
    >>> g.find_arc(0, 1)
    b'road'
    >>> ftest.Graph().new_node(0).nodes()
    [0]

Graphs are values: every update returns a new graph and leaves the old one as
it was. ftest.read and Graph.write read and write the graph text format
exactly as the ftest program does; ftest.read_dimacs reads a DIMACS max-flow
file. Graph.from_networkx and Graph.to_networkx convert from and to NetworkX,
when it is installed (it is not needed otherwise).
"""

import os

from ._ftest import (
    ArcIterator,
    FileFormatError,
    FlowError,
    FlowResult,
    FlowSolver,
    Graph,
    GraphError,
    algorithms,
    read,
)
from ._ftest import __version__ as _version
from ._ftest import _capacities, _max_flow_graph, _max_flow_networkx, _read_dimacs
from ._ftest import _max_flow_warm
from ._ftest import CostResult, cost_algorithms
from ._ftest import _max_flow_min_cost_networkx, _min_cost_flow_networkx, _min_cost_max_flow_graph

__version__ = _version

__all__ = [
    "ArcIterator",
    "CostResult",
    "CutArcs",
    "FileFormatError",
    "FlowError",
    "FlowResult",
    "FlowSolver",
    "Graph",
    "GraphError",
    "algorithms",
    "cost_algorithms",
    "max_flow",
    "max_flow_min_cost",
    "min_cost_flow",
    "min_cost_max_flow",
    "read",
    "read_dimacs",
]


def read_dimacs(path):
    """read_dimacs(path) -> (Graph, source, sink)

    Reads the DIMACS max-flow file at path (str, bytes or os.PathLike) as the
    fflow program reads it, and returns the network as a Graph whose labels
    are the capacities, which max_flow reads, with the file's source and sink
    (the nodes of its "n ID s" and "n ID t" lines, or None where it has none):

        g, s, t = ftest.read_dimacs("flow.max")
        r = ftest.max_flow(g, s, t)

    The nodes are those that an arc or an n line names, by their numbers;
    parallel arcs (the same tail and head) are one arc, at the place of the
    first, labelled with the sum of their capacities (max_flow refuses a sum
    above 2**62-1). Raises FileFormatError for a line that breaks the format,
    its message as fflow words it ("line 2: node 3 is out of range 1 ... 2:
    a 1 3 5"), and OSError when the file cannot be opened or read. Releases
    the GIL while reading.
    """
    return _read_dimacs(os.fsencode(path))


class CutArcs(list):
    """The arcs (u, v, capacity) of a minimum cut: FlowResult.cut.

    As a list, the arcs leaving the smallest source side (the nodes the source
    reaches in the final residual network); called, cut(side="source") gives
    the same and cut(side="sink") the arcs entering the sink side (the nodes
    that reach the sink there), the cut of the largest source side. The
    capacities of either add up to the value. On a Graph they are in
    ascending order of (u, v), on a NetworkX graph in the order of its
    adjacency.
    """

    def __init__(self, arcs, result):
        """CutArcs(arcs, result): the arcs, and the result whose other cut a call gives."""
        super().__init__(arcs)
        self._result = result

    def __call__(self, side="source"):
        """cut(side="source") -> list: the arcs of the cut of that side, "source" or "sink"."""
        return self._result._cut(side)


FlowResult.cut = property(
    lambda self: CutArcs(self._cut("source"), self),
    doc=CutArcs.__doc__,
)


def max_flow(network, source, sink, algorithm="automatic", *, capacity="capacity", warm=None):
    """max_flow(network, source, sink, algorithm="automatic", *, capacity="capacity", warm=None) -> FlowResult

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
    on long one-way level graphs, pseudoflow on others; the result's
    algorithm names the one that ran),
    "push-relabel", "dinic", "edmonds-karp", "ford-fulkerson" (slow:
    depth-first augmenting paths), "boykov-kolmogorov" (fast on vision
    grids), "incremental-bfs" (the same search trees kept breadth-first) or
    "pseudoflow" (Hochbaum's pseudoflow algorithm). All give the same value,
    source side and cut; the flows may differ.

    Raises FlowError when the source or the sink is not a node, when they are
    the same node, or for the first arc (in the order of Graph.arcs(), or of
    the NetworkX adjacency) whose label or capacity is not a capacity, naming
    the arc and the value: a negative one, one past 2**62-1, and floats that
    are no whole number (3.5, nan) or -inf ("Arc a -> b has capacity 3.5;
    capacities must be whole numbers or infinite."); TypeError for a capacity
    that is neither an int nor a float. Releases the GIL while solving.

    With NetworkX, ftest.max_flow(G, s, t).value is
    networkx.maximum_flow_value(G, s, t) wherever both answer.

    Graph versions, warm: with warm=previous, a result of max_flow on a
    Graph, the network is solved from previous's flow. Graphs are values, so
    a changed network is a new version that shares almost everything with
    the one before; the two are compared, skipping what they share, at a cost
    in proportion to the changes (a network built apart from the one before
    shares nothing, and costs a pass over both). Arcs whose labels changed
    get their new capacities, the terminals may move; nodes or arcs added or
    removed compile the network anew, as a cold solve does. The result is
    what max_flow gives without warm (the same value, sides and cuts; flows
    that pass check()) and keeps what the next warm solve needs, the version
    and the solver, which the results of one chain share (the solver keeps
    the version it solved last, so any result of the chain may be given as
    warm, in any order). warm=True starts a chain from none. A previous result
    computed without warm, or with another algorithm, keeps no solver of its
    kind: this solve is cold and starts a chain. Only push-relabel,
    pseudoflow and automatic start from the flow; the other algorithms save
    the compiling.

        r = ftest.max_flow(g, s, t, warm=True)
        g = g.new_arc(3, 7, "40")
        r = ftest.max_flow(g, s, t, warm=r)
    """
    if isinstance(network, Graph):
        if warm is not None and warm is not False:
            return _max_flow_warm(network, source, sink, algorithm, warm)
        return _max_flow_graph(network, source, sink, algorithm)
    if warm is not None and warm is not False:
        raise TypeError("warm solves Graph versions; for other networks use a FlowSolver")
    if hasattr(network, "is_multigraph") and hasattr(network, "adj"):
        return _max_flow_networkx(network, source, sink, algorithm, capacity)
    raise TypeError(
        f"max_flow takes a ftest.Graph or a NetworkX graph, not {type(network).__name__}"
    )


# --- Minimum-cost flows ---------------------------------------------------------------------


def min_cost_flow(
    G, demand="demand", capacity="capacity", weight="weight", *, algorithm="automatic"
):
    """min_cost_flow(G, demand="demand", capacity="capacity", weight="weight", *, algorithm="automatic") -> (cost, flow_dict)

    A flow of minimum cost that meets the demands of the nodes of a NetworkX
    DiGraph or MultiDiGraph, as networkx.network_simplex(G, demand, capacity,
    weight) gives it: cost is the total cost, an int, and flow_dict[u][v] the
    flow on the edge u -> v (flow_dict[u][v][key] in a multigraph), for every
    node u and every edge, zeros included, in G's order. One line switches:

        cost, flow = ftest.min_cost_flow(G)       # for networkx.network_simplex(G)

    As in NetworkX, a node's demand is what it takes in (negative: it sends;
    no attribute: 0), and the demands must add up to 0; an edge without a
    capacity attribute, or with capacity math.inf, has infinite capacity;
    no weight attribute is weight 0. Demands, capacities and weights are ints
    (or floats that are whole numbers), capacities 0 to 2**62-1, weights
    -2**62 to 2**62-1, demands at most 2**62-1 in absolute value; the cost and
    every sum are exact. An infinite edge is solved with a finite stand-in
    that some optimal flow fits under (the supplies plus the finite
    capacities), so the answer is exact; where that bound passes 2**62-1 and
    the answer would depend on the stand-in, FlowError "The minimum-cost flow
    carries more than 4611686018427387903 on an arc of infinite capacity, more
    than the solvers hold on one arc." is raised instead.

    Raises NetworkX's exceptions with its messages where NetworkX raises them:
    NetworkXNotImplemented for an undirected graph, NetworkXError for no
    nodes ("graph has no nodes"), an infinite demand ("node 'a' has infinite
    demand") or an infinite weight ("edge ('a', 'b') has infinite weight"),
    NetworkXUnfeasible when the demands do not add up to 0, for a negative
    capacity ("edge ('a', 'b') has negative capacity") and when no flow meets
    the demands ("no flow satisfies all node demands"), and NetworkXUnbounded
    for a cycle of negative cost and infinite capacity ("negative cycle with
    infinite capacity found") when some flow meets the demands. FlowError for
    values beyond the ranges above, and for floats that are no whole number
    (NetworkX computes with those in floating point; this does not); TypeError
    for values that are no number.

    algorithm is one of ftest.cost_algorithms: "automatic" (the default),
    "network-simplex", "cost-scaling" or "successive-shortest-paths"; all give
    the same cost, the flows may differ. Releases the GIL while solving.
    """
    return _min_cost_flow_networkx(G, demand, capacity, weight, algorithm)


def max_flow_min_cost(G, s, t, capacity="capacity", weight="weight", *, algorithm="automatic"):
    """max_flow_min_cost(G, s, t, capacity="capacity", weight="weight", *, algorithm="automatic") -> flow_dict

    A maximum flow from s to t of minimum cost among the maximum flows, in a
    NetworkX DiGraph (or Graph: each edge an arc both ways), as
    networkx.max_flow_min_cost(G, s, t, capacity, weight) gives it: the dict
    of dicts flow_dict[u][v] of every edge's flow, zeros included.
    Capacities and weights as for min_cost_flow (an edge without capacity is
    infinite). Node demands play no part (NetworkX's max_flow_min_cost adds
    those of nodes other than s and t to the flow's: with demands there, use
    min_cost_flow). Raises NetworkXError for a multigraph, when s or t is not a
    node ("node 9 not in graph") or s is t, NetworkXUnfeasible for a negative
    capacity, NetworkXUnbounded for a path of infinite edges from s to t
    ("Infinite capacity path, flow unbounded above.") and for a cycle of
    negative cost and infinite capacity; FlowError as min_cost_flow. Releases
    the GIL while solving.
    """
    return _max_flow_min_cost_networkx(G, s, t, capacity, weight, algorithm)


def min_cost_max_flow(network, source, sink, algorithm="automatic"):
    """min_cost_max_flow(network, source, sink, algorithm="automatic") -> CostResult

    A maximum flow from source to sink of minimum cost among the maximum
    flows, on a Graph whose labels are CAPACITY@COST as the fflow program
    reads them: b"12@3" is capacity 12 at cost 3 per unit, b"12" capacity 12
    at cost 0; integers with an optional sign, digits and underscores,
    capacities 0 to 2**62-1, costs -2**62 to 2**62-1. The result's value and
    cost are exact ints, its potentials the certificate that check()
    verifies. algorithm is one of ftest.cost_algorithms. Raises FlowError
    when the source or the sink is not a node, when they are the same node,
    or for the first arc (in the order of Graph.arcs()) whose label is no
    CAPACITY@COST or whose numbers are out of range, naming the arc. Releases
    the GIL while solving.
    """
    if not isinstance(network, Graph):
        raise TypeError(f"min_cost_max_flow takes a ftest.Graph, not {type(network).__name__}")
    return _min_cost_max_flow_graph(network, source, sink, algorithm)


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


def _from_networkx(G, label="label", *, return_mapping=False):
    """Graph.from_networkx(G, label="label", *, return_mapping=False) -> Graph

    The graph with G's nodes, in G's order, then G's edges in G's order, each
    labelled with its attribute `label`: bytes as they are, str as UTF-8, an
    int in decimal (so Graph.from_networkx(G, label="capacity") gives labels
    that max_flow reads as capacities), no attribute as the empty label. An
    undirected G gives two arcs per edge, one each way. The first node of G
    ends up last in graph order, as if read from a file.

    Nodes may be any hashable values: an int node (not a bool) keeps its
    value as identifier, every other node gets the next identifier above the
    largest int node (from 0 when there is none), in G's order. With
    return_mapping, returns (graph, mapping) instead, mapping the dict from
    each node of G to its identifier, for reading results back:

        g, ids = ftest.Graph.from_networkx(G, label="capacity", return_mapping=True)
        r = ftest.max_flow(g, ids["s"], ids["t"])
    """
    _networkx()
    if G.is_multigraph():
        raise TypeError("multigraphs have no graph of their own here: two arcs from u to v are one")

    def is_id(u):
        return isinstance(u, int) and not isinstance(u, bool)

    # int nodes keep their value, which may have been seen before as a bool (1 == True): those
    # are one node for NetworkX too.
    mapping = {}
    next_id = max((u for u in G.nodes if is_id(u)), default=-1) + 1
    for u in G.nodes:
        if is_id(u):
            mapping[u] = u
        else:
            mapping[u] = next_id
            next_id += 1
    g = Graph()
    for u in G.nodes:
        g = g.new_node(mapping[u])
    directed = G.is_directed()
    for u, v, value in G.edges(data=label):
        text = _label_of(value, label, u, v)
        g = g.new_arc(mapping[u], mapping[v], text)
        if not directed and u != v:
            g = g.new_arc(mapping[v], mapping[u], text)
    return (g, mapping) if return_mapping else g


def _to_networkx(self, label="label", *, capacities=False):
    """g.to_networkx(label="label", *, capacities=False) -> networkx.DiGraph

    A NetworkX DiGraph with g's nodes in ascending order and an edge per arc,
    added in the order of g.arcs(), each with its label (bytes) as the edge
    attribute `label`. With capacities, each edge also gets its label read as
    a capacity, as max_flow reads it, as the int attribute `capacity`, so that

        networkx.maximum_flow_value(ftest.read(path).to_networkx(capacities=True), s, t)

    works on a capacity file; FlowError for the first label that is no
    capacity.
    """
    nx = _networkx()
    G = nx.DiGraph()
    G.add_nodes_from(self.nodes_sorted())
    if capacities:
        arcs = self.arcs()
        G.add_edges_from(
            (u, v, {label: text, "capacity": c})
            for (u, v, text), (_, _, c) in zip(arcs, _capacities(self))
        )
    else:
        G.add_edges_from((u, v, {label: text}) for u, v, text in self.arcs())
    return G


Graph.from_networkx = staticmethod(_from_networkx)
Graph.to_networkx = _to_networkx
