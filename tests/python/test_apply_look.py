"""examples/apply_look.py on the files people have: deep, rotated and transparent images are
brought to upright 8-bit RGB and get their alpha back; bad files and arguments end in one line
on standard error with exit status 2 (usage) or 1 (files)."""

from __future__ import annotations

import functools
import io
import random
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional, Tuple

import pytest

import morvelan_filter
from conftest import run_example

Image = pytest.importorskip("PIL.Image")
ImageCms = pytest.importorskip("PIL.ImageCms")

ERROR = "apply_look.py: error: "
SOFTWARE = 0x0131
ORIENTATION = 0x0112

# What a maker writes into the test folder and returns: the 8-bit RGB picture that the look
# must be applied to, and the alpha channel the output must carry (None: no alpha).
Expected = Tuple["Image.Image", Optional[bytes]]


def noise(size: Tuple[int, int], mode: str = "RGB", seed: int = 7) -> "Image.Image":
    bands = len(mode)
    data = random.Random(seed).randbytes(size[0] * size[1] * bands)
    return Image.frombytes(mode, size, data)


def saved(img: "Image.Image", path: Path, **params: object) -> "Image.Image":
    """Saves `img` and checks that Pillow reads it back in the same mode."""
    img.save(path, **params)
    with Image.open(path) as back:
        assert back.mode == img.mode
    return img


def grey_16(folder: Path) -> Expected:
    values = [(i * 4099 + 300) % 65536 for i in range(7 * 5)] + [0, 65535, 255, 256, 65280]
    img = Image.new("I;16", (8, 5))
    img.putdata(values)
    saved(img, folder / "in.png")
    top = bytes(v >> 8 for v in values)
    return Image.frombytes("L", (8, 5), top).convert("RGB"), None


def grey_16_big_endian(folder: Path) -> Expected:
    values = [(i * 7919 + 11) % 65536 for i in range(6 * 4)]
    raw = b"".join(v.to_bytes(2, "big") for v in values)
    saved(Image.frombytes("I;16B", (6, 4), raw), folder / "in.tif")
    return Image.frombytes("L", (6, 4), bytes(v >> 8 for v in values)).convert("RGB"), None


def integer_32(folder: Path) -> Expected:
    values = [-70000, -1, 0, 255, 256, 40000, 65535, 65536, 2**31 - 1, 1000, 12345, 50000]
    img = Image.new("I", (4, 3))
    img.putdata(values)
    saved(img, folder / "in.tif")
    grey = bytes(min(max(v, 0), 65535) >> 8 for v in values)
    return Image.frombytes("L", (4, 3), grey).convert("RGB"), None


def float_32(folder: Path) -> Expected:
    levels = [-3, 0, 1, 64, 127, 128, 200, 254, 255, 300, 510, 17]
    img = Image.new("F", (4, 3))
    img.putdata([k / 255 for k in levels])
    saved(img, folder / "in.tif")
    grey = bytes(min(max(k, 0), 255) for k in levels)
    return Image.frombytes("L", (4, 3), grey).convert("RGB"), None


def rotated_jpeg(folder: Path) -> Expected:
    exif = Image.Exif()
    exif[ORIENTATION] = 6  # stored sideways: turn 90 degrees clockwise to show
    exif[SOFTWARE] = "apply_look test"
    noise((12, 8)).save(folder / "in.jpg", exif=exif.tobytes())
    with Image.open(folder / "in.jpg") as stored:
        upright = stored.convert("RGB").transpose(Image.Transpose.ROTATE_270)
    return upright, None


def rgba_with_profile(folder: Path) -> Expected:
    img = noise((9, 6), "RGBA")
    saved(img, folder / "in.png", icc_profile=srgb_profile())
    return img.convert("RGB"), img.getchannel("A").tobytes()


def grey_with_alpha(folder: Path) -> Expected:
    img = noise((5, 7), "LA", seed=3)
    saved(img, folder / "in.png")
    return img.getchannel("L").convert("RGB"), img.getchannel("A").tobytes()


def palette_with_transparency(folder: Path) -> Expected:
    img = Image.new("P", (7, 5))
    img.putpalette([channel for i in range(256) for channel in (i, 255 - i, (i * 7) % 256)])
    indices = [(i * 37) % 256 for i in range(35)]
    img.putdata(indices)
    saved(img, folder / "in.png", transparency=74)
    alpha = bytes(0 if index == 74 else 255 for index in indices)
    assert 0 in alpha
    return img.convert("RGB"), alpha


