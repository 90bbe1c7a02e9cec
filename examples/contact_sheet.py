"""Render every morvelan_filter look on one test scene and write a contact sheet.

    python examples/contact_sheet.py                 # writes contact_sheet.png
    python examples/contact_sheet.py -o docs/contact_sheet.png   # the README's picture

The scene is drawn here, so no image file is needed: colour and grey ramps,
saturated and skin-tone patches, a dark area with bright highlights (for the
halation glow) and hard black-and-white edges near the corners (for the
colour fringes of the aberration look).
"""

from __future__ import annotations

import argparse
import colorsys
import sys
from pathlib import Path
from typing import List, Optional, Sequence, Tuple, Union

from PIL import Image, ImageDraw, ImageFont

import morvelan_filter

SCENE_WIDTH = 256
SCENE_HEIGHT = 192
COLUMNS = 6
MARGIN = 12
LABEL_HEIGHT = 22
BACKGROUND = (30, 30, 30)
TEXT_COLOUR = (230, 230, 230)

Colour = Tuple[int, int, int]
Font = Union[ImageFont.ImageFont, ImageFont.FreeTypeFont]


def _ramps(width: int) -> Image.Image:
    """Hue ramp over a saturation ramp, then a smooth and a stepped grey ramp."""
    hue_rows, smooth_rows, step_rows = 40, 12, 8
    buf = bytearray()
    for y in range(hue_rows):
        saturation = 0.2 + 0.8 * y / (hue_rows - 1)
        for x in range(width):
            r, g, b = colorsys.hsv_to_rgb(x / width, saturation, 1.0)
            buf += bytes((round(r * 255), round(g * 255), round(b * 255)))
    for _ in range(smooth_rows):
        for x in range(width):
            buf += bytes((x * 255 // (width - 1),) * 3)
    for _ in range(step_rows):
        for x in range(width):
            buf += bytes((min(255, (x * 16 // width) * 17),) * 3)
    return Image.frombytes("RGB", (width, hue_rows + smooth_rows + step_rows), bytes(buf))


def _dark_area(width: int, height: int) -> Image.Image:
    """Near-black vertical gradient with a dim object and a few bright lights."""
    buf = bytearray()
    for y in range(height):
        level = 4 + 36 * y // (height - 1)
        buf += bytes((level, level - level // 8, level - level // 6)) * width
    area = Image.frombytes("RGB", (width, height), bytes(buf))
    draw = ImageDraw.Draw(area)
    draw.ellipse((10, height - 46, 52, height - 8), fill=(62, 52, 46))
    lights: List[Tuple[int, int, int, Colour]] = [
        (22, 20, 6, (255, 255, 255)),
        (60, 16, 3, (255, 255, 255)),
        (48, 46, 5, (255, 222, 160)),
        (70, 60, 2, (255, 255, 255)),
        (30, 62, 4, (200, 230, 255)),
    ]
    for cx, cy, radius, colour in lights:
        draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), fill=colour)
    return area


def draw_scene(width: int = SCENE_WIDTH, height: int = SCENE_HEIGHT) -> Image.Image:
    """Draw the test scene: ramps on top, patches, darks and edges below."""
    scene = Image.new("RGB", (width, height), (128, 128, 128))
    ramps = _ramps(width)
    scene.paste(ramps, (0, 0))
    top = ramps.height
    draw = ImageDraw.Draw(scene)

    # Saturated primaries and secondaries, then three skin tones.
    patches: List[Colour] = [
        (220, 20, 20), (20, 190, 40), (25, 50, 215),
        (0, 200, 210), (210, 30, 190), (240, 220, 20),
    ]
    patch_w, patch_h = 29, 24
    for i, colour in enumerate(patches):
        x0 = (i % 3) * patch_w
        y0 = top + 2 + (i // 3) * patch_h
        draw.rectangle((x0, y0, x0 + patch_w - 2, y0 + patch_h - 2), fill=colour)
    skins: List[Colour] = [(234, 192, 164), (198, 140, 105), (141, 94, 68)]
    skin_top = top + 2 + 2 * patch_h + 2
    for i, colour in enumerate(skins):
        x0 = i * patch_w
        draw.rectangle((x0, skin_top, x0 + patch_w - 2, skin_top + 44), fill=colour)

    # Dark area with highlights in the middle.
    dark_left, dark_right, bottom_strip = 88, 176, 160
    scene.paste(_dark_area(dark_right - dark_left, bottom_strip - top), (dark_left, top))

    # Checkerboard and fine white lines on black on the right.
    square = 10
    for gy in range(5):
        for gx in range(8):
            colour = (255, 255, 255) if (gx + gy) % 2 == 0 else (0, 0, 0)
            x0, y0 = dark_right + gx * square, top + gy * square
            draw.rectangle((x0, y0, x0 + square - 1, y0 + square - 1), fill=colour)
    lines_top = top + 5 * square
    draw.rectangle((dark_right, lines_top, width - 1, bottom_strip - 1), fill=(0, 0, 0))
    for i in range(0, 80, 8):
        draw.line((dark_right + i, bottom_strip - 1, width - 1, lines_top + i // 2), fill=(255, 255, 255))

    # Bars across the bottom edge, finer to the right, so both bottom corners
    # carry hard edges.
    draw.rectangle((0, bottom_strip, width - 1, height - 1), fill=(0, 0, 0))
    x, bar = 0, 12
    while x < width:
        draw.rectangle((x, bottom_strip, x + bar - 1, height - 1), fill=(245, 245, 245))
        x += 2 * bar
        bar = max(2, bar - 1)
    return scene


def render_look(scene: Image.Image, look: str) -> Image.Image:
    buf = bytearray(scene.tobytes())
    morvelan_filter.apply_film_inplace(buf, scene.width, scene.height, look)
    return Image.frombytes("RGB", scene.size, bytes(buf))


def _label_font() -> Font:
    try:
        return ImageFont.load_default(size=14)
    except TypeError:  # Pillow before 10.1 has only the small bitmap font
        return ImageFont.load_default()


def contact_sheet(scene: Image.Image, looks: Sequence[str]) -> Image.Image:
    """Lay out the untouched scene and one tile per look, each with its name."""
    tiles = [("original", scene)] + [(look, render_look(scene, look)) for look in looks]
    rows = (len(tiles) + COLUMNS - 1) // COLUMNS
    cell_w = scene.width + MARGIN
    cell_h = scene.height + LABEL_HEIGHT + MARGIN
    sheet = Image.new("RGB", (MARGIN + COLUMNS * cell_w, MARGIN + rows * cell_h), BACKGROUND)
    draw = ImageDraw.Draw(sheet)
    font = _label_font()
    for index, (name, tile) in enumerate(tiles):
        x = MARGIN + (index % COLUMNS) * cell_w
        y = MARGIN + (index // COLUMNS) * cell_h
        sheet.paste(tile, (x, y))
        draw.text((x, y + scene.height + 4), name, fill=TEXT_COLOUR, font=font)
    return sheet


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Write a contact sheet of every look.")
    parser.add_argument("-o", "--output", default="contact_sheet.png", help="PNG to write (default: %(default)s)")
    args = parser.parse_args(argv)

    looks = morvelan_filter.available_filters()
    sheet = contact_sheet(draw_scene(), looks)
    output = Path(args.output)
    output.parent.mkdir(parents=True, exist_ok=True)
    # Lossless either way; optimize only spends more time compressing.
    sheet.save(output, format="PNG", optimize=True)
    print(f"wrote {args.output} ({len(looks)} looks, {sheet.width}x{sheet.height})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
