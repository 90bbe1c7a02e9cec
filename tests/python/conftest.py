"""Shared fixtures and helpers for the tests of the installed morvelan_filter module."""

import json
import os
import random
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import morvelan_filter

TABLE_LOOKS = [
    "M-Gold", "M-Vivid", "M-Natural", "M-Morvelan", "M-MonoX", "M-Portra", "M-Cinestill",
    "M-Cross", "M-Faded", "M-Bleach", "M-Sepia", "M-Cyano", "M-Noir", "M-Teal", "M-Lomo",
    "M-Fuji", "M-Selenium", "M-Platinum", "M-Infrared", "M-SplitTone", "M-Kodachrome",
    "M-Polaroid", "M-Matrix", "M-Cine", "M-Leak", "M-Halation", "M-CA",
]
ALL_LOOKS = TABLE_LOOKS + ["VHS"]

# The examples of the source tree, run against the installed module.
EXAMPLES = Path(__file__).resolve().parents[2] / "examples"

# Environment variables that change how the module behaves in a child process.
MODULE_ENVIRONMENT = ("MORVELAN_FILTER_NUM_THREADS", "OMP_NUM_THREADS", "MORVELAN_FILTER_BACKTRACE")


@pytest.fixture
def mf():
    return morvelan_filter


def image(width, height, seed=1):
    """A reproducible RGB test image as a fresh bytearray."""
    return bytearray(random.Random(seed).randbytes(width * height * 3))


def expect_error(call, data, error_type, text=None):
    """Runs `call`, expects exactly `error_type` (with `text`, when given) and
    checks that `data`, when it is a bytearray, kept its bytes. Returns the
    exception."""
    before = bytes(data) if isinstance(data, bytearray) else None
    with pytest.raises(BaseException) as caught:
        call()
    error = caught.value
    assert type(error) is error_type, f"{type(error).__name__}: {error}"
    if text is not None:
        assert str(error) == text
    if before is not None:
        assert bytes(data) == before, "the buffer changed although the call failed"
    return error


def run_python(code, extra_env=None, cwd=None, args=(), timeout=None, preexec_fn=None):
    """Runs `code` in a fresh interpreter with the module's environment
    variables cleared, then set from `extra_env`; `args` become sys.argv[1:].
    A child still running after `timeout` seconds is killed and raises
    subprocess.TimeoutExpired; `preexec_fn` runs in the child before the
    interpreter starts."""
    env = {k: v for k, v in os.environ.items() if k not in MODULE_ENVIRONMENT}
    env.update(extra_env or {})
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code), *args],
        capture_output=True, text=True, env=env, cwd=cwd, check=False, timeout=timeout,
        preexec_fn=preexec_fn,
    )


def run_example(script, *args, cwd):
    """Runs examples/`script` with this interpreter in the folder `cwd`."""
    return subprocess.run(
        [sys.executable, str(EXAMPLES / script), *args],
        cwd=cwd, capture_output=True, text=True, timeout=300, check=False,
    )


def run_python_json(code, extra_env=None, cwd=None, args=()):
    """As run_python; the child prints one JSON document as its last line of
    output. Returns (document, stderr)."""
    done = run_python(code, extra_env, cwd, args)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1]), done.stderr


def pytest_collection_modifyitems(config, items):
    """Tests marked `large` need several GiB of memory: they run only when
    selected with `-m large` or when MORVELAN_LARGE_TESTS=1."""
    if "large" in (config.getoption("-m") or "") or os.environ.get("MORVELAN_LARGE_TESTS") == "1":
        return
    skip = pytest.mark.skip(reason="needs several GiB; run with -m large or MORVELAN_LARGE_TESTS=1")
    for item in items:
        if "large" in item.keywords:
            item.add_marker(skip)
