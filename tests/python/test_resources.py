"""Resources over many calls and in hard conditions: resident memory and the
reference counts of the arguments stay as they were over thousands of calls
of every error path and of success; exhausted memory in a pass becomes
MemoryError, leaves the caller's pixels as they were and the module usable;
forked children render like the parent."""

import hashlib
import multiprocessing
import random

import pytest

import morvelan_filter

from conftest import run_python_json

LEAK_SCRIPT = r"""
import json, os, sys
import morvelan_filter as mf

PAGE = os.sysconf("SC_PAGE_SIZE")
MAX = 4294967295


def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * PAGE


def pixels(width, height):
    return bytearray((i * 7 + 3) & 255 for i in range(width * height * 3))


buf = pixels(2, 2)
big = pixels(64, 48)
width = int("1001")  # above the interpreter's cached small ints
name = "".join(["nope", "-name"])
look = "".join(["M-", "Gold"])

# Each case: (label, callable, the objects whose counts must not move).
CASES = [
    ("no arguments", lambda: mf.apply_film_inplace(), []),
    ("too many", lambda: mf.apply_film_inplace(buf, 2, 2, look, 5), [buf, look]),
    ("unexpected keyword", lambda: mf.apply_film_inplace(buf, 2, 2, look, size=1), [buf, look]),
    ("multiple values", lambda: mf.apply_film_inplace(buf, 2, 2, look, width=2), [buf, look]),
    ("data type", lambda: mf.apply_film_inplace(b"abc", 2, 2, look), [look]),
    ("width type", lambda: mf.apply_film_inplace(buf, 2.5, 2, look), [buf, look]),
    ("negative", lambda: mf.apply_film_inplace(buf, -1, 2, look), [buf, look]),
    ("above 32 bits", lambda: mf.apply_film_inplace(buf, 2, 2**32, look), [buf, look]),
    ("name type", lambda: mf.apply_film_inplace(buf, 2, 2, None), [buf]),
    ("unencodable", lambda: mf.apply_film_inplace(buf, 2, 2, "\ud800"), [buf]),
    ("unknown name", lambda: mf.apply_film_inplace(buf, 2, 2, name), [buf, name]),
    ("byte count overflow", lambda: mf.apply_film_inplace(buf, MAX, MAX, look), [buf, look]),
    ("size mismatch", lambda: mf.apply_film_inplace(buf, width, 2, look), [buf, width, look]),
    ("internal failure", lambda: mf.apply_film_inplace(bytearray(), 0, 3, look), [look]),
    ("keywords", lambda: mf.apply_film_inplace(data=big, width=64, height=48, film_name=look),
     [big, look]),
] + [
    (f"success {n}", (lambda n=n: mf.apply_film_inplace(big, 64, 48, n)), [big])
    for n in ["M-Gold", "M-Matrix", "M-Leak", "M-Sepia", "M-Halation", "M-CA", "VHS"]
]

calls = int(sys.argv[1]) if len(sys.argv) > 1 else 0
report = []
for label, call, watched in CASES:
    count = 2000 if label.startswith(("success", "keywords", "internal")) else 20000

    def run(times):
        for _ in range(times):
            try:
                call()
            except BaseException:
                pass

    run(200)  # warm caches, arenas and the pool first
    counts = [sys.getrefcount(o) for o in watched]
    before = resident()
    run(count)
    after = resident()
    report.append({"case": label, "calls": count, "before": before, "after": after,
                   "counts": counts, "counts_after": [sys.getrefcount(o) for o in watched]})
print(json.dumps(report))
"""

# A leak of even a few bytes per call shows as several hundred KiB over these
# counts; allocator noise stays well below this.
RESIDENT_GROWTH_LIMIT = 1024 * 1024


def test_many_calls_keep_memory_and_reference_counts_flat(tmp_path):
    report, _ = run_python_json(LEAK_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": "4"}, cwd=tmp_path)
    for case in report:
        assert case["counts_after"] == case["counts"], case
        assert case["after"] - case["before"] < RESIDENT_GROWTH_LIMIT, case


MEMORY_SCRIPT = r"""
import hashlib, json, random, resource, sys
import morvelan_filter as mf

name, width, height, margin = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])


def address_space():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024


small = bytearray(random.Random(3).randbytes(40 * 30 * 3))
reference = bytearray(small)
mf.apply_film_inplace(reference, 40, 30, name)

# The pool starts before the limit: its workers take nothing from the heap
# later, when they run the rows under it.
mf.apply_film_inplace(bytearray(3), 1, 1, name)

source = random.Random(4).randbytes(width * height * 3)
data = bytearray(source)
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (address_space() + margin, hard))
result = {}
try:
    mf.apply_film_inplace(data, width, height, name)
    result["raised"] = None
except BaseException as error:
    result["raised"] = type(error).__name__
finally:
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
result["length"] = len(data)
result["unchanged"] = bytes(data) == source
again = bytearray(small)
result["returns"] = repr(mf.apply_film_inplace(again, 40, 30, name))
result["same"] = again == reference
# The failed call left nothing behind: with memory to spare, the same image
# renders in full.
mf.apply_film_inplace(data, width, height, name)
result["digest"] = hashlib.sha256(data).hexdigest()
print(json.dumps(result))
"""

# (look, width, height, room above the address space in use). Every
# temporary of a look is taken before its first pass writes a byte: the
# halation maps and the aberration copy before the grading, and the VHS
# scratch of every thread before its row pass. 1 MiB is too little for the
# first glow map; with 8 MiB the first map fits and the second does not.
# 48 MiB holds the VHS planes of one row of 8000000 pixels but not of all
# the threads that may run one.
MEMORY_CASES = [
    ("M-CA", 6000, 4000, 16 << 20),
    ("M-Halation", 6000, 4000, 1 << 20),
    ("M-Halation", 6000, 4000, 8 << 20),
    ("M-Cinestill", 6000, 4000, 1 << 20),
    ("VHS", 8_000_000, 2, 4 << 20),
    ("VHS", 8_000_000, 2, 48 << 20),
]


@pytest.mark.parametrize("name, width, height, margin", MEMORY_CASES,
                         ids=[f"{c[0]}-{c[3] >> 20}MiB" for c in MEMORY_CASES])
def test_exhausted_memory_raises_memory_error_and_leaves_the_pixels_as_they_were(
        tmp_path, name, width, height, margin):
    result, _ = run_python_json(MEMORY_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": "4"}, cwd=tmp_path,
                                args=[name, str(width), str(height), str(margin)])
    assert result["raised"] == "MemoryError"
    assert result["length"] == width * height * 3
    assert result["unchanged"] is True
    assert result["returns"] == "None"
    assert result["same"] is True
    expected = bytearray(random.Random(4).randbytes(width * height * 3))
    morvelan_filter.apply_film_inplace(expected, width, height, name)
    assert result["digest"] == hashlib.sha256(expected).hexdigest()


FORK_SIZE = (211, 97)


def render_all(source):
    width, height = FORK_SIZE
    digests = []
    for name in morvelan_filter.available_filters():
        data = bytearray(source)
        morvelan_filter.apply_film_inplace(data, width, height, name)
        digests.append(hashlib.sha256(data).hexdigest())
    return digests


def fork_source():
    width, height = FORK_SIZE
    return random.Random(11).randbytes(width * height * 3)


def child_render(_):
    return render_all(fork_source())


def test_forked_children_render_like_the_parent():
    # The pool has run in this process before the children are forked.
    parent = render_all(fork_source())
    context = multiprocessing.get_context("fork")
    with context.Pool(4) as children:
        results = children.map(child_render, range(8))
    assert all(result == parent for result in results)
