"""Immutable labelled graphs, their text format and maximum flows, at C++ speed."""

import os
from typing import Any, Final, Hashable, Iterator, Optional, Union

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Label = Union[bytes, bytearray, str]

__version__: Final[str]
algorithms: Final[tuple[str, ...]]

class GraphError(ValueError):
    """A node that must exist does not, or one that must not does."""

class FileFormatError(ValueError):
    """A line of a graph file that the reader cannot use."""

    line: bytes
    filename: Union[str, bytes]

class FlowError(ValueError):
    """A maximum flow that cannot be computed, or a result that fails its check."""

class Graph:
    """An immutable directed graph whose arcs carry byte-string labels."""

    GraphError: type[GraphError]
    def __init__(self) -> None:
        """The empty graph."""
    def new_node(self, id: int) -> Graph:
        """The graph with the new node id in front; raises GraphError if id is a node."""
    def new_arc(self, source: int, destination: int, label: _Label) -> Graph:
        """The graph with the arc set to label; raises GraphError if source is no node."""
    def node_exists(self, id: int) -> bool:
        """True when id is a node of the graph."""
    def __contains__(self, id: object) -> bool: ...
    def out_arcs(self, id: int) -> list[tuple[int, bytes]]:
        """The arcs (destination, label) leaving id, most recent first."""
    def find_arc(self, source: int, destination: int) -> Optional[bytes]:
        """The label of the arc from source to destination, or None."""
    def nodes(self) -> list[int]:
        """The nodes in graph order: the most recently changed first."""
    def nodes_sorted(self) -> list[int]:
        """The nodes in ascending order."""
    def arcs(self) -> Iterator[tuple[int, int, bytes]]:
        """The arcs (source, destination, label) in graph order."""
    def arc_count(self) -> int:
        """The number of arcs."""
    def __len__(self) -> int:
        """The number of nodes."""
    def __eq__(self, other: object) -> bool: ...
    __hash__: None  # type: ignore[assignment]
    def write(self, path: _Path) -> None:
        """Writes the graph in canonical form, replacing the file atomically.

        Raises OSError when the file cannot be written, and ValueError, leaving the file as
        it was, for a node outside -2**62 .. 2**62-1, which no graph file holds."""
    @staticmethod
    def from_networkx(G: Any, label: str = "label", *, return_mapping: bool = False) -> Any:
        """The graph of a NetworkX graph, labels from an edge attribute; int nodes keep their
        value, others are numbered after them. With return_mapping, (graph, {node: id})."""
    def to_networkx(self, label: str = "label", *, capacities: bool = False) -> Any:
        """A networkx.DiGraph of this graph, labels as the edge attribute label; with
        capacities, also each label read as a capacity as the int attribute capacity."""

class ArcIterator(Iterator[tuple[int, int, bytes]]):
    def __iter__(self) -> ArcIterator: ...
    def __next__(self) -> tuple[int, int, bytes]: ...

class FlowResult:
    """A maximum flow and a minimum cut."""

    @property
    def value(self) -> int: ...
    @property
    def flows(self) -> dict[tuple[Hashable, Hashable], int]: ...
    @property
    def source_side(self) -> frozenset[Hashable]: ...
    @property
    def sink_side(self) -> frozenset[Hashable]: ...
    @property
    def cut(self) -> CutArcs: ...
    @property
    def algorithm(self) -> str: ...
    @property
    def work(self) -> dict[str, int]: ...
    def check(self) -> bool:
        """True when the result is a maximum flow with a minimum cut; else raises FlowError."""
    def flow_graph(self) -> Any:
        """For a flow on a Graph: the network labelled FLOW/CAPACITY (a Graph); on a NetworkX
        graph: a networkx.DiGraph with the edge attributes flow and capacity."""

