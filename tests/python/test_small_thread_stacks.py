"""Renders on the smallest threads a program can give the module: Python's
`threading.stack_size(32768)` and a thread that a host starts from C with a
32 KiB stack, calling back into Python. The calling thread runs rows itself
(all of a pass below 256 KiB, its share of a larger one), so every path of a
call must fit in what such a thread has left, with room for a signal frame:
the wide-row VHS frame overran it and crashed, or silently wrote into the
memory below the stack's guard page."""

import json

import pytest

from conftest import ALL_LOOKS, run_python

STACK_BYTES = 32768

# Every look at a size that runs on the calling thread alone (100x100) and at
# one that splits (400x300 is above 256 KiB), VHS rows of 8192 columns and
# wider, inline and split, and width 0, which fails with its report.
CASES = [
    (100, 100, ALL_LOOKS),
    (400, 300, ALL_LOOKS),
    (8192, 4, ["VHS"]),
    (8192, 12, ["VHS"]),
    (8193, 4, ["VHS"]),
    (20000, 6, ["VHS"]),
    (0, 3, ALL_LOOKS),
]

# argv: the cases, the kind of thread ("python" or "host") and whether a
# kernel timer aimed at the small thread sends it SIGPROF every 200
# microseconds meanwhile, so that signal frames land on its stack in whatever
# frames it is in, the module's among them. The renders run on the small
# thread first, so that its first call makes the pool, and then on the main
# thread.
SCRIPT = r"""
import ctypes, hashlib, json, os, random, signal, sys, threading, time
import morvelan_filter as mf

libc = ctypes.CDLL(None, use_errno=True)

cases = json.loads(sys.argv[1])
kind = sys.argv[2]
with_signals = sys.argv[3] == "1"
STACK_BYTES = int(sys.argv[4])

def render_all():
    results = {}
    for width, height, names in cases:
        source = random.Random(width * 7 + height).randbytes(width * height * 3)
        for name in names:
            data = bytearray(source)
            try:
                mf.apply_film_inplace(data, width, height, name)
                outcome = hashlib.sha256(data).hexdigest()
            except BaseException as error:
                outcome = f"{type(error).__name__}: {error}; kept: {data == source}"
            results[f"{name} {width}x{height}"] = outcome
    return results

class SigEvent(ctypes.Structure):  # struct sigevent on x86-64 Linux, 64 bytes
    _fields_ = [("value", ctypes.c_void_p), ("signo", ctypes.c_int), ("notify", ctypes.c_int),
                ("thread_id", ctypes.c_int), ("pad", ctypes.c_int * 11)]

class TimeSpec(ctypes.Structure):
    _fields_ = [("seconds", ctypes.c_long), ("nanoseconds", ctypes.c_long)]

class TimerSpec(ctypes.Structure):
    _fields_ = [("interval", TimeSpec), ("value", TimeSpec)]

SIGEV_THREAD_ID = 4

def signals_to_this_thread():
    # Wall-clock time, delivered to this thread alone: a process's profiling
    # timer hands its signals to whichever thread a tick finds running, and
    # on a loaded machine to none of the small thread's frames.
    timer = ctypes.c_void_p()
    event = SigEvent(None, signal.SIGPROF, SIGEV_THREAD_ID, threading.get_native_id())
    assert libc.timer_create(time.CLOCK_MONOTONIC, ctypes.byref(event), ctypes.byref(timer)) == 0
    period = TimeSpec(0, 200_000)
    assert libc.timer_settime(timer, 0, ctypes.byref(TimerSpec(period, period)), None) == 0
    return timer

small = {}
small_thread = []
def on_small_thread():
    small_thread.append(threading.get_native_id())
    timer = signals_to_this_thread() if with_signals else None
    try:
        small.update(render_all())
    finally:
        if timer is not None:
            libc.timer_delete(timer)

if with_signals:
    # Each delivery writes a byte here from the thread it landed on; the
    # handler itself runs later, once for many, on the main thread.
    signal.signal(signal.SIGPROF, lambda number, frame: None)
    reader, writer = os.pipe()
    os.set_blocking(reader, False)
    os.set_blocking(writer, False)
    signal.set_wakeup_fd(writer, warn_on_full_buffer=False)

if kind == "python":
    threading.stack_size(STACK_BYTES)
    thread = threading.Thread(target=on_small_thread)
    thread.start()
    thread.join()
else:
    # As a host does it: pthread_create with a small stack, then a callback
    # into Python on that thread.
    START = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)
    start = START(lambda argument: on_small_thread())
    attributes = ctypes.create_string_buffer(128)  # pthread_attr_t, 56 bytes on x86-64
    assert libc.pthread_attr_init(attributes) == 0
    assert libc.pthread_attr_setstacksize(attributes, ctypes.c_size_t(STACK_BYTES)) == 0
    thread = ctypes.c_ulong()
    assert libc.pthread_create(ctypes.byref(thread), attributes, start, None) == 0
    assert libc.pthread_join(thread, None) == 0
signals = 0
if with_signals:
    try:
        while chunk := os.read(reader, 65536):
            signals += len(chunk)
    except BlockingIOError:
        pass
# The small thread is left out: its join returns a moment before the kernel
# lets go of it.
threads = sum(1 for task in os.listdir("/proc/self/task") if int(task) not in small_thread)
print(json.dumps({"small": small, "main": render_all(), "threads": threads, "signals": signals}))
"""


@pytest.mark.parametrize("with_signals", [False, True], ids=["quiet", "sigprof"])
@pytest.mark.parametrize("kind", ["python", "host"])
@pytest.mark.parametrize("threads", [1, 8])
def test_every_look_renders_on_a_32_kib_thread(tmp_path, threads, kind, with_signals):
    done = run_python(SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": str(threads)}, cwd=tmp_path,
                      args=[json.dumps(CASES), kind, "1" if with_signals else "0", str(STACK_BYTES)])
    assert done.returncode == 0, f"exit {done.returncode}: {done.stderr[-3000:]}"
    result = json.loads(done.stdout.strip().splitlines()[-1])
    assert len(result["small"]) == sum(len(names) for _, _, names in CASES)
    assert result["small"] == result["main"]
    for name in ALL_LOOKS:
        assert result["main"][f"{name} 0x3"] == "InternalFailure: chunk_size must not be zero; kept: True"
        assert len(result["main"][f"{name} 400x300"]) == 64, result["main"][f"{name} 400x300"]
    # The only reports are those of the width-0 calls.
    assert done.stderr.count("chunk_size must not be zero") == 2 * len(ALL_LOOKS)
    # The pool's workers all started.
    assert result["threads"] == threads
    if with_signals:
        assert result["signals"] > 0, "no SIGPROF reached the small thread"
