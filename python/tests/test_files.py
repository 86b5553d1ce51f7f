"""ftest.read and Graph.write against the ftest program: the same bytes, the same failures."""

import errno
import os
import random
import stat

import pytest

import ftest
from support import runs_unlocked

# Inputs whose canonical form the program and the package must write identically.
INPUTS = {
    "road": b"n 0 0\nn 5 5\ne 0 1 road\n% a comment\ne 1 0 back\n",
    "empty": b"",
    "layout": b"   n 1 1   \n\t\n   % c\nn 2 2\r\n\r\ne 1 0\tx \r\n  e 0 1 two words\n",
    "undeclared and negative ends": b"e 5 -6 x\ne -2 -2 y\ne 4_611_686_018_427_387_903 -4611686018427387904 z",
    "arcs set again": b"n 0 0\nn 0 0\ne 0 1 a\ne 1 0 b\ne 0 1 c\ne 1 0 d\n",
    "label bytes": b"n 0 0\ne 0 0 \x00\xff\x0b\xc3\xa9\n",
    "large identifiers": b"e 9007199254740993 -9007199254740993 x\ne 4611686018427387903 0 y\n",
    "long label": b"e 0 1 " + b"q" * 100000 + b"\n",
}


def random_file(seed):
    rng = random.Random(seed)
    lines = [b"n %d.5 -%de3" % (rng.randrange(100), rng.randrange(100)) for _ in range(30)]
    for _ in range(3000):
        if rng.random() < 0.05:
            lines.append(b"  %% comment %d" % rng.randrange(100))
        else:
            label = bytes(rng.choice(b"abc%_-\x80") for _ in range(rng.randrange(6)))
            lines.append(b"e %d %d %s" % (rng.randrange(-50, 500), rng.randrange(-50, 500), label))
    return b"\n".join(lines) + b"\n"


@pytest.mark.parametrize("name", sorted(INPUTS) + ["random 1", "random 2"])
def test_written_bytes_are_the_programs(name, tmp_path, run_program):
    content = INPUTS[name] if name in INPUTS else random_file(int(name.split()[1]))
    infile = tmp_path / "in.graph"
    infile.write_bytes(content)
    done = run_program(infile, tmp_path / "program.graph")
    assert done.returncode == 0 and done.stdout == b"" and done.stderr == b""
    g = ftest.read(infile)
    g.write(tmp_path / "package.graph")
    assert (tmp_path / "package.graph").read_bytes() == (tmp_path / "program.graph").read_bytes()
    # And read back, written again: the program's fixed point is the package's too.
    ftest.read(tmp_path / "package.graph").write(tmp_path / "again.graph")
    run_program(tmp_path / "program.graph", tmp_path / "program-again.graph")
    assert (tmp_path / "again.graph").read_bytes() == (tmp_path / "program-again.graph").read_bytes()


def test_examples_read_as_the_program_reads_them(examples, tmp_path, run_program):
    for example in ["road.graph", "flow.graph"]:
        run_program(examples / example, tmp_path / "program.graph")
        ftest.read(examples / example).write(tmp_path / "package.graph")
        assert (tmp_path / "package.graph").read_bytes() == (tmp_path / "program.graph").read_bytes()
    g = ftest.read(examples / "flow.graph")
    assert g.nodes_sorted() == [0, 1, 2, 3, 4, 5] and g.arc_count() == 9
    assert g.find_arc(0, 1) == b"16"


REJECTED = [
    (b"n 0 0\n  e a 1 x  \n",
     "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 2: character 'a' "
     "is not a decimal digit\"):\ne a 1 x", b"e a 1 x"),
    (b"n 0\n", "Cannot read node in line - End_of_file:\nn 0", b"n 0"),
    (b"e 0 1 x\n\nx y\n", "Unknown line:\nx y", b"x y"),
    (b"e 4611686018427387904 1\n",
     "Cannot read arc in line - Scanf.Scan_failure(\"bad input at char number 21: integer out "
     "of range\"):\ne 4611686018427387904 1", b"e 4611686018427387904 1"),
    (b"q \xff\xc3\xa9\n", "Unknown line:\nq \\xff\u00e9", b"q \xff\xc3\xa9"),
]


@pytest.mark.parametrize("content,message,line", REJECTED)
def test_rejected_line_raises_the_programs_report(content, message, line, tmp_path, run_program,
                                                   capfd):
    infile = tmp_path / "in.graph"
    infile.write_bytes(content)
    with pytest.raises(ftest.FileFormatError) as caught:
        ftest.read(str(infile))
    assert str(caught.value) == message
    assert caught.value.line == line
    assert caught.value.filename == str(infile)
    assert isinstance(caught.value, ValueError)
    assert capfd.readouterr() == ("", "")  # nothing printed, not even on file descriptor 1
    done = run_program(infile, tmp_path / "out.graph")
    assert done.stdout == b"%s\n%s\n" % (message.split("\n")[0].encode(), line)
    assert done.stderr == b'Fatal error: exception Failure("from_file")\n'


