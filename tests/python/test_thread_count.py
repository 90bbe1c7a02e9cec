"""The thread count of the worker pool, read from the environment at first
use, does not change any pixel."""

import pytest

from conftest import ALL_LOOKS, run_python_json

DIGEST_SCRIPT = """
import hashlib, json, random
import morvelan_filter as mf

# Big enough that the rows are spread over several threads.
width, height = 256, 203
source = random.Random(5).randbytes(width * height * 3)
digests = {}
for name in mf.available_filters():
    data = bytearray(source)
    assert mf.apply_film_inplace(data, width, height, name) is None
    assert data != bytearray(source), name
    digests[name] = hashlib.sha256(data).hexdigest()
print(json.dumps(digests))
"""

SETTINGS = [
    {"MORVELAN_FILTER_NUM_THREADS": "2"},
    {"MORVELAN_FILTER_NUM_THREADS": "8"},
    {"OMP_NUM_THREADS": "3"},
    {"MORVELAN_FILTER_NUM_THREADS": "x", "OMP_NUM_THREADS": "5"},
    {"MORVELAN_FILTER_NUM_THREADS": "0", "OMP_NUM_THREADS": "1"},
    {},
]


@pytest.fixture(scope="module")
def single_thread_digests(tmp_path_factory):
    digests, _ = run_python_json(DIGEST_SCRIPT, {"MORVELAN_FILTER_NUM_THREADS": "1"},
                                 cwd=tmp_path_factory.mktemp("one"))
    assert sorted(digests) == sorted(ALL_LOOKS)
    return digests


def settings_id(settings):
    return ",".join(f"{k}={v}" for k, v in settings.items()) or "default"


@pytest.mark.parametrize("settings", SETTINGS, ids=settings_id)
def test_thread_count_does_not_change_pixels(tmp_path, single_thread_digests, settings):
    digests, _ = run_python_json(DIGEST_SCRIPT, settings, cwd=tmp_path)
    assert digests == single_thread_digests
