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

from ._ftest import FileFormatError, Graph, GraphError, read

__all__ = ["FileFormatError", "Graph", "GraphError", "read"]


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
