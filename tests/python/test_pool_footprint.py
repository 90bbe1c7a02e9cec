"""What the worker pool costs the rest of the process: no thread-local storage
in the module (the C library would allocate a thread's block of it lazily, and
abort the process when that fails), and no allocator arena per worker, so a
worker costs only its stack."""

import json
import struct
from concurrent.futures import ThreadPoolExecutor

import morvelan_filter

from conftest import run_python

PT_TLS = 7


def program_header_types(path):
    """The p_type of every program header of the ELF file at `path`."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"\x7fELF", f"{path} is not an ELF file"
    wide = data[4] == 2  # ELFCLASS64
    order = "<" if data[5] == 1 else ">"
    if wide:
        phoff, = struct.unpack_from(order + "Q", data, 0x20)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
    else:
        phoff, = struct.unpack_from(order + "I", data, 0x1C)
        phentsize, phnum = struct.unpack_from(order + "HH", data, 0x2A)
    return [struct.unpack_from(order + "I", data, phoff + i * phentsize)[0] for i in range(phnum)]


def test_the_module_has_no_thread_local_storage():
    types = program_header_types(morvelan_filter.__file__)
    assert 1 in types, "no PT_LOAD: the headers were not read right"
    assert PT_TLS not in types


# The pool is made by a call that runs inline, so its workers are still
# starting while the address space is held at its size for 50 ms; then a
# call runs rows on them. A worker that allocated anything then (its block of
# thread-local data, an allocator arena) would fail, and the C library aborts
# the process when thread-local data cannot be allocated.
HELD_ADDRESS_SPACE_SCRIPT = r"""
import resource, time, morvelan_filter as mf
def vm(): return next(int(l.split()[1]) * 1024 for l in open("/proc/self/status") if l.startswith("VmSize:"))
mf.apply_film_inplace(bytearray(64 * 64 * 3), 64, 64, "M-Gold")
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (vm(), hard)); time.sleep(0.05)
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
data = bytearray(3_000_000)
mf.apply_film_inplace(data, 1000, 1000, "M-Gold"); print("ok", data[:3].hex())
"""

# Eight children at a time keep the machine busy, so that workers start late:
# with a thread-local variable in the module, more than a third of these runs
# aborted.
RUNS, AT_ONCE = 48, 8


def test_workers_started_under_held_address_space_do_not_abort():
    expected = bytearray(3_000_000)
    morvelan_filter.apply_film_inplace(expected, 1000, 1000, "M-Gold")

    def run(_):
        done = run_python(HELD_ADDRESS_SPACE_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": "64"}, timeout=120)
        return done.returncode, done.stdout.strip(), done.stderr.strip()[-200:]

    with ThreadPoolExecutor(AT_ONCE) as children:
        outcomes = list(children.map(run, range(RUNS)))
    failures = [outcome for outcome in outcomes if outcome != (0, f"ok {expected[:3].hex()}", "")]
    assert failures == [], f"{len(failures)} of {RUNS} runs failed"


# VmSize before the first call, after it (a pass whose rows run on every
# worker) and after every look has run on the pool.
FIRST_CALL_SCRIPT = r"""
import json, morvelan_filter as mf
def vm(): return next(int(l.split()[1]) * 1024 for l in open("/proc/self/status") if l.startswith("VmSize:"))
data = bytearray(1000 * 1000 * 3)
before = vm()
mf.apply_film_inplace(data, 1000, 1000, "M-Gold")
first = vm()
for name in mf.available_filters():
    mf.apply_film_inplace(data, 1000, 1000, name)
print(json.dumps({"first": first - before, "every_look": vm() - before}))
"""


def test_a_pool_of_64_threads_costs_little_address_space():
    done = run_python(FIRST_CALL_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": "64"}, timeout=120)
    assert done.returncode == 0, done.stderr
    grown = json.loads(done.stdout.strip().splitlines()[-1])
    # 63 stacks of 256 KiB are 16 MiB; an allocator arena per worker would
    # reserve 64 MiB each, 4 GiB in all.
    assert grown["first"] <= 256 << 20, grown
    assert grown["every_look"] <= 256 << 20, grown