class FlowSolver:
    """A maximum-flow solver that keeps its network and its last flow: set_capacity and
    set_terminals change it, solve() solves it again from the last flow."""

    def __init__(
        self,
        network: Any,
        source: Hashable,
        sink: Hashable,
        algorithm: str = "automatic",
        *,
        capacity: str = "capacity",
    ) -> None:
        """Compiles the network (a Graph or a NetworkX graph, finite capacities) and solves it."""
    def set_capacity(self, u: Hashable, v: Hashable, capacity: Union[int, float]) -> None:
        """Gives the arc u -> v (both arcs of an undirected edge) a new capacity."""
    def set_terminals(self, source: Hashable, sink: Hashable) -> None:
        """Moves the source and the sink."""
    def solve(self) -> FlowResult:
        """A maximum flow of the network as it now is, from the last one."""
    @property
    def value(self) -> int: ...
    @property
    def result(self) -> FlowResult: ...
    @property
    def source(self) -> Hashable: ...
    @property
    def sink(self) -> Hashable: ...
    @property
    def network(self) -> Optional[Graph]: ...

class CutArcs(list[tuple[Hashable, Hashable, int]]):
    """The arcs leaving the smallest source side; cut(side="sink") those of the largest."""

    def __call__(self, side: str = "source") -> list[tuple[Hashable, Hashable, int]]: ...

def read(path: _Path) -> Graph:
    """Reads a graph file as the ftest program does."""

def read_dimacs(path: _Path) -> tuple[Graph, Optional[int], Optional[int]]:
    """Reads a DIMACS max-flow file as fflow does: (network, source, sink), parallel arcs
    merged; source and sink from the n lines, None where the file has none."""

def max_flow(
    network: Any,
    source: Hashable,
    sink: Hashable,
    algorithm: str = "automatic",
    *,
    capacity: str = "capacity",
    warm: Union[FlowResult, bool, None] = None,
) -> FlowResult:
    """A maximum flow from source to sink in a Graph or a NetworkX graph.

    warm=previous (a result of max_flow on a Graph, or True to start a chain): the Graph version
    solved from previous's flow, the changes found by comparing the two versions.

    NetworkX capacities: ints or whole floats in 0 .. 2**62-1, or infinite (math.inf, or no
    attribute). networkx.NetworkXUnbounded for a path of infinite arcs from source to sink;
    FlowError for bad capacities (3.5, nan, -inf, negative, past 2**62-1) and where a maximum
    flow would carry more than 2**62-1 on one infinite arc. The cut never holds an infinite arc.
    """

# --- Minimum-cost flows ---------------------------------------------------------------------

cost_algorithms: Final[tuple[str, ...]]

class CostResult:
    """A maximum flow of minimum cost on a Graph with CAPACITY@COST labels."""

    @property
    def value(self) -> int: ...
    @property
    def cost(self) -> int: ...
    @property
    def flows(self) -> dict[tuple[int, int], int]: ...
    @property
    def potentials(self) -> dict[int, int]: ...
    @property
    def algorithm(self) -> str: ...
    @property
    def work(self) -> dict[str, int]: ...
    def check(self) -> bool:
        """True when the result is a maximum flow of minimum cost, certified by its potentials;
        else raises FlowError."""

def min_cost_flow(
    G: Any,
    demand: str = "demand",
    capacity: str = "capacity",
    weight: str = "weight",
    *,
    algorithm: str = "automatic",
) -> tuple[int, dict[Hashable, dict[Hashable, Any]]]:
    """(cost, flow_dict) of a NetworkX DiGraph or MultiDiGraph, as networkx.network_simplex
    gives them, with NetworkX's exceptions; FlowError beyond 2**62-1 and for fractional values."""

def max_flow_min_cost(
    G: Any,
    s: Hashable,
    t: Hashable,
    capacity: str = "capacity",
    weight: str = "weight",
    *,
    algorithm: str = "automatic",
) -> dict[Hashable, dict[Hashable, int]]:
    """The flow dict of a cheapest maximum flow from s to t, as networkx.max_flow_min_cost."""

def min_cost_max_flow(
    network: Graph, source: int, sink: int, algorithm: str = "automatic"
) -> CostResult:
    """A cheapest maximum flow on a Graph whose labels are CAPACITY@COST (b"12@3", b"12")."""
