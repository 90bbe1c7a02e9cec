"""The installed distribution: its files, the type information beside the module, and the
contact sheet example."""

from __future__ import annotations

import ast
import importlib.util
import inspect
import subprocess
import sys
from pathlib import Path

import pytest

import morvelan_filter
from conftest import run_example

def installed_dir() -> Path:
    spec = importlib.util.find_spec("morvelan_filter")
    assert spec is not None and spec.origin is not None
    return Path(spec.origin).parent


def stub_tree() -> ast.Module:
    return ast.parse((installed_dir() / "morvelan_filter.pyi").read_text(encoding="utf-8"))


def stub_functions() -> dict[str, ast.FunctionDef]:
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.FunctionDef)}


@pytest.mark.parametrize(
    "relative", ["morvelan_filter.pyi", "py.typed", "morvelan_filter-stubs/__init__.pyi"]
)
def test_type_information_is_installed_beside_the_module(relative: str) -> None:
    assert (installed_dir() / relative).is_file()


def test_stub_package_holds_the_same_stub() -> None:
    root = installed_dir()
    assert (root / "morvelan_filter-stubs/__init__.pyi").read_bytes() == (
        root / "morvelan_filter.pyi"
    ).read_bytes()


def test_stub_declares_exactly_the_module_functions() -> None:
    declared_all = next(
        ast.literal_eval(node.value)
        for node in stub_tree().body
        if isinstance(node, ast.Assign) and any(getattr(t, "id", None) == "__all__" for t in node.targets)
    )
    assert declared_all == morvelan_filter.__all__
    assert sorted(stub_functions()) == sorted(morvelan_filter.__all__)


@pytest.mark.parametrize("name", ["apply_film_inplace", "available_filters"])
def test_stub_signature_matches_the_module(name: str) -> None:
    stub = stub_functions()[name]
    runtime = inspect.signature(getattr(morvelan_filter, name))
    assert [a.arg for a in stub.args.args] == list(runtime.parameters)
    assert all(a.annotation is not None for a in stub.args.args)
    assert stub.returns is not None


@pytest.mark.parametrize(
    ("name", "parameters", "result"),
    [
        ("apply_film_inplace", ["bytearray", "int", "int", "str"], "None"),
        ("available_filters", [], "list[str]"),
    ],
)
def test_stub_annotations(name: str, parameters: list[str], result: str) -> None:
    stub = stub_functions()[name]
    assert [ast.unparse(a.annotation) for a in stub.args.args if a.annotation] == parameters
    assert stub.returns is not None and ast.unparse(stub.returns) == result


def test_contact_sheet_writes_a_png_of_every_look(tmp_path: Path) -> None:
    image_module = pytest.importorskip("PIL.Image")
    done = run_example("contact_sheet.py", "-o", "sheet.png", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    with image_module.open(tmp_path / "sheet.png") as sheet:
        assert sheet.format == "PNG" and sheet.mode == "RGB"
        # Six columns of the original and 28 looks: five rows of tiles.
        assert sheet.width > 6 * 256 and sheet.height > 5 * 192
