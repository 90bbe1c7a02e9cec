"""End-to-end timings of morvelan_filter from Python, next to its peers.

For each image size it times, interleaved round by round on the same buffer
(restored from a pristine copy before every call, the copy not timed):
  - one look of each kind through apply_film_inplace;
  - numpy: the "M-Gold" grading written in vectorised numpy (numpy_gold.py),
    checked to give the module's bytes;
  - Pillow: Image.point with a 768-entry table (one table pass);
  - OpenCV: cv2.LUT in place (one multithreaded table pass);
  - floor: one in-place pass over the buffer, np.bitwise_xor(a, 1, out=a),
    single-threaded like all of numpy, and the same xor split into row
    blocks over as many Python threads as the module's pool has (numpy
    drops the GIL inside the ufunc loop, so the blocks run in parallel).
    Handing blocks to Python threads costs about a millisecond, so on small
    images the threaded floor is slower than the single-threaded one; the
    pool's own in-place pass is timed by engine_bench.cpp.
The first round warms up and is not counted; the figures are medians.

With the venv of the test command (tools/run_tests.sh), from the repository
root, after build/venv-test/bin/pip install -r bench/requirements.txt:

    build/venv-test/bin/python bench/bench.py
    build/venv-test/bin/python bench/bench.py --sizes 1920x1080 --rounds 7 \
        --looks M-Gold,VHS --threads 8 --json

Exit status 1 when the numpy "M-Gold" does not give the module's bytes.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

DEFAULT_SIZES = "6000x4000,1920x1080"
DEFAULT_LOOKS = "M-Gold,M-Vivid,M-Sepia,M-Leak,M-Halation,M-CA,VHS"
MAX_THREADS = 65535

FLOOR_1 = "floor xor (1 thread)"
FLOOR_N = "floor xor (N threads)"
NUMPY_GOLD = "numpy M-Gold"
PILLOW = "Pillow point"
OPENCV = "cv2.LUT"
PEERS = (NUMPY_GOLD, PILLOW, OPENCV)


def parse_count(text):
    """A decimal number of digits only, saturated; None when it is not one."""
    if not text or not text.isascii() or not text.isdigit():
        return None
    return min(int(text), MAX_THREADS + 1)


def pool_thread_count() -> int:
    """The module's worker count, by the module's own rule."""
    count = parse_count(os.environ.get("MORVELAN_FILTER_NUM_THREADS"))
    if count is None:
        count = parse_count(os.environ.get("OMP_NUM_THREADS"))
    if not count:
        try:
            count = len(os.sched_getaffinity(0))
        except (AttributeError, OSError):
            count = os.cpu_count() or 1
    return min(max(count, 1), MAX_THREADS)


def cpu_model() -> str:
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown"


def kernel_family() -> str:
    """Which family of pixel kernels the module runs.

    The module picks the best family the processor supports, once, by the
    same rule as here: AVX-512 F, BW, VL and VBMI, else AVX2, else scalar.
    """
    import platform

    if platform.machine() not in ("x86_64", "AMD64"):
        return "scalar"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            flags = next((line.split(":", 1)[1].split() for line in cpuinfo
                          if line.startswith("flags")), [])
    except OSError:
        return "unknown"
    if {"avx512f", "avx512bw", "avx512vl", "avx512vbmi"} <= set(flags):
        return "avx512-vbmi"
    return "avx2" if "avx2" in flags else "scalar"


def photo_like(width: int, height: int, seed: int = 2024):
    """Seeded, photo-like RGB content: smooth gradients, texture, highlights.

    A few bright, soft-edged discs near white sit well inside the frame so
    that they stay above the halation threshold after grading and vignette.
    """
    import numpy as np

    rng = np.random.default_rng(seed)
    y = np.linspace(0.0, 1.0, height, dtype=np.float32)[:, None]
    x = np.linspace(0.0, 1.0, width, dtype=np.float32)[None, :]
    r = 40 + 150 * x + 30 * np.sin(6.0 * y + 1.0)
    g = 60 + 110 * y + 25 * np.cos(5.0 * x)
    b = 90 + 80 * (1 - x) * (1 - y) + 20 * np.sin(9.0 * x * y)
    img = np.stack(np.broadcast_arrays(r, g, b), axis=-1).astype(np.float32)
    img += rng.normal(0.0, 9.0, size=img.shape).astype(np.float32)
    for _ in range(12):
        cx, cy = rng.uniform(0.2, 0.8) * width, rng.uniform(0.2, 0.8) * height
        radius = rng.uniform(0.01, 0.05) * width
        x0, x1 = int(max(0, cx - 1.3 * radius)), int(min(width, cx + 1.3 * radius + 1))
        y0, y1 = int(max(0, cy - 1.3 * radius)), int(min(height, cy + 1.3 * radius + 1))
        xs = np.arange(x0, x1, dtype=np.float32)[None, :] - np.float32(cx)
        ys = np.arange(y0, y1, dtype=np.float32)[:, None] - np.float32(cy)
        weight = np.clip(1.5 - (xs * xs + ys * ys) / np.float32(radius * radius), 0.0, 1.0)[..., None]
        patch = img[y0:y1, x0:x1]
        patch[...] = patch * (1 - weight) + np.float32(252.0) * weight
    return np.clip(img, 0, 255).astype(np.uint8)


def timed(fn) -> float:
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def make_contenders(mf, buf, view, width, height, looks, threads):
    """name -> callable that rewrites `buf` (through `view`) in place."""
    import numpy as np
    import numpy_gold
    from PIL import Image
    import cv2

    contenders = {}
    for look in looks:
        contenders[look] = lambda look=look: mf.apply_film_inplace(buf, width, height, look)
    contenders[NUMPY_GOLD] = lambda: numpy_gold.grade_gold_inplace(buf, width, height)

    # Pillow keeps RGB in its own layout and cannot share the bytearray, so the
    # image is built from the buffer before the timed call; only point() is timed.
    table = [min(255, (v * 5) // 4) for v in range(256)] * 3
    pillow = {}

    def pillow_prepare():
        pillow["image"] = Image.frombytes("RGB", (width, height), bytes(buf))

    def pillow_point():
        pillow["result"] = pillow["image"].point(table)

    contenders[PILLOW] = (pillow_prepare, pillow_point)

    lut = np.array(table, dtype=np.uint8).reshape(3, 256).T.reshape(1, 256, 3).copy()
    contenders[OPENCV] = lambda: cv2.LUT(view, lut, dst=view)

    flat = view.reshape(-1)
    contenders[FLOOR_1] = lambda: np.bitwise_xor(flat, 1, out=flat)

    executor = ThreadPoolExecutor(max_workers=threads)
    row_bytes = width * 3
    rows_per_block = max(1, -(-height // threads))
    blocks = [flat[r * row_bytes:min(height, r + rows_per_block) * row_bytes]
              for r in range(0, height, rows_per_block)]

    def xor_block(block):
        np.bitwise_xor(block, 1, out=block)

    contenders[FLOOR_N] = lambda: list(executor.map(xor_block, blocks))
    return contenders, executor


def check_gold(mf, src, width, height):
    """("ok" | "MISMATCH" | "module failed", detail)."""
    import numpy as np
    import numpy_gold

    ours, theirs = bytearray(src), bytearray(src)
    numpy_gold.grade_gold_inplace(ours, width, height)
    try:
        mf.apply_film_inplace(theirs, width, height, "M-Gold")
    except (KeyboardInterrupt, SystemExit):
        raise
    except BaseException as exc:  # the module's internal failure is a BaseException
        return "module failed", f"{type(exc).__name__}: {exc}"
    if ours == theirs:
        return "ok", ""
    a = np.frombuffer(ours, dtype=np.uint8)
    b = np.frombuffer(theirs, dtype=np.uint8)
    diff = np.flatnonzero(a != b)
    first = int(diff[0])
    pixel = first // 3
    return "MISMATCH", (f"{diff.size} of {a.size} bytes differ; first at pixel (x={pixel % width}, "
            f"y={pixel // width}) channel {first % 3}: numpy {a[first]}, module {b[first]}")


def run_size(mf, width, height, looks, rounds, threads, log):
    import numpy as np

    src_pixels = photo_like(width, height)
    src = src_pixels.tobytes()
    buf = bytearray(src)
    view = np.frombuffer(buf, dtype=np.uint8).reshape(height, width, 3)
    contenders, executor = make_contenders(mf, buf, view, width, height, looks, threads)
    samples = {name: [] for name in contenders}
    errors = {}
    try:
        gold_check, gold_detail = check_gold(mf, src, width, height)
        for rnd in range(rounds + 1):
            log(f"  {width}x{height} round {rnd}/{rounds}{' (warm-up)' if rnd == 0 else ''}")
            names = list(contenders)
            # Rotate the order each round so that no contender always follows the same one.
            shift = rnd % len(names)
            for name in names[shift:] + names[:shift]:
                if name in errors:
                    continue
                fn = contenders[name]
                view[...] = src_pixels
                try:
                    if isinstance(fn, tuple):
                        fn[0]()
                        fn = fn[1]
                    seconds = timed(fn)
                except (KeyboardInterrupt, SystemExit):
                    raise
                except BaseException as exc:
                    errors[name] = f"{type(exc).__name__}: {exc}"
                    continue
                if rnd > 0:
                    samples[name].append(seconds)
    finally:
        executor.shutdown()

    medians = {name: statistics.median(s) for name, s in samples.items() if s and name not in errors}
    results = []
    for name in contenders:
        entry = {"name": name}
        if name in errors:
            entry["error"] = errors[name]
        else:
            t = medians[name]
            entry["median_ms"] = t * 1e3
            entry["mpix_per_s"] = width * height / t / 1e6
            entry["vs"] = {ref: t / medians[ref] for ref in (FLOOR_1, FLOOR_N) + PEERS
                           if ref in medians and ref != name}
        results.append(entry)
    return {"width": width, "height": height, "rounds": rounds,
            "gold_check": gold_check, "gold_detail": gold_detail, "results": results}


def print_table(report):
    refs = (FLOOR_1, FLOOR_N) + PEERS
    short = {FLOOR_1: "/xor1", FLOOR_N: "/xorN", NUMPY_GOLD: "/numpy", PILLOW: "/PIL", OPENCV: "/cv2"}
    print(f"morvelan_filter benchmark: {report['threads']} threads, CPU {report['cpu']}, "
          f"kernels {report['kernel_family']}")
    print("  ratios are this row's median over the column's median (x < 1: faster)")
    for size in report["sizes"]:
        print()
        print(f"{size['width']}x{size['height']}, median of {size['rounds']} rounds")
        header = f"  {'':24}{'ms':>10}{'MPix/s':>9}" + "".join(f"{short[r]:>9}" for r in refs)
        print(header)
        for entry in size["results"]:
            if "error" in entry:
                print(f"  {entry['name']:24}  FAILED: {entry['error']}")
                continue
            cells = "".join(
                f"{entry['vs'][r]:9.2f}" if r in entry["vs"] else f"{'-':>9}" for r in refs)
            print(f"  {entry['name']:24}{entry['median_ms']:10.2f}{entry['mpix_per_s']:9.1f}{cells}")
        if size["gold_check"] == "MISMATCH":
            print_mismatch(size, sys.stdout)
        elif size["gold_check"] != "ok":
            print(f"  numpy M-Gold not checked: {size['gold_check']}: {size['gold_detail']}")
        else:
            print("  numpy M-Gold gives the module's bytes")


def print_mismatch(size, stream):
    bar = "!" * 72
    print(bar, file=stream)
    print(f"!! numpy M-Gold does NOT match the module at {size['width']}x{size['height']}:",
          file=stream)
    print(f"!! {size['gold_detail']}", file=stream)
    print(bar, file=stream)


def parse_sizes(text):
    sizes = []
    for part in text.split(","):
        w, _, h = part.strip().lower().partition("x")
        sizes.append((int(w), int(h)))
    return sizes


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default=DEFAULT_SIZES, help="WxH list, comma-separated")
    parser.add_argument("--rounds", type=int, default=7, help="timed rounds after one warm-up")
    parser.add_argument("--looks", default=DEFAULT_LOOKS, help="look names, comma-separated")
    parser.add_argument("--threads", type=int, help="worker threads of the module and of OpenCV")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    args = parser.parse_args(argv)
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")
    if args.threads is not None:
        if args.threads < 1:
            parser.error("--threads must be at least 1")
        os.environ["MORVELAN_FILTER_NUM_THREADS"] = str(args.threads)

    # The pool reads its thread count when it is first used, after this import.
    import morvelan_filter as mf
    import cv2

    threads = pool_thread_count()
    cv2.setNumThreads(threads)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

    looks = [name.strip() for name in args.looks.split(",") if name.strip()]
    known = set(mf.available_filters())
    unknown = [name for name in looks if name not in known]
    if unknown:
        parser.error(f"unknown looks: {', '.join(unknown)}")

    def log(text):
        print(text, file=sys.stderr, flush=True)

    report = {"threads": threads, "cpu": cpu_model(), "kernel_family": kernel_family(),
              "cv2_threads": cv2.getNumThreads(), "sizes": []}
    for width, height in parse_sizes(args.sizes):
        report["sizes"].append(run_size(mf, width, height, looks, args.rounds, threads, log))

    if args.json:
        print(json.dumps(report, indent=2))
    else:
        print_table(report)
    failed = [size for size in report["sizes"] if size["gold_check"] == "MISMATCH"]
    for size in failed:
        print_mismatch(size, sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
