"""networkx_cost.py FILE.min networkx|ftest: networkx.network_simplex or ftest.min_cost_flow on a
DIMACS minimum-cost file read into a NetworkX graph (a MultiDiGraph when the file has parallel
arcs, else a DiGraph), nodes 1 ... n with demand -supply. Prints "cost C" (or "cost
infeasible") and "solve_seconds S": the whole call, for ftest.min_cost_flow its conversion of
the graph and the flow dict it returns included. Lower bounds go into the demands first."""

import sys
import time

import networkx as nx


def read(path):
    supply = {}
    arcs = []
    fixed = 0
    nodes = 0
    with open(path) as f:
        for line in f:
            if line.startswith("p"):
                nodes = int(line.split()[2])
            elif line.startswith("n"):
                _, u, s = line.split()
                supply[int(u)] = int(s)
            elif line.startswith("a"):
                _, u, v, low, cap, cost = line.split()
                u, v, low, cap, cost = int(u), int(v), int(low), int(cap), int(cost)
                if low:
                    supply[u] = supply.get(u, 0) - low
                    supply[v] = supply.get(v, 0) + low
                    fixed += low * cost
                arcs.append((u, v, cap - low, cost))
    parallel = len({(u, v) for u, v, _, _ in arcs}) != len(arcs)
    G = nx.MultiDiGraph() if parallel else nx.DiGraph()
    G.add_nodes_from((u, {"demand": -supply.get(u, 0)}) for u in range(1, nodes + 1))
    G.add_edges_from((u, v, {"capacity": c, "weight": w}) for u, v, c, w in arcs)
    return G, fixed


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("networkx", "ftest"):
        print("usage: networkx_cost.py FILE.min networkx|ftest", file=sys.stderr)
        return 2
    G, fixed = read(sys.argv[1])
    if sys.argv[2] == "ftest":
        import ftest

        solve = ftest.min_cost_flow
    else:
        solve = nx.network_simplex
    start = time.perf_counter()
    try:
        cost, _ = solve(G)
        answer = str(cost + fixed)
    except nx.NetworkXUnfeasible:
        answer = "infeasible"
    end = time.perf_counter()
    print(f"cost {answer}\nsolve_seconds {end - start:.6f}\nmethod {sys.argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
