"""A daemon thread that the interpreter ends during its shutdown while the
thread is inside a call. CPython 3.9 to 3.13 end such a thread with
pthread_exit when it asks for the interpreter lock back, which unwinds it
through the module's frames; the call frame caught that unwind and set a
Python exception without the lock, and the process aborted ("FATAL:
exception not rethrown") or crashed in about a third of the runs. Each case
makes the call run Python code inside the module: a width's __index__, the
text of the TypeError that an __index__ raises, and the name of a data type
whose metaclass computes it."""

import os
import subprocess
import sys
import textwrap

import pytest

from conftest import MODULE_ENVIRONMENT

RUNS = 10

SCRIPT = textwrap.dedent(r"""
    import sys, threading, time
    import morvelan_filter as mf

    def busy():
        total = 0
        for i in range(2000):
            total += i
        return total

    class SlowIndex:
        def __index__(self):
            busy()
            return 64

    class SlowText:
        def __str__(self):
            busy()
            return "slow"

    class RaisesTypeError:
        def __index__(self):
            raise TypeError(SlowText())

    class SlowName(type):
        def __getattribute__(cls, name):
            if name == "__qualname__":
                busy()
            return super().__getattribute__(name)

    class Unnamed(metaclass=SlowName):
        pass

    def call(case):
        if case == "index":
            mf.apply_film_inplace(bytearray(64 * 64 * 3), SlowIndex(), 64, "M-Gold")
            return
        try:
            if case == "error text":
                mf.apply_film_inplace(bytearray(64 * 64 * 3), RaisesTypeError(), 64, "M-Gold")
            else:
                mf.apply_film_inplace(Unnamed(), 64, 64, "M-Gold")
        except TypeError:
            pass

    def loop(case):
        while True:
            call(case)

    for _ in range(4):
        threading.Thread(target=loop, args=(sys.argv[1],), daemon=True).start()
    time.sleep(0.3)  # then the main thread exits, and the interpreter ends the threads
""")


@pytest.mark.parametrize("case", ["index", "error text", "type name"])
def test_a_daemon_thread_ended_in_a_call_ends_quietly(tmp_path, case):
    # The runs go side by side, each in a fresh interpreter: exit 0 and
    # nothing on either stream, every time.
    env = {k: v for k, v in os.environ.items() if k not in MODULE_ENVIRONMENT}
    runs = [subprocess.Popen([sys.executable, "-c", SCRIPT, case], cwd=tmp_path, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for _ in range(RUNS)]
    outcomes = [(*run.communicate(), run.returncode) for run in runs]
    assert [outcome for outcome in outcomes if outcome != ("", "", 0)] == []
