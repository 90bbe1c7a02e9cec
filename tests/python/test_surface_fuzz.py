"""Arbitrary calls of apply_film_inplace: any objects, types, argument counts,
keyword names, sizes and names. Each call returns None or raises exactly the
error that the matching, conversion and check rules give for it, with its
text, and a failed call leaves the bytes of every bytearray passed unchanged."""

import operator

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import morvelan_filter

from conftest import ALL_LOOKS

PARAMETERS = ("data", "width", "height", "film_name")
F = "apply_film_inplace()"
U32_MAX = 2**32 - 1
U64_MAX = 2**64 - 1
FAILURE_TEXT = "chunk_size must not be zero"
OVERFLOW_TEXT = "width * height * 3 overflows the native unsigned size type"


class Pixels(bytearray):
    pass


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def quoted(names):
    names = [f"'{n}'" for n in names]
    if len(names) == 1:
        return names[0]
    if len(names) == 2:
        return f"{names[0]} and {names[1]}"
    return ", ".join(names[:-1]) + ", and " + names[-1]


def outcome(args, kwargs):
    """The (type, text) that the call must raise, text None when only the
    type is fixed; (None, None) when the call must return None."""
    if len(args) > 4:
        return TypeError, f"{F} takes 4 positional arguments but {len(args)} were given"
    slots = dict(zip(PARAMETERS, args))
    for key, value in kwargs.items():
        if key not in PARAMETERS:
            return TypeError, f"{F} got an unexpected keyword argument '{key}'"
        if key in slots:
            return TypeError, f"{F} got multiple values for argument '{key}'"
        slots[key] = value
    missing = [p for p in PARAMETERS if p not in slots]
    if missing:
        plural = "argument" if len(missing) == 1 else "arguments"
        return TypeError, f"{F} missing {len(missing)} required positional {plural}: {quoted(missing)}"

    data = slots["data"]
    if not isinstance(data, bytearray):
        return TypeError, (f"argument 'data': '{type(data).__qualname__}' object cannot be "
                           "converted to 'PyByteArray'")
    sizes = []
    for parameter in ("width", "height"):
        value = slots[parameter]
        try:
            number = operator.index(value)
        except TypeError as error:
            return TypeError, f"argument '{parameter}': {error}"
        if number < 0 or number > U64_MAX:
            return OverflowError, None
        if number > U32_MAX:
            return OverflowError, "out of range integral type conversion attempted"
        sizes.append(number)
    width, height = sizes
    name = slots["film_name"]
    if not isinstance(name, str):
        return TypeError, (f"argument 'film_name': '{type(name).__qualname__}' object cannot be "
                           "converted to 'PyString'")
    try:
        name.encode("utf-8")
    except UnicodeEncodeError:
        return UnicodeEncodeError, None
    if name not in ALL_LOOKS:
        return ValueError, f"unknown filter: {name}"
    expected = width * height * 3
    if expected > U64_MAX:
        return ValueError, OVERFLOW_TEXT
    if len(data) != expected:
        return ValueError, f"buffer size {len(data)} does not match width*height*3 = {expected}"
    if width == 0:
        return "internal failure", FAILURE_TEXT
    return None, None


def mostly(common, rare):
    """`common` three times in four, else `rare`."""
    return st.integers(0, 3).flatmap(lambda pick: rare if pick == 0 else common)


SIZES = mostly(st.integers(0, 9), st.one_of(
    st.sampled_from([U32_MAX, U32_MAX + 1, U64_MAX, U64_MAX + 1, -1, -(2**31), 2**70]),
    st.integers(-(2**80), 2**80),
    st.booleans(),
    st.builds(Index, st.integers(-3, 2**40)),
    st.floats(allow_nan=True),
    st.none(),
    st.text(max_size=3),
    st.binary(max_size=3),
))
NAMES = mostly(st.sampled_from(ALL_LOOKS), st.one_of(
    st.text(max_size=12),
    st.text(st.characters(blacklist_categories=()), max_size=8),  # surrogates included
    st.sampled_from(["vhs", "M-gold", "M-Gold ", "M-Gold\0", "\ud800", "VHS\udfff", ""]),
    st.binary(max_size=6),
    st.none(),
    st.integers(),
))
OTHER = st.one_of(st.none(), st.integers(), st.floats(), st.text(max_size=4), st.binary(max_size=8),
                  st.lists(st.integers(0, 255), max_size=4), st.tuples(st.integers()))


