"""Every look gives the same bytes at 1, 2, 3, 7 and 16 threads, on sizes
with odd widths and heights whose rows are split into many uneven blocks."""

import json

import pytest

from conftest import ALL_LOOKS, run_python_json

SIZES = [(641, 479), (1, 40001), (9001, 3), (333, 777)]
THREADS = ["1", "2", "3", "7", "16"]

DIGEST_SCRIPT = """
import hashlib, json, random
import morvelan_filter as mf

digests = {}
for width, height in json.loads(SIZES):
    source = random.Random(width * 7 + height).randbytes(width * height * 3)
    for name in mf.available_filters():
        data = bytearray(source)
        mf.apply_film_inplace(data, width, height, name)
        digests[f"{name} {width}x{height}"] = hashlib.sha256(data).hexdigest()
print(json.dumps(digests))
"""


@pytest.fixture(scope="module")
def digests_by_threads(tmp_path_factory):
    script = DIGEST_SCRIPT.replace("json.loads(SIZES)", f"json.loads({json.dumps(json.dumps(SIZES))})")
    cwd = tmp_path_factory.mktemp("threads")
    return {threads: run_python_json(script, {"MORVELAN_FILTER_NUM_THREADS": threads}, cwd=cwd)[0]
            for threads in THREADS}


@pytest.mark.parametrize("threads", THREADS[1:])
def test_thread_count_does_not_change_any_look_on_odd_sizes(digests_by_threads, threads):
    single = digests_by_threads["1"]
    assert len(single) == len(ALL_LOOKS) * len(SIZES)
    assert digests_by_threads[threads] == single