def test_file_failures_raise_os_errors(tmp_path, run_program):
    missing = str(tmp_path / "missing")
    with pytest.raises(FileNotFoundError) as caught:
        ftest.read(missing)
    e = caught.value
    assert (e.errno, e.strerror, e.filename) == (errno.ENOENT, "No such file or directory", missing)
    # The program names the same failure.
    done = run_program(missing, tmp_path / "out.graph")
    assert done.stderr == f'Fatal error: exception Sys_error("{missing}: {e.strerror}")\n'.encode()

    with pytest.raises(IsADirectoryError) as caught:
        ftest.read(tmp_path)
    e = caught.value
    assert (e.errno, e.strerror, e.filename) == (errno.EISDIR, "Is a directory", str(tmp_path))
    assert run_program(tmp_path, tmp_path / "out.graph").stderr == (
        b'Fatal error: exception Sys_error("Is a directory")\n')

    g = ftest.Graph().new_node(0)
    cases = [
        (tmp_path / "no" / "out", FileNotFoundError, errno.ENOENT),
        (tmp_path, IsADirectoryError, errno.EISDIR),
        ("/dev/full", OSError, errno.ENOSPC),
    ]
    for path, kind, number in cases:
        with pytest.raises(kind) as caught:
            g.write(path)
        assert caught.value.errno == number and caught.value.filename == os.fspath(path)
    assert os.listdir(tmp_path) == []  # no temporary file left behind


def _flow_graph_past_the_largest():
    g = ftest.Graph().new_node(0).new_node(2**62).new_arc(0, 2**62, "5")
    return ftest.max_flow(g, 0, 2**62).flow_graph()


@pytest.mark.parametrize("graph,named", [
    (ftest.Graph().new_node(0).new_node(2**62).new_arc(0, 2**62, "5"), 2**62),
    (ftest.Graph().new_node(0).new_arc(0, -2**62 - 1, "x"), -2**62 - 1),  # a destination only
    (ftest.Graph().new_node(2**63 - 1).new_node(5).new_node(-2**63), -2**63),  # the first written
    (_flow_graph_past_the_largest(), 2**62),
])
def test_write_refuses_identifiers_that_read_refuses(graph, named, tmp_path):
    (tmp_path / "old").write_bytes(b"old content\n")
    os.mkfifo(tmp_path / "fifo")
    # With a reader there, the FIFO would take the graph's bytes without waiting.
    reader = os.open(tmp_path / "fifo", os.O_RDONLY | os.O_NONBLOCK)
    try:
        for target in [tmp_path / "new", tmp_path / "old", tmp_path / "fifo", "/dev/full"]:
            with pytest.raises(ValueError) as caught:
                graph.write(target)
            assert type(caught.value) is ValueError
            assert str(caught.value) == (
                f"node {named} is outside the identifiers a graph file can hold "
                "(-4611686018427387904 ... 4611686018427387903)")
        assert os.read(reader, 1) == b""
    finally:
        os.close(reader)
    assert (tmp_path / "old").read_bytes() == b"old content\n"
    assert sorted(os.listdir(tmp_path)) == ["fifo", "old"]
    # The largest and smallest that a file holds are written, and read back.
    ftest.Graph().new_node(2**62 - 1).new_arc(2**62 - 1, -2**62, "b").write(tmp_path / "new")
    assert list(ftest.read(tmp_path / "new").arcs()) == [(2**62 - 1, -2**62, b"b")]


class Spelled(os.PathLike):
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def test_paths_may_be_str_bytes_or_path_like(tmp_path):
    g = ftest.Graph().new_node(0).new_arc(0, 1, "x")
    target = tmp_path / "é.graph"
    for path in [str(target), os.fsencode(target), target, Spelled(str(target)),
                 Spelled(os.fsencode(target))]:
        g.write(path)
        assert ftest.read(path) == ftest.read(target)
    with pytest.raises(FileNotFoundError) as caught:
        ftest.read(os.fsencode(tmp_path / "missing"))
    assert caught.value.filename == os.fsencode(tmp_path / "missing")
    for bad in [5, None]:
        with pytest.raises(TypeError):
            ftest.read(bad)
    with pytest.raises(ValueError, match="embedded null byte"):
        ftest.read(str(target) + "\0x")


def test_write_replaces_a_file_whole_and_keeps_its_mode(tmp_path):
    target = tmp_path / "g.graph"
    target.write_bytes(b"x" * 100000)
    target.chmod(0o640)
    g = ftest.Graph().new_node(0)
    g.write(target)
    assert target.read_bytes() == b"% This is a graph.\n\nn 0.0 1.0\n\n\n% End of graph\n"
    assert stat.S_IMODE(target.stat().st_mode) == 0o640
    # Read and written to the same path.
    ftest.read(target).new_arc(0, 0, "y").write(target)
    assert ftest.read(target).out_arcs(0) == [(0, b"y")]
    assert os.listdir(tmp_path) == ["g.graph"]


def test_reading_and_writing_release_the_gil(tmp_path):
    # However short the call: the helper does not count on catching it while it runs.
    infile = tmp_path / "in.graph"
    infile.write_bytes(b"".join(b"e %d %d lbl\n" % (i % 50, i) for i in range(1000)))
    result = {}
    assert runs_unlocked(lambda: result.setdefault("g", ftest.read(infile)))
    assert result["g"].arc_count() == 1000
    assert runs_unlocked(lambda: result["g"].write(tmp_path / "out.graph"))
    assert ftest.read(tmp_path / "out.graph").arc_count() == 1000
    assert not runs_unlocked(lambda: result["g"].nodes())  # the witness: this holds the GIL
