"""Calls that pass every check: the buffer is rewritten in place and None is
returned, whatever the call shape, and empty images of height 0 come back
untouched."""

import pytest

from conftest import ALL_LOOKS, image


class Bytes(bytearray):
    pass


class ShortLen(bytearray):
    def __len__(self):
        return 10


def test_vhs_two_by_two_returns_none_and_rewrites_in_place(mf):
    data = image(2, 2, seed=7)
    original = bytes(data)
    view = memoryview(data)  # sees the storage, so only an in-place write shows through it
    result = mf.apply_film_inplace(data, 2, 2, "VHS")
    assert result is None
    assert len(data) == 12
    assert bytes(data) != original
    assert bytes(view) == bytes(data)
    view.release()


CALL_SHAPES = [
    lambda f, d: f(d, 2, 2, "VHS"),
    lambda f, d: f(data=d, width=2, height=2, film_name="VHS"),
    lambda f, d: f(film_name="VHS", height=2, width=2, data=d),
    lambda f, d: f(height=2, data=d, film_name="VHS", width=2),
    lambda f, d: f(d, 2, height=2, film_name="VHS"),
    lambda f, d: f(d, 2, film_name="VHS", height=2),
    lambda f, d: f(d, width=2, film_name="VHS", height=2),
    lambda f, d: f(d, 2, 2, film_name="VHS"),
    lambda f, d: f(d, True * 2, 2, "VHS"),
]


@pytest.mark.parametrize("shape", range(len(CALL_SHAPES)))
def test_every_call_shape_gives_the_same_pixels(mf, shape):
    expected = image(2, 2, seed=7)
    assert mf.apply_film_inplace(expected, 2, 2, "VHS") is None
    data = image(2, 2, seed=7)
    assert CALL_SHAPES[shape](mf.apply_film_inplace, data) is None
    assert data == expected


@pytest.mark.parametrize("cls", [Bytes, ShortLen])
@pytest.mark.parametrize("name", ["VHS", "M-Gold"])
def test_bytearray_subclass_is_rewritten_like_a_bytearray(mf, cls, name):
    plain = image(2, 2, seed=3)
    sub = cls(plain)
    assert mf.apply_film_inplace(plain, 2, 2, name) is None
    assert mf.apply_film_inplace(sub, 2, 2, name) is None
    assert bytes(sub) == bytes(plain)
    assert type(sub) is cls


@pytest.mark.parametrize("name", ALL_LOOKS)
def test_same_arguments_give_the_same_pixels(mf, name):
    first, second = image(9, 5, seed=11), image(9, 5, seed=11)
    assert mf.apply_film_inplace(first, 9, 5, name) is None
    assert mf.apply_film_inplace(second, 9, 5, name) is None
    assert first == second
    assert len(first) == 9 * 5 * 3


@pytest.mark.parametrize("width", [1, 640, 4294967295])
@pytest.mark.parametrize("name", ALL_LOOKS)
def test_height_zero_returns_none_for_every_look(mf, name, width):
    data = bytearray()
    assert mf.apply_film_inplace(data, width, 0, name) is None
    assert data == bytearray()
