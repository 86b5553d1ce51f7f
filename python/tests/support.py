"""Helpers of the tests."""

import os
import sys
import threading

from ftest import _ftest


def runs_unlocked(call, timeout=60):
    """True when another thread ran Python code while call() ran: call released the GIL.

    The next release of the GIL by the package's own code (_ftest._pause_next_release) waits,
    with the GIL released, until a pipe is readable, and only a second thread writes to it, which
    needs the GIL to do so. The main thread does not give the GIL up by itself meanwhile (its
    switch interval is longer than any run), so that write can only happen while call() has
    released the GIL, and call() cannot go on before it has happened: the outcome does not depend
    on how the threads are scheduled. A call that never releases the GIL returns with the pause
    not reached: False, at once. timeout bounds the wait for a second thread that never runs."""
    readable, writable = os.pipe()
    go = threading.Event()

    def partner():
        go.wait()  # returns only once this thread holds the GIL
        os.write(writable, b"x")

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    thread = threading.Thread(target=partner)
    try:
        thread.start()
        _ftest._pause_next_release(readable, timeout)
        go.set()
        call()
    finally:
        outcome = _ftest._pause_outcome()  # calls off a pause not reached
        go.set()
        thread.join()
        sys.setswitchinterval(interval)
        os.close(readable)
        os.close(writable)
    return outcome == "readable"
