"""The worker pool when the system refuses threads: it runs with half of the
threads it was granted, at least the calling thread, and gives the rest back,
so that the program can still allocate, start threads and processes, and
render with the bytes of a one-thread render, with no hang and nothing on
standard error. Only when the pool's own bookkeeping cannot be allocated does
the call raise MemoryError, leaving the buffer as it was."""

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
# user, as a process in a limited container would run. argv[2]: "room" to
# check, once the pool has met the limit, that the program still has room:
# 256 MiB of memory (held while it renders), a subprocess and a thread. The
# first call builds the pool; the larger image spreads its rows over every
# thread the pool kept.
RENDER_SCRIPT = r"""
import hashlib, json, os, random, resource, subprocess, sys, threading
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
mf.apply_film_inplace(tiny, 1, 1, "M-Gold")
result = {"tiny": tiny.hex(), "threads": len(os.listdir("/proc/self/task"))}
held = None
if sys.argv[2] == "room":
    room = {}
    try:
        held = bytearray(256 << 20)
        room["memory"] = "ok"
    except MemoryError:
        room["memory"] = "MemoryError"
    try:
        # A system shell: the unprivileged user may not read this interpreter.
        room["subprocess"] = subprocess.run(["/bin/sh", "-c", "echo ok"], capture_output=True, text=True,
                                            check=True).stdout.strip()
    except (OSError, subprocess.SubprocessError) as error:
        room["subprocess"] = str(error)
    # The thread comes last: its join returns before the thread has left the
    # kernel, where it still counts against the limit for a moment; the
    # subprocess is reaped before run() returns.
    try:
        thread = threading.Thread(target=lambda: None)
        thread.start()
        thread.join()
        room["thread"] = "ok"
    except RuntimeError as error:
        room["thread"] = str(error)
    result["room"] = room
digests = {}
for name in mf.available_filters():
    data = bytearray(source)
    mf.apply_film_inplace(data, width, height, name)
    digests[name] = hashlib.sha256(data).hexdigest()
result["digests"] = digests
print(json.dumps(result))
""" % {"user": UNPRIVILEGED}

ROOM = {"memory": "ok", "thread": "ok", "subprocess": "ok"}


def render(extra_env, limit="-", preexec_fn=None, room=False):
    try:
        done = run_python(RENDER_SCRIPT, extra_env, args=(limit, "room" if room else "-"), timeout=TIMEOUT,
                          preexec_fn=preexec_fn)
    except subprocess.TimeoutExpired:
        pytest.fail(f"the call hung (killed after {TIMEOUT} s)")
    assert done.returncode == 0, done.stderr
    assert done.stderr == "", "a refused thread was reported"
    return json.loads(done.stdout.strip().splitlines()[-1])


def same_render(result, one_thread):
    return result["tiny"] == one_thread["tiny"] and result["digests"] == one_thread["digests"]


@pytest.fixture(scope="module")
def one_thread():
    return render({"MORVELAN_FILTER_NUM_THREADS": "1"})


def limit_address_space(size):
    # As `ulimit -v`: thousands of thread stacks fill it.
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (size, size))
    return limit


@pytest.mark.parametrize("gib", [1, 2])
def test_address_space_limit_leaves_the_program_room(one_thread, gib):
    result = render({"MORVELAN_FILTER_NUM_THREADS": "65535"}, preexec_fn=limit_address_space(gib << 30),
                    room=True)
    assert same_render(result, one_thread)
    # The limit refused a thread, and the pool kept more than the calling thread.
    assert 1 < result["threads"] < 65535
    assert result["room"] == ROOM


# The interpreter starts as root and drops its rights itself, so the
# unprivileged user needs no access to the interpreter's files. A limit of 1
# leaves no thread to start at all, and so none to give back; with 3 the pool
# meets the limit on a machine of more than two processors; with 300 a pool
# of 65535 threads meets it on any machine.
@pytest.mark.parametrize("limit, threads", [("1", None), ("3", None), ("300", "65535")])
def test_process_limit_leaves_the_program_room(one_thread, limit, threads):
    if os.geteuid() != 0:
        pytest.skip("needs root to drop to an unprivileged user under RLIMIT_NPROC")
    env = {"MORVELAN_FILTER_NUM_THREADS": threads} if threads else {}
    result = render(env, limit, room=limit != "1")
    if "skip" in result:
        pytest.skip(result["skip"])
    assert same_render(result, one_thread)
    # The pool keeps at most half of the slots the limit allows.
    assert result["threads"] <= max(1, int(limit) // 2 + 1)
    if limit != "1":
        assert result["room"] == ROOM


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
