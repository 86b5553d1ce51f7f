"""NetworkX's maximum flow on a DIMACS maximum-flow file.

    python3 networkx_flow.py FILE.max

NetworkX has no DIMACS reader, so this reads the lines itself into a DiGraph (parallel arcs add
their capacities). Prints "value V", "read_seconds R" and "solve_seconds S": the solve is the
one call of networkx.maximum_flow_value (preflow-push, the library's default), timed on its own
clock. Meant for the small instances only: it is pure Python.
"""
import sys
import time

import networkx

start = time.perf_counter()
g = networkx.DiGraph()
source = sink = None
with open(sys.argv[1]) as f:
    for line in f:
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "a":
            u, v, c = int(fields[1]), int(fields[2]), int(fields[3])
            if g.has_edge(u, v):
                g[u][v]["capacity"] += c
            else:
                g.add_edge(u, v, capacity=c)
        elif fields[0] == "n":
            if fields[2] == "s":
                source = int(fields[1])
            else:
                sink = int(fields[1])
        elif fields[0] == "p":
            g.add_nodes_from(range(1, int(fields[2]) + 1))
read_seconds = time.perf_counter() - start
start = time.perf_counter()
value = networkx.maximum_flow_value(g, source, sink, capacity="capacity")
solve_seconds = time.perf_counter() - start
print("value %d\nread_seconds %.6f\nsolve_seconds %.6f" % (value, read_seconds, solve_seconds))
