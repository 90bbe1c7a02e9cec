"""A width of 0 with an empty buffer passes every check; the row split then
refuses the row length of 0. The failure is reported on standard error and
reaches Python as the module's own BaseException subclass, and the process
and the module stay usable."""

import re

from conftest import ALL_LOOKS, run_python_json

TEXT = "chunk_size must not be zero"
NOTE_WORD = "MORVELAN_FILTER_BACKTRACE"

WIDTH_ZERO_SCRIPT = """
import json, sys
import morvelan_filter as mf

looks = mf.available_filters()
heights = [0, 1, 7, 4294967295]
failures = []
caught_as_exception = 0
types = set()
for name in looks:
    for height in heights:
        data = bytearray()
        try:
            try:
                mf.apply_film_inplace(data, 0, height, name)
            except Exception:
                caught_as_exception += 1
                raise
        except BaseException as error:
            types.add(type(error))
            failures.append({
                "name": name,
                "height": height,
                "args": list(error.args),
                "str": str(error),
                "buffer": len(data),
            })
        else:
            failures.append({"name": name, "height": height, "returned": True})
        sys.stderr.write("-- end of call --\\n")
        sys.stderr.flush()

(kind,) = types
after = {}
after["names"] = mf.available_filters()
try:
    mf.apply_film_inplace(bytearray(10), 2, 2, "VHS")
except ValueError as error:
    after["size check"] = str(error)
data = bytearray(range(12))
after["vhs returns"] = repr(mf.apply_film_inplace(data, 2, 2, "VHS"))
after["vhs changed"] = data != bytearray(range(12))
data = bytearray()
after["height zero returns"] = repr(mf.apply_film_inplace(data, 5, 0, "M-Gold"))

print(json.dumps({
    "failures": failures,
    "caught_as_exception": caught_as_exception,
    "bases": [b.__name__ for b in kind.__bases__],
    "is_exception": issubclass(kind, Exception),
    "exposed": [n for n in dir(mf) if getattr(mf, n) is kind],
    "after": after,
    "heights": heights,
}))
"""


def test_width_zero_raises_the_internal_failure_for_every_look(tmp_path):
    result, _ = run_python_json(WIDTH_ZERO_SCRIPT, cwd=tmp_path)
    failures = result["failures"]
    assert len(failures) == len(ALL_LOOKS) * len(result["heights"])
    for failure in failures:
        assert "returned" not in failure, failure
        assert failure["args"] == [TEXT], failure
        assert failure["str"] == TEXT, failure
        assert failure["buffer"] == 0, failure
    # Derived directly from BaseException, so `except Exception` misses it.
    assert result["bases"] == ["BaseException"]
    assert result["is_exception"] is False
    assert result["caught_as_exception"] == 0
    assert result["exposed"] == []


def test_width_zero_report_on_standard_error(tmp_path):
    result, stderr = run_python_json(WIDTH_ZERO_SCRIPT, cwd=tmp_path)
    calls = stderr.split("-- end of call --\n")[:-1]
    assert len(calls) == len(result["failures"])
    location = re.compile(r"[\w./-]+\.(?:cpp|cc|h|hpp):\d+")
    for index, report in enumerate(calls):
        assert TEXT in report, report
        assert location.search(report), report
        # The note on backtraces comes with the first failure only.
        assert (NOTE_WORD in report) == (index == 0), report
    assert stderr.count(NOTE_WORD) == 1


def test_module_stays_usable_after_internal_failures(tmp_path):
    result, _ = run_python_json(WIDTH_ZERO_SCRIPT, cwd=tmp_path)
    after = result["after"]
    assert after["names"] == ALL_LOOKS
    assert after["size check"] == "buffer size 10 does not match width*height*3 = 12"
    assert after["vhs returns"] == "None"
    assert after["vhs changed"] is True
    assert after["height zero returns"] == "None"
