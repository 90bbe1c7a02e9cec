"""Converting data, width, height and film_name: which objects are accepted,
the texts of the errors, and which errors carry the parameter's name.

A call that converts its arguments and resolves the name but has a buffer of
the wrong size fails with the size text, which shows the converted width and
height without any pixel being touched."""

import array
import operator

import pytest

from conftest import ALL_LOOKS, expect_error, image, run_python_json


def size_text(length, expected):
    return f"buffer size {length} does not match width*height*3 = {expected}"


class Outer:
    class Inner:
        pass


class Bytes(bytearray):
    pass


class ShortLen(bytearray):
    def __len__(self):
        return 12


class HidesQualname(type):
    def __getattribute__(cls, name):
        if name == "__qualname__":
            raise RuntimeError("no name here")
        return super().__getattribute__(name)


class Nameless(metaclass=HidesQualname):
    pass


# --------------------------------------------------------------------- data

@pytest.mark.parametrize(
    "data, type_name",
    [
        (b"\0" * 12, "bytes"),
        (memoryview(bytearray(12)), "memoryview"),
        ([0] * 12, "list"),
        (None, "NoneType"),
        ("\0" * 12, "str"),
        (12, "int"),
        (array.array("B", bytes(12)), "array"),
        ((0,) * 12, "tuple"),
        (Outer.Inner(), "Outer.Inner"),
        (Nameless(), "<failed to extract type name>"),
    ],
)
def test_data_must_be_a_bytearray(mf, data, type_name):
    error = expect_error(
        lambda: mf.apply_film_inplace(data, 2, 2, "VHS"),
        data,
        TypeError,
        f"argument 'data': '{type_name}' object cannot be converted to 'PyByteArray'",
    )
    assert error.__cause__ is None


def test_memoryview_of_a_bytearray_is_refused_and_the_bytearray_kept(mf):
    data = image(2, 2)
    before = bytes(data)
    with pytest.raises(TypeError):
        mf.apply_film_inplace(memoryview(data), 2, 2, "VHS")
    assert data == before


@pytest.mark.parametrize("data", [Bytes(10), ShortLen(10)])
def test_bytearray_subclasses_are_accepted_and_sized_by_their_own_storage(mf, data):
    # ShortLen claims 12 bytes; the check reads the real size of 10.
    expect_error(lambda: mf.apply_film_inplace(data, 2, 2, "M-Gold"), data, ValueError, size_text(10, 12))


# ----------------------------------------------------------- width, height

class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class RaisingIndex:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


class IntWithIndex(int):
    def __index__(self):
        return 99


class TypeErrorSubclass(TypeError):
    pass


def interpreter_text(value):
    try:
        operator.index(value)
    except TypeError as error:
        return str(error)
    raise AssertionError("operator.index accepted the value")


@pytest.mark.parametrize("parameter", ["width", "height"])
@pytest.mark.parametrize(
    "value, shown",
    [
        (True, 1),
        (False, 0),
        (3, 3),
        (4294967295, 4294967295),
        (Index(3), 3),
        (IntWithIndex(3), 3),  # an int is read directly, its __index__ unused
    ],
)
def test_accepted_sizes(mf, parameter, value, shown):
    other = 5
    width, height = (value, other) if parameter == "width" else (other, value)
    data = bytearray(7)
    expect_error(lambda: mf.apply_film_inplace(data, width, height, "M-Gold"), data, ValueError,
                 size_text(7, shown * other * 3))


@pytest.mark.parametrize("parameter", ["width", "height"])
@pytest.mark.parametrize(
    "value",
    [2.0, 2.5, float("nan"), "2", b"2", None, [2], 2j, Index("2"), Index(2.0)],
    ids=repr,
)
def test_sizes_that_are_not_integers_raise_type_error_naming_the_parameter(mf, parameter, value):
    width, height = (value, 2) if parameter == "width" else (2, value)
    data = image(2, 2)
    error = expect_error(lambda: mf.apply_film_inplace(data, width, height, "VHS"), data, TypeError,
                         f"argument '{parameter}': {interpreter_text(value)}")
    assert error.__cause__ is None


@pytest.mark.parametrize("parameter", ["width", "height"])
@pytest.mark.parametrize(
    "value",
    [-1, -(2**31), -(2**70), 2**64, 2**100, Index(-1), Index(2**64)],
    ids=repr,
)
def test_interpreter_overflow_is_raised_without_the_parameter_name(mf, parameter, value):
    width, height = (value, 2) if parameter == "width" else (2, value)
    data = image(2, 2)
    error = expect_error(lambda: mf.apply_film_inplace(data, width, height, "VHS"), data, OverflowError)
    assert "argument" not in str(error)
    assert parameter not in str(error)
    assert str(error) != "out of range integral type conversion attempted"


@pytest.mark.parametrize("parameter", ["width", "height"])
@pytest.mark.parametrize(
    "value", [2**32, 2**32 + 1, 2**63, 2**64 - 1, Index(2**32)], ids=repr
)
def test_values_above_32_bits_raise_the_module_overflow(mf, parameter, value):
    width, height = (value, 2) if parameter == "width" else (2, value)
    data = image(2, 2)
    expect_error(lambda: mf.apply_film_inplace(data, width, height, "VHS"), data, OverflowError,
                 "out of range integral type conversion attempted")


