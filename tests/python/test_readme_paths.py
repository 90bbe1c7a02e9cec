"""Every file of the source tree that the README names exists: its pictures, links, and the
scripts and files its commands and examples use. Paths under build/ are made by the test
command and are left out."""

from __future__ import annotations

import posixpath
import re
import shlex
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
README = ROOT / "README.md"

FENCED_SHELL = re.compile(r"^```sh\n(.*?)^```", re.S | re.M)
INLINE_CODE = re.compile(r"`([^`\n]+)`")
HTML_SOURCE = re.compile(r"""<img\s[^>]*src="([^"]+)\"""")
MARKDOWN_TARGET = re.compile(r"\]\(([^)\s]+)\)")


def command_paths(line: str) -> set[str]:
    """The tree paths in one shell line, relative to the root; `cd DIR &&` moves the base."""
    paths = set()
    base = "."
    for command in line.split("&&"):
        try:
            words = shlex.split(command, comments=True)
        except ValueError:  # prose in backticks that is not a command
            words = command.split()
        if words[:1] == ["cd"] and len(words) == 2:
            base = posixpath.normpath(posixpath.join(base, words[1]))
            continue
        for word in words:
            if "=" in word or word.startswith("-") or "://" in word:
                continue
            if "/" in word or (base != "." and word.endswith(".py")):
                paths.add(posixpath.normpath(posixpath.join(base, word)))
    return paths


def readme_paths() -> set[str]:
    text = README.read_text(encoding="utf-8")
    paths = set(HTML_SOURCE.findall(text)) | set(MARKDOWN_TARGET.findall(text))
    for block in FENCED_SHELL.findall(text):
        for line in block.replace("\\\n", " ").splitlines():
            paths |= command_paths(line)
    for code in INLINE_CODE.findall(text):
        paths |= command_paths(code)
    return {
        p for p in paths
        if not p.startswith(("http:", "https:", "#", "build/", "../")) and p != "build"
    }


def test_every_path_the_readme_names_exists() -> None:
    missing = sorted(p for p in readme_paths() if not (ROOT / p).exists())
    assert missing == []


def test_the_paths_found_include_the_picture_and_the_scripts() -> None:
    # Guards the collection above: a parser that found nothing would pass the test before.
    assert {
        "docs/contact_sheet.png",
        "examples/apply_look.py",
        "examples/contact_sheet.py",
        "bench/bench.py",
        "bench/requirements.txt",
        "tools/run_tests.sh",
        "tests/python/test_large_image.py",
    } <= readme_paths()
