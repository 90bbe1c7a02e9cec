"""The installed distribution: its files, the type information beside the module, and the
contact sheet example."""

from __future__ import annotations

import ast
import importlib.metadata
import importlib.util
import inspect
from pathlib import Path

import pytest

import morvelan_filter
from conftest import run_example


def module_path() -> Path:
    spec = importlib.util.find_spec("morvelan_filter")
    assert spec is not None and spec.origin is not None
    return Path(spec.origin)


def installed_dir() -> Path:
    return module_path().parent


def stub_tree() -> ast.Module:
    return ast.parse((installed_dir() / "morvelan_filter.pyi").read_text(encoding="utf-8"))


def stub_functions() -> dict[str, ast.FunctionDef]:
    return {node.name: node for node in stub_tree().body if isinstance(node, ast.FunctionDef)}


@pytest.mark.parametrize("relative", ["morvelan_filter.pyi", "morvelan_filter-stubs/__init__.pyi"])
def test_type_information_is_installed_beside_the_module(relative: str) -> None:
    assert (installed_dir() / relative).is_file()


def test_no_file_of_ours_at_the_root_of_site_packages_but_the_module_and_its_stub() -> None:
    # A file at the root belongs to no package: another distribution that installs one of
    # the same name (py.typed, say) overwrites it, and uninstalling either removes it.
    files = importlib.metadata.files("morvelan_filter")
    assert files is not None
    at_root = [f for f in files if len(f.parts) == 1]
    assert sorted(f.name for f in at_root) == sorted([module_path().name, "morvelan_filter.pyi"])
    assert {Path(str(f.locate())).resolve().parent for f in at_root} == {installed_dir().resolve()}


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
