"""The worker pool when the system refuses threads: it runs with the threads
it was granted, at least the calling thread, and the call succeeds with the
bytes of a one-thread render, with no hang and nothing on standard error.
Only when the pool's own bookkeeping cannot be allocated does the call raise
MemoryError, leaving the buffer as it was."""

import json
import os
import resource
import subprocess

import pytest

from conftest import run_python

# A hang would hold the interpreter lock for ever; the child is killed instead.
TIMEOUT = 120
UNPRIVILEGED = 65534

# argv[1]: "-" or the RLIMIT_NPROC to set after dropping to the unprivileged
# user, as a process in a limited container would run. The first call builds
# the pool; the larger image spreads its rows over every thread granted.
RENDER_SCRIPT = r"""
import hashlib, json, os, random, resource, sys
import morvelan_filter as mf

width, height = 300, 300  # above the size that a pass runs inline
source = random.Random(11).randbytes(width * height * 3)
tiny = bytearray(3)
if sys.argv[1] != "-":
    try:
        os.setgid(%(user)d)
        os.setuid(%(user)d)
    except OSError as error:
        print(json.dumps({"skip": f"cannot drop to uid %(user)d: {error}"}))
        sys.exit(0)
    limit = int(sys.argv[1])
    resource.setrlimit(resource.RLIMIT_NPROC, (limit, limit))
# Room for the renders, held while the pool takes what address space it can
# for thread stacks and given back after.
reserve = bytearray(32 << 20)
mf.apply_film_inplace(tiny, 1, 1, "M-Gold")
del reserve
digests = {}
for name in mf.available_filters():
    data = bytearray(source)
    mf.apply_film_inplace(data, width, height, name)
    digests[name] = hashlib.sha256(data).hexdigest()
print(json.dumps({"tiny": tiny.hex(), "digests": digests}))
""" % {"user": UNPRIVILEGED}


def render(extra_env, limit="-", preexec_fn=None):
    try:
        done = run_python(RENDER_SCRIPT, extra_env, args=(limit,), timeout=TIMEOUT, preexec_fn=preexec_fn)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the call hung (killed after {TIMEOUT} s)")
    assert done.returncode == 0, done.stderr
    assert done.stderr == "", "a refused thread was reported"
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.fixture(scope="module")
def one_thread():
    return render({"MORVELAN_FILTER_NUM_THREADS": "1"})


def limit_address_space():
    # As `ulimit -v 1048576`: a few dozen thread stacks fill it.
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def test_address_space_limit_keeps_the_threads_that_started(one_thread):
    assert render({"MORVELAN_FILTER_NUM_THREADS": "1000"}, preexec_fn=limit_address_space) == one_thread


# The interpreter starts as root and drops its rights itself, so the
# unprivileged user needs no access to the interpreter's files. A limit of 1
# leaves no thread to start at all.
@pytest.mark.parametrize("limit", ["1", "3"])
def test_process_limit_keeps_the_threads_that_started(one_thread, limit):
    if os.geteuid() != 0:
        pytest.skip("needs root to drop to an unprivileged user under RLIMIT_NPROC")
    result = render({}, limit)
    if "skip" in result:
        pytest.skip(result["skip"])
    assert result == one_thread


# The pool's list of 65534 workers cannot be allocated under this limit,
# while 999 fit; neither count finds room for a thread stack. A second call
# tries again and fails or succeeds the same way.
BOOKKEEPING_SCRIPT = r"""
import resource
import morvelan_filter as mf

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

resource.setrlimit(resource.RLIMIT_AS, (address_space() + 128 * 1024, resource.RLIM_INFINITY))
for attempt in range(2):
    data = bytearray(3)
    try:
        mf.apply_film_inplace(data, 1, 1, "M-Gold")
        print("returned", data.hex())
    except MemoryError:
        print("MemoryError", data.hex())
"""


@pytest.mark.parametrize("threads, outcome", [("1000", "returned 291d0a"), ("65535", "MemoryError 000000")])
def test_pool_bookkeeping_out_of_memory_is_memory_error(threads, outcome):
    done = run_python(BOOKKEEPING_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": threads}, timeout=TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert done.stdout.splitlines() == [outcome, outcome]
