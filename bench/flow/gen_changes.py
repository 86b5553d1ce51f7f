"""gen_changes.py FILE.max OUT BATCHES FRACTION SEED [files]

Writes OUT, a changes file for fflow --changes: BATCHES batches separated by empty lines, each
changing FRACTION of the arcs of the DIMACS max-flow file FILE.max at random (alternately up, to
more than twice the capacity, and down, to at most half of it), among the arcs whose ends no
other arc shares. With "files", also the changed network after each batch, as OUT.1.max,
OUT.2.max, ..., for cold runs of the same networks.
"""
import random
import sys


def main():
    src, out, batches, fraction, seed = sys.argv[1:6]
    batches, fraction, seed = int(batches), float(fraction), int(seed)
    write_files = len(sys.argv) > 6 and sys.argv[6] == "files"
    lines = open(src).read().split("\n")
    arcs = [i for i, line in enumerate(lines) if line.startswith("a ")]
    count = {}
    for i in arcs:
        ends = tuple(lines[i].split()[1:3])
        count[ends] = count.get(ends, 0) + 1
    unique = [i for i in arcs if count[tuple(lines[i].split()[1:3])] == 1]
    rng = random.Random(seed)
    per = max(1, int(len(arcs) * fraction))
    with open(out, "w") as f:
        for b in range(batches):
            if b:
                f.write("\n")
            for k, i in enumerate(rng.sample(unique, per)):
                _, u, v, c = lines[i].split()
                c = int(c)
                n = 2 * c + 1 + rng.randrange(10) if k % 2 == 0 else rng.randrange(c // 2 + 1)
                lines[i] = "a %s %s %d" % (u, v, n)
                f.write("%s %s %d\n" % (u, v, n))
            if write_files:
                with open("%s.%d.max" % (out, b + 1), "w") as g:
                    g.write("\n".join(lines))


if __name__ == "__main__":
    main()