@st.composite
def buffers(draw, width, height):
    """A bytearray (or a subclass) of the right size, of a near size, or of
    any size, or an object that is no bytearray."""
    size = width * height * 3 if isinstance(width, int) and isinstance(height, int) else 0
    size = size if 0 <= size <= 3 * 9 * 9 else 0
    length = draw(mostly(st.just(size), st.one_of(st.just(size + 1), st.just(max(size - 1, 0)),
                                                  st.integers(0, 40))))
    content = draw(st.binary(min_size=length, max_size=length))
    kind = draw(mostly(st.just("bytearray"),
                       st.sampled_from(["subclass", "bytes", "memoryview", "other"])))
    if kind == "bytearray":
        return bytearray(content)
    if kind == "subclass":
        return Pixels(content)
    if kind == "bytes":
        return content
    if kind == "memoryview":
        return memoryview(bytearray(content))
    return draw(OTHER)


@st.composite
def calls(draw):
    width = draw(SIZES)
    height = draw(SIZES)
    values = [draw(buffers(width, height)), width, height, draw(NAMES)]
    if draw(st.integers(0, 3)) != 0:
        # A well-formed call: the first values by position, the rest by
        # their own keywords, in any order.
        positional = draw(st.integers(0, 4))
        order = draw(st.permutations(list(range(positional, 4))))
        return values[:positional], {PARAMETERS[i]: values[i] for i in order}
    values += draw(st.lists(OTHER, max_size=2))  # beyond the four parameters
    positional = draw(st.integers(0, len(values)))
    args = values[:positional]
    keyword_names = list(PARAMETERS) + ["size", "Width", "film", "data ", "fílm_name"]
    kwargs = {}
    for index in range(positional, len(values)):
        if draw(st.booleans()):
            key = PARAMETERS[index] if index < 4 and draw(st.booleans()) else draw(
                st.one_of(st.sampled_from(keyword_names), st.text(min_size=1, max_size=6)))
            kwargs.setdefault(key, values[index])
    # Now and then a keyword that repeats one given by position.
    if args and draw(st.booleans()):
        kwargs.setdefault(PARAMETERS[draw(st.integers(0, min(len(args), 4) - 1))], draw(OTHER))
    order = draw(st.permutations(list(kwargs)))
    return args, {key: kwargs[key] for key in order}


@settings(max_examples=3000, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(calls())
def test_every_call_returns_none_or_raises_its_error(call):
    args, kwargs = call
    expected_type, expected_text = outcome(args, kwargs)
    buffers_passed = [v for v in list(args) + list(kwargs.values()) if isinstance(v, bytearray)]
    before = [bytes(b) for b in buffers_passed]
    try:
        result = morvelan_filter.apply_film_inplace(*args, **kwargs)
    except BaseException as error:  # noqa: BLE001 - the internal failure is a BaseException
        if expected_type == "internal failure":
            assert not isinstance(error, Exception), repr(error)
            assert type(error).__bases__ == (BaseException,)
        else:
            assert type(error) is expected_type, f"{type(error).__name__}: {error}"
        if expected_text is not None:
            assert str(error) == expected_text
        elif expected_type is OverflowError:
            assert "argument" not in str(error)
        assert [bytes(b) for b in buffers_passed] == before, "a failed call changed a buffer"
    else:
        assert expected_type is None, (expected_type, expected_text)
        assert result is None
