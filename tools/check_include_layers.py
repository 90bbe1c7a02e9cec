#!/usr/bin/env python3
"""Checks that the source folders include each other in one direction only.

From the bottom up: platform, engine/common, engine/looks, the engine's areas
(grading, vhs, halation, aberration, which never include each other), the
engine's entrance engine/look.*, and the Python binding layer. A file may
include its own folder and the folders below it. Prints every include that
runs the other way and exits 1 if there is one.
"""

import pathlib
import re
import sys

LAYERS = {
    "platform": 0,
    "engine/common": 1,
    "engine/looks": 2,
    "engine/grading": 3,
    "engine/vhs": 3,
    "engine/halation": 3,
    "engine/aberration": 3,
    "engine": 4,  # look.h and look.cpp
    "python": 5,
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path: str) -> str:
    parts = path.split("/")
    if parts[0] == "engine" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def main() -> int:
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    wrong = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        own = folder_of(file.relative_to(src).as_posix())
        for included in INCLUDE.findall(file.read_text()):
            other = folder_of(included)
            if other == own:
                continue
            if other not in LAYERS or own not in LAYERS or LAYERS[other] >= LAYERS[own]:
                wrong.append(f"{file.relative_to(src.parent)}: includes {included}")
    for line in wrong:
        print(line)
    print(f"include layers: {len(wrong)} includes against the order")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
