"""Reads a weighted edge list with python-igraph's C reader and writes it back.

    python3 igraph_rw.py IN.ncol OUT.ncol

The edge list is what bench/gen writes beside a graph file: one "source destination weight"
line per arc line, the weight standing for the label. Vertex names are kept as given.
"""
import sys

import igraph

g = igraph.Graph.Read_Ncol(sys.argv[1], names=True, weights="if_present", directed=True)
g.write_ncol(sys.argv[2], names="name", weights="weight")
