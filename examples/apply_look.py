"""Apply one morvelan_filter look to an image file.

    python examples/apply_look.py photo.jpg M-Portra photo_portra.png
    python examples/apply_look.py --list

The module takes 8-bit RGB only, so the image is turned upright by its EXIF
orientation, brought to 8 bits per channel and converted to RGB first; its
alpha channel is set aside and put back afterwards. The output format follows
the output file's extension. Problems are reported on one line of standard
error: exit status 2 for usage errors, 1 for files that cannot be read or
written.
"""

from __future__ import annotations

import argparse
import io
import os
import sys
from pathlib import Path
from typing import Dict, NoReturn, Optional, Sequence, Tuple, Union

from PIL import Image, ImageOps, UnidentifiedImageError

import morvelan_filter

EPILOG = """\
how the image is read:
  EXIF orientation  applied first; the output is upright and its EXIF has no
                    orientation tag
  16-bit grey       (I;16, I;16L, I;16B, I;16N) keeps the top byte: v >> 8
  32-bit integer    (I) is clamped to 0..65535, then taken as 16-bit
  32-bit float      (F) is read as 0.0 = black and 1.0 = white: v * 255,
                    rounded half up, clamped to 0..255
  other modes       converted by Pillow to RGB (palette, CMYK, grey, ...)
  alpha             of RGBA, LA, PA, and of palette, grey or RGB images with
                    a transparent colour, is kept: the look is applied to the
                    colour, and the original alpha goes back on for PNG, WebP
                    and TIFF output; JPEG and the other formats without alpha
                    get the colour alone (alpha dropped, not composited), and
                    the script says so
  ICC profile       an RGB profile is written to the output; a grey or CMYK
                    profile does not describe RGB output and is dropped

exit status: 0 on success, 2 for usage errors (also an unknown look or output
extension), 1 when a file cannot be read, decoded or written.
"""

# Output formats whose files hold an alpha channel, as Pillow names them.
ALPHA_FORMATS = frozenset({"PNG", "WEBP", "TIFF"})
ALPHA_MODES = frozenset({"RGBA", "LA", "PA", "RGBa", "La"})
SIXTEEN_BIT_MODES = frozenset({"I;16", "I;16L", "I;16B", "I;16N"})
ORIENTATION = 0x0112

SaveValue = Union[bytes, str]


class FileProblem(Exception):
    """A file that cannot be read, decoded or written: exit status 1."""


def output_format(parser: argparse.ArgumentParser, output: str) -> str:
    """Pillow's format for the output's extension, if Pillow can write RGB in it."""
    extension = os.path.splitext(output)[1].lower()
    if not extension:
        parser.error(f"output {output!r} has no extension to choose a format by (for example .png)")
    fmt = Image.registered_extensions().get(extension)
    if fmt is None or fmt not in Image.SAVE:
        parser.error(f"unknown output extension {extension!r} (for example .png, .jpg, .webp, .tif)")
    try:
        Image.new("RGB", (1, 1)).save(io.BytesIO(), format=fmt)
    except (OSError, ValueError, KeyError):
        parser.error(f"Pillow cannot write RGB images as {fmt} ({extension!r})")
    return fmt


def check_output_folder(output: str) -> None:
    path = Path(output)
    folder = path.parent
    if not folder.is_dir():
        raise FileProblem(f"output folder {str(folder)!r} does not exist")
    if path.is_dir():
        raise FileProblem(f"output {output!r} is a folder")
    if not os.access(folder, os.W_OK):
        raise FileProblem(f"output folder {str(folder)!r} is not writable")


def read_image(path: str) -> Image.Image:
    """The decoded image, upright by its EXIF orientation."""
    try:
        with Image.open(path) as img:
            img.load()
            upright = ImageOps.exif_transpose(img)
    except UnidentifiedImageError:
        raise FileProblem(f"{path!r} is not an image file that Pillow can read") from None
    except OSError as exc:
        if exc.strerror:  # the file itself: missing, a folder, no permission
            raise FileProblem(f"cannot read {path!r}: {exc.strerror}") from None
        raise FileProblem(f"cannot decode {path!r}: {one_line(exc)}") from None
    except (SyntaxError, ValueError, Image.DecompressionBombError) as exc:
        raise FileProblem(f"cannot decode {path!r}: {one_line(exc)}") from None
    return upright


