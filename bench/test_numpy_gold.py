"""Checks of the numpy "M-Gold" grading used by the benchmark.

Run from the repository root with the venv of the test command, which has the module
installed, after build/venv-test/bin/pip install -r bench/requirements.txt:
    build/venv-test/bin/python -m pytest bench
"""

import numpy as np
import pytest

import numpy_gold as gold


@pytest.mark.parametrize(
    "args, entries, expected",
    [
        # gain 1.02: 50 * 1.02 rounds to exactly 51 in float32
        ((1.02, 0, 0, 0, 0), [49, 50, 51], [49, 51, 52]),
        # no lower bound at the gain step
        ((-1.0, 10, 0, 0, 0), list(range(12)), [10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0]),
        ((1.0, 0, 0, -300, 0), [138, 139, 200, 255], [0, 2, 135, 255]),
        ((1.0, 0, -40, 0, 0), [255], [215]),
        ((1.0, 0, 0, 0, 0), list(range(256)), list(range(256))),
    ],
)
def test_channel_curve_entries(args, entries, expected):
    assert gold.build_channel_curve(*args)[entries].tolist() == expected


@pytest.mark.parametrize(
    "contrast, brightness, entries, expected",
    [
        (1.1, 1.0, [17, 18, 19], [5, 7, 8]),
        (1.0, 1.0, list(range(256)), list(range(256))),
    ],
)
def test_master_curve_entries(contrast, brightness, entries, expected):
    assert gold.build_master_curve(contrast, brightness)[entries].tolist() == expected


def test_grain_noise_first_pixels():
    n = gold.grain_noise(3, 8)
    assert n[0].tolist() == [54, 200, 214]
    assert n[5, :2].tolist() == [54, 177]
    assert n[:, 0].tolist() == [54, 55, 54, 54, 54, 54, 54, 55]


def test_grain_noise_jump_matches_stepping_on_a_wide_row():
    width, row = 6000, 4097
    state = ((row + 1) & 0xFFFFFFFF) ^ gold.GRAIN_ROW_SEED
    expected = []
    for _ in range(width):
        state = (state * gold.LCG_MUL + gold.LCG_ADD) & 0xFFFFFFFF
        expected.append(state >> 24)
    assert gold.grain_noise(width, row + 1)[row].tolist() == expected


def test_vignette_corner_of_640_by_480():
    f = gold.vignette_factor(640, 480, 0.3)
    assert f[0, 0] == 717
    assert f[240, 320] == 1024


def reference_gold(pixels):
    """Pixel by pixel, in plain Python integers, on the same curves."""
    rec = gold.M_GOLD
    curves = [
        gold.build_channel_curve(rec["gain_" + c], rec["black_lift"], rec["white_offset"],
                                 rec["shadow_tint_" + c], rec["highlight_tint_" + c]).tolist()
        for c in "rgb"
    ]
    master = gold.build_master_curve(rec["contrast"], rec["brightness"]).tolist()
    sat = gold.F32(rec["saturation"])
    luma_weight = gold.sat_i32((gold.F32(1.0) - sat) * gold.F32(1024.0))
    chroma_weight = gold.sat_i32(sat * gold.F32(1024.0))
    height, width, _ = pixels.shape
    f = gold.vignette_factor(width, height, rec["vignette_strength"])
    d = rec["grain_amount"]
    out = pixels.copy()
    for y in range(height):
        state = ((y + 1) & 0xFFFFFFFF) ^ gold.GRAIN_ROW_SEED
        for x in range(width):
            c = [curves[k][int(pixels[y, x, k])] for k in range(3)]
            luma = (306 * c[0] + 601 * c[1] + 117 * c[2]) >> 10
            state = (state * gold.LCG_MUL + gold.LCG_ADD) & 0xFFFFFFFF
            n = state >> 24
            for k in range(3):
                s = min(max((c[k] * chroma_weight + luma * luma_weight) >> 10, 0), 255)
                m = (master[s] * int(f[y, x])) >> 10
                m = min(((m * (255 - d) + n * d) * 257) >> 16, 255)
                out[y, x, k] = m
    return out


@pytest.mark.parametrize("width, height", [(37, 23), (1, 1), (8, 3)])
def test_vectorised_matches_pixel_by_pixel(width, height):
    rng = np.random.default_rng(width * 1000 + height)
    pixels = rng.integers(0, 256, size=(height, width, 3), dtype=np.uint8)
    expected = reference_gold(pixels)
    gold.grade_rgb_vignette_grain(pixels)
    np.testing.assert_array_equal(pixels, expected)


@pytest.mark.parametrize("width, height", [(37, 23), (64, 48), (1, 1)])
def test_matches_the_module(width, height):
    morvelan_filter = pytest.importorskip("morvelan_filter")
    rng = np.random.default_rng(7)
    src = rng.integers(0, 256, size=width * height * 3, dtype=np.uint8).tobytes()
    ours, theirs = bytearray(src), bytearray(src)
    gold.grade_gold_inplace(ours, width, height)
    morvelan_filter.apply_film_inplace(theirs, width, height, "M-Gold")
    assert ours == theirs
