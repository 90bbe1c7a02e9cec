"""The module object, its two functions, and their docstrings and signatures."""

import inspect
import types

import pytest

from conftest import ALL_LOOKS, run_python_json


def test_all_lists_the_two_functions_in_order(mf):
    assert type(mf.__all__) is list
    assert mf.__all__ == ["apply_film_inplace", "available_filters"]


def test_docstring_is_empty_not_absent(mf):
    assert mf.__doc__ == ""
    assert type(mf.__doc__) is str


def test_module_has_only_the_usual_attributes_and_its_functions(mf):
    usual = set(dir(types.ModuleType("usual"))) | {"__file__"}
    assert set(dir(mf)) == usual | {"__all__", "apply_film_inplace", "available_filters"}
    assert mf.__name__ == "morvelan_filter"


def test_no_exception_type_is_exposed(mf):
    for name in dir(mf):
        value = getattr(mf, name)
        assert not (isinstance(value, type) and issubclass(value, BaseException)), name


@pytest.mark.parametrize(
    "name, signature, doc",
    [
        ("apply_film_inplace", "(data, width, height, film_name)", None),
        ("available_filters", "()", "Return the list of every available filter name, in display order."),
    ],
)
def test_function_signature_and_docstring(mf, name, signature, doc):
    function = getattr(mf, name)
    assert function.__name__ == name
    assert function.__module__ == "morvelan_filter"
    assert function.__self__ is mf
    assert function.__text_signature__ == signature
    assert str(inspect.signature(function)) == signature
    assert function.__doc__ == doc


def test_apply_parameters_are_required_and_positional_or_keyword(mf):
    parameters = inspect.signature(mf.apply_film_inplace).parameters
    assert list(parameters) == ["data", "width", "height", "film_name"]
    for parameter in parameters.values():
        assert parameter.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
        assert parameter.default is inspect.Parameter.empty


def test_available_filters_lists_the_28_looks_in_display_order(mf):
    names = mf.available_filters()
    assert type(names) is list
    assert names == ALL_LOOKS
    assert all(type(name) is str for name in names)
    assert len(set(names)) == 28
    assert names[-1] == "VHS"


def test_available_filters_builds_a_new_list_per_call(mf):
    first = mf.available_filters()
    second = mf.available_filters()
    assert first is not second
    assert first == second
    first.clear()
    first.append("changed")
    assert second == ALL_LOOKS
    assert mf.available_filters() == ALL_LOOKS


@pytest.mark.parametrize(
    "args, kwargs",
    [((1,), {}), ((None,), {}), (("VHS", "M-Gold"), {}), ((), {"x": 1}), ((), {"film_name": "VHS"})],
)
def test_available_filters_refuses_arguments(mf, args, kwargs):
    with pytest.raises(TypeError) as caught:
        mf.available_filters(*args, **kwargs)
    # The interpreter's own text for a function that takes no arguments.
    assert type(caught.value) is TypeError
    assert "available_filters()" in str(caught.value)
    assert "takes no" in str(caught.value)
    assert "argument '" not in str(caught.value)


def test_second_initialisation_is_refused_and_the_first_module_keeps_working(tmp_path):
    result, _ = run_python_json(
        """
        import json, sys
        import morvelan_filter as first
        outcome = {}
        del sys.modules["morvelan_filter"]
        for attempt in ("again", "once more"):
            try:
                import morvelan_filter
            except ImportError as error:
                outcome[attempt] = [type(error).__name__, str(error)]
            else:
                outcome[attempt] = "imported"
        outcome["left in sys.modules"] = "morvelan_filter" in sys.modules
        outcome["names"] = first.available_filters()
        outcome["all"] = first.__all__
        try:
            first.apply_film_inplace(bytearray(10), 2, 2, "VHS")
        except ValueError as error:
            outcome["check"] = str(error)
        print(json.dumps(outcome))
        """,
        cwd=tmp_path,
    )
    for attempt in ("again", "once more"):
        kind, text = result[attempt]
        assert kind == "ImportError"
        assert "once" in text
    assert result["left in sys.modules"] is False
    assert result["names"] == ALL_LOOKS
    assert result["all"] == ["apply_film_inplace", "available_filters"]
    assert result["check"] == "buffer size 10 does not match width*height*3 = 12"
