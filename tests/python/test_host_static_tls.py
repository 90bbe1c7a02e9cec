"""Workers in a host process whose libraries hold large static thread-local
storage. The C library keeps that storage in the stack of every thread it
starts, so a worker's stack must hold it on top of what the rows need: with
220 KiB preloaded a fixed stack crashed on the first VHS row, and with 1 MiB
or more every worker was refused and the pool ran on the calling thread."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from conftest import ALL_LOOKS, run_python_json

FIXTURE_SOURCE = Path(__file__).resolve().parents[1] / "fixtures" / "static_tls_block.cpp"
TLS_KIB = [220, 1024, 8192]
THREADS = 8

# Every look at 1000x1000, and a VHS image wider than its row planes, which
# takes the per-thread scratch. argv[1] is the preloaded library, or "-".
RENDER_SCRIPT = r"""
import hashlib, json, random, sys
import morvelan_filter as mf

digests = {}
for width, height, names in [(1000, 1000, mf.available_filters()), (9001, 40, ["VHS"])]:
    source = random.Random(width * 7 + height).randbytes(width * height * 3)
    for name in names:
        data = bytearray(source)
        mf.apply_film_inplace(data, width, height, name)
        digests[f"{name} {width}x{height}"] = hashlib.sha256(data).hexdigest()
threads = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("Threads:"))
preloaded = sys.argv[1] != "-" and sys.argv[1] in open("/proc/self/maps").read()
print(json.dumps({"digests": digests, "threads": threads, "preloaded": preloaded}))
"""


@pytest.fixture(scope="module")
def static_tls_libraries(tmp_path_factory):
    """The fixture library built once per size: KiB -> path."""
    compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
    assert compiler, "no C++ compiler to build the thread-local storage fixture"
    folder = tmp_path_factory.mktemp("static_tls")
    libraries = {}
    for kib in TLS_KIB:
        path = folder / f"libstatic_tls_{kib}k.so"
        subprocess.run([compiler, "-shared", "-fPIC", "-O2", f"-DSTATIC_TLS_KIB={kib}",
                        "-o", str(path), str(FIXTURE_SOURCE)], check=True)
        libraries[kib] = path
    return libraries


@pytest.fixture(scope="module")
def one_thread_digests(tmp_path_factory):
    done, stderr = run_python_json(RENDER_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": "1"},
                                   cwd=tmp_path_factory.mktemp("one"), args=["-"])
    assert stderr == ""
    assert len(done["digests"]) == len(ALL_LOOKS) + 1
    return done["digests"]


@pytest.mark.parametrize("kib", TLS_KIB)
def test_workers_keep_their_stack_under_preloaded_thread_local_storage(
        tmp_path, static_tls_libraries, one_thread_digests, kib):
    library = str(static_tls_libraries[kib])
    done, stderr = run_python_json(
        RENDER_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": str(THREADS), "LD_PRELOAD": library},
        cwd=tmp_path, args=[library])
    assert stderr == ""
    assert done["preloaded"], "the library was not loaded"
    # The interpreter's thread and every worker: none was refused.
    assert done["threads"] == THREADS
    assert done["digests"] == one_thread_digests
