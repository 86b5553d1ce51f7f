"""Shared fixtures: the ftest program and the shipped examples, named by the test runner."""

import os
import pathlib
import subprocess

import pytest


@pytest.fixture(scope="session")
def program():
    """The path of the ftest program built beside the package."""
    path = os.environ.get("FTEST_PROGRAM")
    if not path:
        pytest.skip("FTEST_PROGRAM is not set")
    return path


@pytest.fixture(scope="session")
def examples():
    """The examples/ directory of the source tree."""
    return pathlib.Path(os.environ.get("FTEST_EXAMPLES", pathlib.Path(__file__).parents[2] / "examples"))


@pytest.fixture
def run_program(program):
    """run_program(infile, outfile) -> CompletedProcess: the ftest program on the files."""

    def run(infile, outfile):
        return subprocess.run(
            [program, str(infile), "0", "1", str(outfile)], capture_output=True, check=False
        )

    return run