def one_line(exc: BaseException) -> str:
    return " ".join(str(exc).split()) or type(exc).__name__


def eight_bit(img: Image.Image) -> Image.Image:
    """Grey and float modes of more than 8 bits as 8-bit grey; other modes unchanged."""
    if img.mode in SIXTEEN_BIT_MODES:
        big_endian = img.mode == "I;16B" or (img.mode == "I;16N" and sys.byteorder == "big")
        raw = img.tobytes()
        return Image.frombytes("L", img.size, raw[0::2] if big_endian else raw[1::2])
    if img.mode == "I":
        # v / 256 truncated, then Pillow's conversion to L clamps to 0..255.
        return img.point(lambda v: v * (1 / 256)).convert("L")
    if img.mode == "F":
        # Pillow's conversion from F to L truncates and clamps.
        return img.point(lambda v: v * 255 + 0.5).convert("L")
    return img


def split_alpha(img: Image.Image) -> Tuple[Image.Image, Optional[Image.Image]]:
    """The image as 8-bit RGB, and its alpha channel when it has one."""
    img = eight_bit(img)
    if img.mode in ALPHA_MODES or "transparency" in img.info:
        rgba = img.convert("RGBA")
        return rgba.convert("RGB"), rgba.getchannel("A")
    return img.convert("RGB"), None


def apply_look(img: Image.Image, look: str) -> Image.Image:
    """Return a copy of 8-bit RGB ``img`` with ``look`` applied."""
    buf = bytearray(img.tobytes())
    morvelan_filter.apply_film_inplace(buf, img.width, img.height, look)
    return Image.frombytes("RGB", img.size, bytes(buf))


def metadata(img: Image.Image) -> Dict[str, SaveValue]:
    """The ICC profile and EXIF to write with the output."""
    params: Dict[str, SaveValue] = {}
    icc = img.info.get("icc_profile")
    # Bytes 16..19 of an ICC header name the colour space the profile describes.
    if isinstance(icc, bytes) and icc[16:20] == b"RGB ":
        params["icc_profile"] = icc
    exif = img.getexif()
    exif.pop(ORIENTATION, None)  # the pixels are upright now
    if len(exif):
        params["exif"] = exif.tobytes()
    return params


def render(args: argparse.Namespace, fmt: str) -> str:
    """Read, apply the look and write; returns the line to print."""
    check_output_folder(args.output)
    img = read_image(args.input)
    try:
        rgb, alpha = split_alpha(img)
    except ValueError as exc:  # a mode Pillow cannot convert to RGB
        raise FileProblem(f"cannot convert {args.input!r} ({img.mode}) to RGB: {one_line(exc)}") from None
    result = apply_look(rgb, args.look)
    note = ""
    if alpha is not None:
        if fmt in ALPHA_FORMATS:
            result.putalpha(alpha)
        else:
            note = f", alpha dropped: {fmt} has none"
    try:
        result.save(args.output, format=fmt, **metadata(img))
    except (OSError, ValueError) as exc:
        raise FileProblem(f"cannot write {args.output!r}: {one_line(exc)}") from None
    return f"wrote {args.output} ({result.width}x{result.height}, {args.look}{note})"


def fail(parser: argparse.ArgumentParser, message: str) -> NoReturn:
    print(f"{parser.prog}: error: {message}", file=sys.stderr)
    sys.exit(1)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        description="Apply a film look to an image.",
        epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--list", action="store_true", help="print the available looks and exit")
    parser.add_argument("input", nargs="?", help="image to read")
    parser.add_argument("look", nargs="?", help="look name, for example M-Portra")
    parser.add_argument("output", nargs="?", help="image to write; its extension sets the format")
    args = parser.parse_args(argv)

    looks = morvelan_filter.available_filters()
    if args.list:
        if args.input is not None:
            parser.error("--list takes no other arguments")
        print("\n".join(looks))
        return 0
    if args.input is None or args.look is None or args.output is None:
        parser.error("INPUT, LOOK and OUTPUT are required (or use --list)")
    if args.look not in looks:
        parser.error(f"unknown look {args.look!r}; --list prints the available looks")
    fmt = output_format(parser, args.output)
    try:
        print(render(args, fmt))
    except FileProblem as problem:
        fail(parser, str(problem))
    return 0


if __name__ == "__main__":
    sys.exit(main())