@pytest.mark.parametrize("parameter", ["width", "height"])
def test_index_errors_are_wrapped_only_when_exactly_type_error(mf, parameter):
    def call(value):
        width, height = (value, 2) if parameter == "width" else (2, value)
        return lambda: mf.apply_film_inplace(data, width, height, "VHS")

    data = image(2, 2)
    expect_error(call(RaisingIndex(TypeError("boom"))), data, TypeError, f"argument '{parameter}': boom")
    expect_error(call(RaisingIndex(TypeErrorSubclass("boom"))), data, TypeErrorSubclass, "boom")
    expect_error(call(RaisingIndex(ValueError("boom"))), data, ValueError, "boom")
    expect_error(call(RaisingIndex(OverflowError("boom"))), data, OverflowError, "boom")


def test_wrapped_type_error_keeps_the_cause(mf):
    cause = KeyError("why")
    error = TypeError("boom")
    error.__cause__ = cause
    data = image(2, 2)
    wrapped = expect_error(lambda: mf.apply_film_inplace(data, RaisingIndex(error), 2, "VHS"), data,
                           TypeError, "argument 'width': boom")
    assert wrapped is not error
    assert wrapped.__cause__ is cause


EMPTIED_KEYWORDS_SCRIPT = r"""
import gc, json, sys
import morvelan_filter as mf

parameter, value = sys.argv[1], int(sys.argv[2])
seen = []
cleared = []


class Pixels(bytearray):
    def __del__(self):
        seen.append(list(self))


class Hook:
    def __index__(self):
        # Empties the caller's dictionary and the call's own copy of it, so
        # that only the call itself still refers to data and film_name.
        for referrer in gc.get_referrers(self):
            if isinstance(referrer, dict) and "film_name" in referrer:
                referrer.clear()
                cleared.append(1)
        return value


d = {"data": Pixels(range(12)), "width": 2, "height": 2, "film_name": "".join(["M-", "Gold"])}
d[parameter] = Hook()
try:
    result = repr(mf.apply_film_inplace(**d))
except Exception as error:
    result = f"{type(error).__name__}: {error}"
gc.collect()
print(json.dumps({"result": result, "cleared": len(cleared), "seen": seen}))
"""


@pytest.mark.parametrize(
    "parameter, value, outcome",
    [("width", 2, "None"), ("height", 2, "None"), ("width", 3, "ValueError: " + size_text(12, 18))],
)
def test_arguments_outlive_a_conversion_that_empties_the_keywords(mf, tmp_path, parameter, value, outcome):
    # Under the debug allocator freed memory is overwritten, so a value read
    # after the dictionaries let it go shows as a wrong size or name, or a crash.
    result, _ = run_python_json(EMPTIED_KEYWORDS_SCRIPT, {"PYTHONMALLOC": "debug"}, cwd=tmp_path,
                                args=[parameter, str(value)])
    assert result["cleared"] == 2
    assert result["result"] == outcome
    expected = bytearray(range(12))
    if outcome == "None":
        mf.apply_film_inplace(expected, 2, 2, "M-Gold")
    # The pixels are released only when the call has ended, rendered or not.
    assert result["seen"] == [list(expected)]


# ---------------------------------------------------------------- film_name

class Name(str):
    def __str__(self):
        return "something else"


@pytest.mark.parametrize(
    "value, type_name",
    [(b"VHS", "bytes"), (bytearray(b"VHS"), "bytearray"), (None, "NoneType"), (3, "int"),
     (["VHS"], "list"), (Outer.Inner(), "Outer.Inner")],
)
def test_film_name_must_be_a_str(mf, value, type_name):
    data = image(2, 2)
    expect_error(lambda: mf.apply_film_inplace(data, 2, 2, value), data, TypeError,
                 f"argument 'film_name': '{type_name}' object cannot be converted to 'PyString'")


@pytest.mark.parametrize("value", ["\ud800", "M-Gold\udfff", "\udc80VHS"], ids=ascii)
def test_unencodable_film_name_raises_the_interpreter_encode_error(mf, value):
    data = image(2, 2)
    error = expect_error(lambda: mf.apply_film_inplace(data, 2, 2, value), data, UnicodeEncodeError)
    assert "argument" not in str(error)


@pytest.mark.parametrize("name", ALL_LOOKS)
def test_every_look_name_is_accepted(mf, name):
    data = bytearray(4)
    expect_error(lambda: mf.apply_film_inplace(data, 1, 1, name), data, ValueError, size_text(4, 3))


def test_str_subclass_is_accepted_and_reported_as_passed(mf):
    data = bytearray(4)
    expect_error(lambda: mf.apply_film_inplace(data, 1, 1, Name("M-Gold")), data, ValueError, size_text(4, 3))
    expect_error(lambda: mf.apply_film_inplace(data, 1, 1, Name("nope")), data, ValueError,
                 "unknown filter: nope")


@pytest.mark.parametrize(
    "name",
    ["vhs", "Vhs", "VHs", "ABC", "m-gold", "M-gold", "M-GOLD", " VHS", "VHS ", "VHS\0", "M-Gold\0",
     "M-Gold ", " M-Gold", "M-", "Gold", "M-Gol", "M-Kodachromes", "", "M-Gold\n", "M-Göld",
     "M-Gold\u00a0", "VHS\U0001F4FC", "ＶＨＳ", "'VHS'", "%s%d", "M-" + "x" * 1000],
    ids=ascii,
)
def test_unknown_names_raise_value_error_with_the_name_as_passed(mf, name):
    data = image(2, 2)
    expect_error(lambda: mf.apply_film_inplace(data, 2, 2, name), data, ValueError, "unknown filter: " + name)
