"""python-igraph's maximum flow on a DIMACS maximum-flow file, read with its own reader.

    python3 igraph_flow.py FILE.max

Prints "value V", "read_seconds R" and "solve_seconds S": the solve is the one call of
Graph.maxflow_value (igraph's C push-relabel), timed on its own clock.
"""
import sys
import time

import igraph

start = time.perf_counter()
g = igraph.Graph.Read_DIMACS(sys.argv[1], directed=True)
read_seconds = time.perf_counter() - start
start = time.perf_counter()
value = g.maxflow_value(g["source"], g["target"], capacity="capacity")
solve_seconds = time.perf_counter() - start
print("value %d\nread_seconds %.6f\nsolve_seconds %.6f" % (round(value), read_seconds, solve_seconds))
