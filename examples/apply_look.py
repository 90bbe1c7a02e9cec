"""Apply one morvelan_filter look to an image file.

    python examples/apply_look.py photo.jpg M-Portra photo_portra.png
    python examples/apply_look.py --list

The image is converted to 8-bit RGB first (an alpha channel is dropped); the
output format follows the output file's extension.
"""

from __future__ import annotations

import argparse
import sys
from typing import Optional, Sequence

from PIL import Image

import morvelan_filter


def apply_look(img: Image.Image, look: str) -> Image.Image:
    """Return a copy of ``img`` in RGB with ``look`` applied."""
    rgb = img.convert("RGB")
    buf = bytearray(rgb.tobytes())
    morvelan_filter.apply_film_inplace(buf, rgb.width, rgb.height, look)
    return Image.frombytes("RGB", rgb.size, bytes(buf))


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Apply a film look to an image.")
    parser.add_argument("--list", action="store_true", help="print the available looks and exit")
    parser.add_argument("input", nargs="?", help="image to read")
    parser.add_argument("look", nargs="?", help="look name, for example M-Portra")
    parser.add_argument("output", nargs="?", help="image to write")
    args = parser.parse_args(argv)

    looks = morvelan_filter.available_filters()
    if args.list:
        print("\n".join(looks))
        return 0
    if args.input is None or args.look is None or args.output is None:
        parser.error("INPUT, LOOK and OUTPUT are required (or use --list)")
    if args.look not in looks:
        parser.error(f"unknown look {args.look!r}; --list prints the available looks")

    with Image.open(args.input) as img:
        result = apply_look(img, args.look)
    result.save(args.output)
    print(f"wrote {args.output} ({result.width}x{result.height}, {args.look})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
