"""The order of the checks (conversions in parameter order, then the name,
then the byte-count overflow, then the size) and the buffer left unchanged
by every failure."""

import pytest

from conftest import expect_error, image

MAX = 4294967295
OVERFLOW_WORDS = ("width * height * 3", "overflow")

DATA_TYPE = "argument 'data': '{}' object cannot be converted to 'PyByteArray'"
NAME_TYPE = "argument 'film_name': '{}' object cannot be converted to 'PyString'"
NOT_INTEGER = "argument '{}': '{}' object cannot be interpreted as an integer"

# (data, width, height, film_name, error type, text or None)
ORDER_CASES = [
    # A conversion error of an earlier parameter wins over everything later.
    (b"x", 2.5, None, 7, TypeError, DATA_TYPE.format("bytes")),
    (b"x", 2, 2, "nope", TypeError, DATA_TYPE.format("bytes")),
    ([1], -1, 2, "VHS", TypeError, DATA_TYPE.format("list")),
    (image(2, 2), 2.5, "h", None, TypeError, NOT_INTEGER.format("width", "float")),
    (image(2, 2), -1, "h", None, OverflowError, None),
    (image(2, 2), 2**32, "h", None, OverflowError, "out of range integral type conversion attempted"),
    (image(2, 2), 2, "h", None, TypeError, NOT_INTEGER.format("height", "str")),
    (image(2, 2), 2, 2**32, None, OverflowError, "out of range integral type conversion attempted"),
    (image(2, 2), 2, -5, b"VHS", OverflowError, None),
    (bytearray(5), 2, 2, b"VHS", TypeError, NAME_TYPE.format("bytes")),
    (bytearray(5), MAX, MAX, None, TypeError, NAME_TYPE.format("NoneType")),
    (bytearray(5), MAX, MAX, "\ud800", UnicodeEncodeError, None),
    # The name is checked before both size checks.
    (bytearray(10), 2, 2, "nope", ValueError, "unknown filter: nope"),
    (bytearray(10), MAX, MAX, "vhs", ValueError, "unknown filter: vhs"),
    (bytearray(), 0, 0, "M-gold", ValueError, "unknown filter: M-gold"),
    # The overflow check comes before the size check.
    (bytearray(10), MAX, MAX, "VHS", ValueError, OVERFLOW_WORDS),
]


@pytest.mark.parametrize("data, width, height, name, error_type, text", ORDER_CASES)
def test_check_order(mf, data, width, height, name, error_type, text):
    exact = text if isinstance(text, str) else None
    error = expect_error(lambda: mf.apply_film_inplace(data, width, height, name), data, error_type, exact)
    if isinstance(text, tuple):
        for word in text:
            assert word in str(error)


@pytest.mark.parametrize("length", [0, 3, 12, 1000])
@pytest.mark.parametrize(
    "width, height",
    [(MAX, MAX), (MAX, 1431655766), (1431655766, MAX), (1722007169, 3570783446), (3570783446, 1722007169)],
)
@pytest.mark.parametrize("name", ["M-Gold", "VHS"])
def test_byte_count_overflow_raises_whatever_the_buffer_length(mf, width, height, length, name):
    data = image(length, 1) if length % 3 == 0 else bytearray(length)
    error = expect_error(lambda: mf.apply_film_inplace(data, width, height, name), data, ValueError)
    for word in OVERFLOW_WORDS:
        assert word in str(error)
    assert "buffer size" not in str(error)


@pytest.mark.parametrize(
    "width, height, expected",
    [
        (MAX, 1431655765, 18446744065119617025),  # large, but fits
        (1431655765, MAX, 18446744065119617025),
        (1722007169, 3570783445, 18446744073709551615),  # exactly 2**64 - 1 bytes
        (3570783445, 1722007169, 18446744073709551615),
        (MAX, 1, 12884901885),
        (65536, 65536, 12884901888),
    ],
)
@pytest.mark.parametrize("name", ["M-CA", "VHS"])
def test_largest_byte_counts_fail_the_size_check_instead(mf, width, height, expected, name):
    data = image(4, 1)
    expect_error(lambda: mf.apply_film_inplace(data, width, height, name), data, ValueError,
                 f"buffer size 12 does not match width*height*3 = {expected}")


@pytest.mark.parametrize(
    "length, width, height",
    [
        (10, 2, 2), (11, 2, 2), (13, 2, 2), (0, 2, 2), (24, 2, 2), (2, 1, 1), (4, 1, 1),
        (3, 0, 1), (3, 1, 0), (1, 0, 0), (3, 0, MAX), (3, MAX, 0), (12, 4, 3), (12, 3, 3),
    ],
)
@pytest.mark.parametrize("name", ["M-Gold", "M-Halation", "VHS"])
def test_size_mismatch_text(mf, length, width, height, name):
    data = bytearray(range(length))
    expect_error(lambda: mf.apply_film_inplace(data, width, height, name), data, ValueError,
                 f"buffer size {length} does not match width*height*3 = {width * height * 3}")


def test_ten_byte_buffer_for_two_by_two_is_left_unchanged(mf):
    data = bytearray(b"0123456789")
    copy = bytearray(data)
    expect_error(lambda: mf.apply_film_inplace(data, 2, 2, "VHS"), data, ValueError,
                 "buffer size 10 does not match width*height*3 = 12")
    assert data == copy == bytearray(b"0123456789")
    assert len(data) == 10


def test_errors_leave_the_module_usable(mf):
    data = image(2, 2)
    for _ in range(3):
        with pytest.raises(ValueError):
            mf.apply_film_inplace(data, 2, 2, "nope")
        with pytest.raises(TypeError):
            mf.apply_film_inplace(b"", 2, 2, "VHS")
    assert len(mf.available_filters()) == 28
