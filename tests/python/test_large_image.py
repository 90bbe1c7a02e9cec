"""An image of more than 4 GiB (40000 x 36000 pixels) through a table look.
Every row of a grading depends only on its own bytes, its index and the
image size, so sample rows before and past the 2^32-byte mark are rendered a
second time inside the same image, with every other row holding different
bytes, and must come out the same; a row whose offset wrapped at 32 bits
would read or write another row. The rows past the mark must be rewritten.
The row kernel itself is checked on this image in the engine test
LargeImage.RowsPastFourGibibytesMatchTheRowKernel."""

import hashlib

import pytest

import morvelan_filter

WIDTH, HEIGHT = 40000, 36000
ROW = WIDTH * 3
MARK_ROW = (1 << 32) // ROW  # the row that holds byte 2^32
SAMPLE_ROWS = [0, 1, 12345, MARK_ROW - 1, MARK_ROW, MARK_ROW + 1, HEIGHT - 2, HEIGHT - 1]


def row_bytes(y):
    return hashlib.shake_256(y.to_bytes(4, "little")).digest(ROW)


@pytest.mark.large
def test_rows_past_four_gibibytes_render_like_the_same_rows_in_other_surroundings():
    data = bytearray(ROW * HEIGHT)
    assert len(data) > 1 << 32
    for y in SAMPLE_ROWS:
        data[y * ROW:(y + 1) * ROW] = row_bytes(y)
    tail_before = bytes(data[-ROW:])
    morvelan_filter.apply_film_inplace(data, WIDTH, HEIGHT, "M-Gold")
    first = {y: bytes(data[y * ROW:(y + 1) * ROW]) for y in SAMPLE_ROWS}
    assert first[HEIGHT - 1] != tail_before
    # Every other row now holds graded bytes; the sample rows get their
    # input again.
    for y in SAMPLE_ROWS:
        data[y * ROW:(y + 1) * ROW] = row_bytes(y)
    morvelan_filter.apply_film_inplace(data, WIDTH, HEIGHT, "M-Gold")
    for y in SAMPLE_ROWS:
        assert bytes(data[y * ROW:(y + 1) * ROW]) == first[y], f"row {y}"