def rgba_png(folder: Path) -> Expected:
    img = noise((6, 4), "RGBA", seed=5)
    saved(img, folder / "in.png")
    return img.convert("RGB"), None  # written as JPEG: no alpha


def not_an_image(folder: Path) -> None:
    (folder / "in.png").write_text("not a picture\n")


def truncated_png(folder: Path) -> None:
    buffer = io.BytesIO()
    noise((64, 64)).save(buffer, format="PNG")
    (folder / "in.png").write_bytes(buffer.getvalue()[: len(buffer.getvalue()) // 2])


def valid_png(folder: Path) -> None:
    noise((4, 4)).save(folder / "in.png")


def nothing(folder: Path) -> None:
    pass


# Made once: a profile carries the second it was made in, and the test
# compares the bytes written with the bytes read back.
@functools.lru_cache(maxsize=None)
def srgb_profile() -> bytes:
    return bytes(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())


@dataclass(frozen=True)
class Case:
    make: Callable[[Path], Optional[Expected]]
    args: Tuple[str, ...]
    status: int
    message: str  # stdout of a success, the last line of stderr of a failure


CASES = {
    "16-bit grey PNG": Case(grey_16, ("in.png", "M-Portra", "out.png"), 0,
                            "wrote out.png (8x5, M-Portra)"),
    "16-bit big-endian TIFF": Case(grey_16_big_endian, ("in.tif", "M-Gold", "out.png"), 0,
                                   "wrote out.png (6x4, M-Gold)"),
    "32-bit integer TIFF": Case(integer_32, ("in.tif", "M-Sepia", "out.png"), 0,
                                "wrote out.png (4x3, M-Sepia)"),
    "32-bit float TIFF": Case(float_32, ("in.tif", "M-Vivid", "out.png"), 0,
                              "wrote out.png (4x3, M-Vivid)"),
    "EXIF-rotated JPEG": Case(rotated_jpeg, ("in.jpg", "M-CA", "out.png"), 0,
                              "wrote out.png (8x12, M-CA)"),
    "RGBA PNG with ICC profile": Case(rgba_with_profile, ("in.png", "M-Halation", "out.png"), 0,
                                      "wrote out.png (9x6, M-Halation)"),
    "grey with alpha to WebP": Case(grey_with_alpha, ("in.png", "M-Gold", "out.webp"), 0,
                                    "wrote out.webp (5x7, M-Gold)"),
    "palette with transparency": Case(palette_with_transparency, ("in.png", "VHS", "out.tif"), 0,
                                      "wrote out.tif (7x5, VHS)"),
    "RGBA to JPEG": Case(rgba_png, ("in.png", "M-Cine", "out.jpg"), 0,
                         "wrote out.jpg (6x4, M-Cine, alpha dropped: JPEG has none)"),
    "missing input": Case(nothing, ("in.png", "M-Gold", "out.png"), 1,
                          ERROR + "cannot read 'in.png': No such file or directory"),
    "input is a folder": Case(lambda folder: (folder / "in.png").mkdir(),
                              ("in.png", "M-Gold", "out.png"), 1,
                              ERROR + "cannot read 'in.png': Is a directory"),
    "not an image": Case(not_an_image, ("in.png", "M-Gold", "out.png"), 1,
                         ERROR + "'in.png' is not an image file that Pillow can read"),
    "truncated file": Case(truncated_png, ("in.png", "M-Gold", "out.png"), 1,
                           ERROR + "cannot decode 'in.png': image file is truncated"),
    # The output is checked before the input is even read: the input is missing here.
    "bad extension": Case(nothing, ("in.png", "M-Gold", "out.xyz"), 2,
                          ERROR + "unknown output extension '.xyz' (for example .png, .jpg, .webp, .tif)"),
    "no extension": Case(nothing, ("in.png", "M-Gold", "out"), 2,
                         ERROR + "output 'out' has no extension to choose a format by (for example .png)"),
    "missing output folder": Case(nothing, ("in.png", "M-Gold", "nowhere/out.png"), 1,
                                  ERROR + "output folder 'nowhere' does not exist"),
    "--list with arguments": Case(valid_png, ("--list", "in.png"), 2,
                                  ERROR + "--list takes no other arguments"),
}


def expected_output(expected: Expected, look: str, fmt: str) -> "Image.Image":
    """The look applied to the expected input by a direct call, alpha put back, then written
    and read back in the output's format (the same encoder, for lossy JPEG)."""
    rgb, alpha = expected
    buf = bytearray(rgb.tobytes())
    morvelan_filter.apply_film_inplace(buf, rgb.width, rgb.height, look)
    result = Image.frombytes("RGB", rgb.size, bytes(buf))
    if alpha is not None and fmt != "JPEG":
        result.putalpha(Image.frombytes("L", rgb.size, alpha))
    encoded = io.BytesIO()
    result.save(encoded, format=fmt)
    return Image.open(encoded)


@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_apply_look(case: Case, tmp_path: Path) -> None:
    expected = case.make(tmp_path)
    before = set(tmp_path.iterdir())
    done = run_example("apply_look.py", *case.args, cwd=tmp_path)
    assert done.returncode == case.status, done.stderr
    assert "Traceback" not in done.stderr
    if case.status != 0:
        assert done.stdout == ""
        assert done.stderr.splitlines()[-1] == case.message
        if case.status == 1:  # a file problem: exactly one line
            assert done.stderr.count("\n") == 1
        assert set(tmp_path.iterdir()) == before, "a failed run left a file behind"
        return

    assert expected is not None
    assert done.stderr == ""
    assert done.stdout == case.message + "\n"
    _, look, output = case.args
    with Image.open(tmp_path / output) as written:
        want = expected_output(expected, look, written.format)
        assert written.size == want.size == expected[0].size
        assert written.mode == ("RGB" if expected[1] is None or written.format == "JPEG" else "RGBA")
        assert written.mode == want.mode
        assert written.tobytes() == want.tobytes()
        if written.mode == "RGBA":
            assert written.getchannel("A").tobytes() == expected[1]


def test_exif_is_kept_without_the_applied_orientation(tmp_path: Path) -> None:
    rotated_jpeg(tmp_path)
    done = run_example("apply_look.py", "in.jpg", "M-Gold", "out.jpg", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with Image.open(tmp_path / "out.jpg") as written:
        assert written.size == (8, 12)
        exif = written.getexif()
        assert ORIENTATION not in exif
        assert exif[SOFTWARE] == "apply_look test"


@pytest.mark.parametrize("output", ["out.png", "out.jpg", "out.webp", "out.tif"])
def test_an_rgb_icc_profile_is_kept(output: str, tmp_path: Path) -> None:
    rgba_with_profile(tmp_path)
    done = run_example("apply_look.py", "in.png", "M-Gold", output, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with Image.open(tmp_path / output) as written:
        assert written.info.get("icc_profile") == srgb_profile()


def test_a_grey_icc_profile_is_not_put_on_rgb_output(tmp_path: Path) -> None:
    grey_profile = bytearray(srgb_profile())
    grey_profile[16:20] = b"GRAY"  # only the header's colour space is read
    saved(Image.new("L", (3, 2), 90), tmp_path / "in.png", icc_profile=bytes(grey_profile))
    done = run_example("apply_look.py", "in.png", "M-Gold", "out.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with Image.open(tmp_path / "out.png") as written:
        assert "icc_profile" not in written.info


def test_help_says_what_happens_to_deep_images_and_to_alpha_in_jpeg(tmp_path: Path) -> None:
    done = run_example("apply_look.py", "--help", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    text = " ".join(done.stdout.split())
    for phrase in ["v >> 8", "clamped to 0..65535", "0.0 = black and 1.0 = white",
                   "JPEG and the other formats without alpha get the colour alone",
                   "EXIF orientation applied first"]:
        assert phrase in text


def test_apply_look_lists_every_look(tmp_path: Path) -> None:
    done = run_example("apply_look.py", "--list", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == morvelan_filter.available_filters()


def test_apply_look_refuses_an_unknown_look_before_reading(tmp_path: Path) -> None:
    done = run_example("apply_look.py", "missing.png", "m-gold", "out.png", cwd=tmp_path)
    assert done.returncode == 2
    assert "unknown look 'm-gold'" in done.stderr
    assert not (tmp_path / "out.png").exists()


def test_apply_look_writes_the_same_pixels_as_a_direct_call(tmp_path: Path) -> None:
    # A palette image with an odd size: the example converts it to RGB first.
    source = Image.new("P", (7, 5))
    source.putdata([(x * 37) % 256 for x in range(35)])
    source.save(tmp_path / "in.png")
    expected = bytearray(source.convert("RGB").tobytes())
    morvelan_filter.apply_film_inplace(expected, 7, 5, "M-Portra")

    done = run_example("apply_look.py", "in.png", "M-Portra", "out.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with Image.open(tmp_path / "out.png") as written:
        assert written.mode == "RGB" and written.size == (7, 5)
        assert written.tobytes() == bytes(expected)
