"""Matching the call's arguments to data, width, height, film_name: the
call-shape TypeError texts, raised as they are, before any conversion."""

import pytest

from conftest import expect_error, image

F = "apply_film_inplace()"
BUF = image(2, 2)

# (positional, keywords, text). The arguments that are given are valid, or
# deliberately not, to show that matching runs before conversion.
CALL_SHAPES = [
    ((), {}, f"{F} missing 4 required positional arguments: 'data', 'width', 'height', and 'film_name'"),
    ((BUF,), {}, f"{F} missing 3 required positional arguments: 'width', 'height', and 'film_name'"),
    ((BUF, 2), {}, f"{F} missing 2 required positional arguments: 'height' and 'film_name'"),
    ((BUF, 2, 2), {}, f"{F} missing 1 required positional argument: 'film_name'"),
    ((), {"film_name": "VHS"}, f"{F} missing 3 required positional arguments: 'data', 'width', and 'height'"),
    ((BUF,), {"film_name": "VHS"}, f"{F} missing 2 required positional arguments: 'width' and 'height'"),
    ((), {"data": BUF, "height": 2}, f"{F} missing 2 required positional arguments: 'width' and 'film_name'"),
    ((), {"width": 2}, f"{F} missing 3 required positional arguments: 'data', 'height', and 'film_name'"),
    ((), {"film_name": "VHS", "data": BUF, "width": 2},
     f"{F} missing 1 required positional argument: 'height'"),
    # Matching comes before conversion: these arguments could not be converted.
    ((b"bytes", 2.5), {}, f"{F} missing 2 required positional arguments: 'height' and 'film_name'"),
    ((BUF, 2, 2, "VHS", 5), {}, f"{F} takes 4 positional arguments but 5 were given"),
    ((BUF, 2, 2, "VHS", 5, 6), {}, f"{F} takes 4 positional arguments but 6 were given"),
    ((1, 2, 3, 4, 5, 6, 7, 8, 9, 10), {}, f"{F} takes 4 positional arguments but 10 were given"),
    # Too many positionals is found before any keyword is looked at.
    ((BUF, 2, 2, "VHS", 5), {"size": 1}, f"{F} takes 4 positional arguments but 5 were given"),
    ((BUF, 2, 2, "VHS", 5), {"width": 2}, f"{F} takes 4 positional arguments but 5 were given"),
    ((BUF, 2, 2, "VHS"), {"width": 2}, f"{F} got multiple values for argument 'width'"),
    ((BUF, 2, 2, "VHS"), {"film_name": "VHS"}, f"{F} got multiple values for argument 'film_name'"),
    ((BUF,), {"data": BUF}, f"{F} got multiple values for argument 'data'"),
    ((BUF, 2, 2, "VHS"), {"size": 1}, f"{F} got an unexpected keyword argument 'size'"),
    ((), {"size": 1}, f"{F} got an unexpected keyword argument 'size'"),
    ((BUF, 2), {"size": 1}, f"{F} got an unexpected keyword argument 'size'"),
    # Keywords are taken in the order of the call; the first bad one ends it.
    ((BUF, 2, 2, "VHS"), {"size": 1, "width": 2}, f"{F} got an unexpected keyword argument 'size'"),
    ((BUF, 2, 2, "VHS"), {"width": 2, "size": 1}, f"{F} got multiple values for argument 'width'"),
    ((BUF, 2), {"height": 2, "width": 3, "size": 1}, f"{F} got multiple values for argument 'width'"),
    ((BUF, 2), {"colour": 1, "width": 3}, f"{F} got an unexpected keyword argument 'colour'"),
    # Keyword names are compared exactly.
    ((BUF, 2, 2), {"Film_name": "VHS"}, f"{F} got an unexpected keyword argument 'Film_name'"),
    ((BUF, 2, 2), {"filmname": "VHS"}, f"{F} got an unexpected keyword argument 'filmname'"),
    ((BUF, 2, 2), {"film_name ": "VHS"}, f"{F} got an unexpected keyword argument 'film_name '"),
    ((BUF, 2, 2), {"film": "VHS"}, f"{F} got an unexpected keyword argument 'film'"),
    ((BUF, 2, 2), {"film_name\0": "VHS"}, f"{F} got an unexpected keyword argument 'film_name\0'"),
    ((BUF, 2, 2), {"fílm_name": "VHS"}, f"{F} got an unexpected keyword argument 'fílm_name'"),
    # Matching errors come before conversion errors.
    ((b"bytes", 2, 2, "VHS"), {"size": 1}, f"{F} got an unexpected keyword argument 'size'"),
    (("str", 2.5, None, 7), {"width": 2}, f"{F} got multiple values for argument 'width'"),
]


@pytest.mark.parametrize("args, kwargs, text", CALL_SHAPES)
def test_call_shape_errors(mf, args, kwargs, text):
    before = bytes(BUF)
    error = expect_error(lambda: mf.apply_film_inplace(*args, **kwargs), BUF, TypeError, text)
    assert error.__cause__ is None
    assert bytes(BUF) == before


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {"data": None, "width": 2, "height": 2, "film_name": "VHS"}),
        ((), {"film_name": "VHS", "height": 2, "width": 2, "data": None}),
        ((), {"height": 2, "data": None, "film_name": "VHS", "width": 2}),
        ((None,), {"width": 2, "height": 2, "film_name": "VHS"}),
        ((None, 2), {"film_name": "VHS", "height": 2}),
        ((None, 2, 2), {"film_name": "VHS"}),
    ],
)
def test_keyword_and_mixed_calls_reach_the_conversion(mf, args, kwargs):
    # A well-shaped call gets as far as converting `data`.
    expect_error(
        lambda: mf.apply_film_inplace(*args, **kwargs),
        None,
        TypeError,
        "argument 'data': 'NoneType' object cannot be converted to 'PyByteArray'",
    )


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {"data": bytearray(10), "width": 2, "height": "x", "film_name": "M-Gold"}),
        ((), {"film_name": "M-Gold", "height": "x", "width": 2, "data": bytearray(10)}),
        ((bytearray(10), 2), {"height": "x", "film_name": "M-Gold"}),
        ((bytearray(10), 2), {"film_name": "M-Gold", "height": "x"}),
        ((bytearray(10),), {"film_name": "M-Gold", "height": "x", "width": 2}),
        ((bytearray(10), 2, "x"), {"film_name": "M-Gold"}),
    ],
)
def test_keyword_and_mixed_calls_bind_each_value_to_its_parameter(mf, args, kwargs):
    # Only `height` holds a value that cannot be converted, so the error
    # shows that every value reached the parameter of its name.
    data = kwargs.get("data", args[0] if args else None)
    expect_error(
        lambda: mf.apply_film_inplace(*args, **kwargs),
        data,
        TypeError,
        "argument 'height': 'str' object cannot be interpreted as an integer",
    )
