"""Writes the seed inputs of engine_fuzz into the folder given as the only
argument: plausible looks (plain grade, monochrome, light leak, grain and
vignette, halation, aberration), records with NaN, infinite, negative and
huge values, sizes from 0 to 64 on either side, and VHS row settings from
plain to wide rows with far shifts. Layout as read by engine_fuzz.cpp: width
byte, height byte, the record's fields in order, the row settings, then
pixel bytes."""

import math
import pathlib
import random
import struct
import sys

IDENTITY = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]


def record(**fields):
    values = {
        "gains": (1.0, 1.0, 1.0), "saturation": 1.0, "contrast": 1.0, "brightness": 0.0,
        "shadow_tint": (0, 0, 0), "highlight_tint": (0, 0, 0), "black_lift": 0,
        "white_offset": 0, "grain_amount": 0, "vignette_strength": 0.0,
        "mono_tint": (1.0, 1.0, 1.0), "color_matrix": IDENTITY, "s_curve_mix": 0.0,
        "leak_color": (0, 0, 0), "halation_strength": 0, "halation_threshold": 0,
        "halation_tint": (0, 0, 0), "aberration_px": 0, "leak_corner": 0, "monochrome": 0,
    }
    values.update(fields)
    return (
        struct.pack("<6f", *values["gains"], values["saturation"], values["contrast"],
                    values["brightness"])
        + struct.pack("<9i", *values["shadow_tint"], *values["highlight_tint"],
                      values["black_lift"], values["white_offset"], values["grain_amount"])
        + struct.pack("<4f", values["vignette_strength"], *values["mono_tint"])
        + struct.pack("<10f", *values["color_matrix"], values["s_curve_mix"])
        + struct.pack("<3I", *values["leak_color"])
        + struct.pack("<6i", values["halation_strength"], values["halation_threshold"],
                      *values["halation_tint"], values["aberration_px"])
        + struct.pack("<2B", values["leak_corner"], values["monochrome"])
    )


def row_settings(bands=(), tear_start_row=1000, tear_shift=0, chroma_offset=2, row_index=0, tiles=0):
    padded = list(bands) + [(0, 0, 0)] * (4 - len(bands))
    return (bytes([len(bands)]) + b"".join(struct.pack("<3i", *band) for band in padded)
            + struct.pack("<3iI", tear_start_row, tear_shift, chroma_offset, row_index) + bytes([tiles]))


ROW_SETTINGS = [
    row_settings(),
    row_settings(bands=[(0, 8, 5), (2, 4, -9)], tear_start_row=3, tear_shift=41, chroma_offset=7, row_index=5,
                 tiles=140),
    row_settings(bands=[(0, 2**31 - 1, -1000), (-5, 5, 300), (0, 1, 1), (1, 2, -1)], tear_start_row=-2**31,
                 tear_shift=2**31 - 1, chroma_offset=-5, row_index=2**32 - 1, tiles=20),
    row_settings(chroma_offset=200, row_index=2, tiles=159),
]

RECORDS = {
    "plain": record(),
    "graded": record(gains=(1.1, 0.95, 0.9), saturation=1.2, contrast=1.15, brightness=0.05,
                     shadow_tint=(10, -5, 20), highlight_tint=(-10, 5, -20), black_lift=12,
                     white_offset=8, s_curve_mix=0.6),
    "mono": record(monochrome=1, mono_tint=(1.1, 1.0, 0.8), contrast=1.3),
    "leak": record(leak_corner=2, leak_color=(255, 120, 40), grain_amount=25,
                   vignette_strength=0.6),
    "matrix": record(color_matrix=[0.8, 0.3, -0.1, 0.1, 0.9, 0.0, -0.2, 0.2, 1.0]),
    "halation": record(halation_strength=180, halation_threshold=200, halation_tint=(255, 80, 40)),
    "aberration": record(aberration_px=3),
    "both_posts": record(halation_strength=90, halation_threshold=128, halation_tint=(200, 60, 30),
                         aberration_px=7, grain_amount=40),
    "nan": record(gains=(math.nan, math.inf, -math.inf), saturation=math.nan, contrast=-1e30,
                  brightness=3e38, vignette_strength=math.nan, s_curve_mix=math.inf,
                  color_matrix=[math.nan, 1e38, -1e38, math.inf, 0.0, -0.0, 1e-45, 5.0, -7.0]),
    "extreme_ints": record(shadow_tint=(2**31 - 1, -2**31, 7), highlight_tint=(-2**31, 2**31 - 1, 0),
                           black_lift=-2**31, white_offset=2**31 - 1, grain_amount=2**31 - 1,
                           leak_color=(2**32 - 1, 0, 2**31), leak_corner=255, monochrome=255,
                           halation_strength=2**31 - 1, halation_threshold=-2**31,
                           halation_tint=(2**31 - 1, -2**31, -1), aberration_px=2**31 - 1),
}
SIZES = [(0, 0), (0, 5), (5, 0), (1, 1), (2, 2), (7, 3), (13, 11), (64, 64), (1, 64), (64, 1)]


def main():
    folder = pathlib.Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(7)
    for index, (name, fields) in enumerate(RECORDS.items()):
        for width, height in (SIZES[index % len(SIZES)], SIZES[(index * 3 + 1) % len(SIZES)]):
            pixels = rng.randbytes(min(width * height * 3, 600))
            row = ROW_SETTINGS[(index + width) % len(ROW_SETTINGS)]
            (folder / f"{name}_{width}x{height}").write_bytes(bytes([width, height]) + fields + row + pixels)


if __name__ == "__main__":
    main()
