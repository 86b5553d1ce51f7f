"""Helpers of the tests."""

import sys
import threading
import time


def runs_unlocked(call):
    """True when another thread ran while call() ran: call released the GIL.

    With a long switch interval the main thread keeps the GIL unless it gives it up, and the
    counting thread gives it up after every step, so the count moves during call() only if call()
    released it."""
    count = 0
    done = False

    def counter():
        nonlocal count
        while not done:
            count += 1
            time.sleep(0)  # gives the GIL up, to the main thread if it waits for it

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        t = threading.Thread(target=counter)
        t.start()
        threading.Event().wait(0.01)
        before = count
        call()
        after = count
        done = True
        t.join()
    finally:
        sys.setswitchinterval(interval)
    return after > before
