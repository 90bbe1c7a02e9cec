// The module definition of morvelan_filter and its initialisation.
#include <string>
#include <vector>

#include "engine/looks/look_table.h"
#include "python/apply_film_inplace.h"
#include "python/call_frame.h"

namespace morvelan::python {
namespace {

// Declared ahead because the method table below refers to it.
PyObject* available_filters(PyObject*, PyObject*);

// METH_KEYWORDS makes the interpreter call the function with args and kwargs, matching its three
// parameters; the cast through a plain function pointer only fits it into the PyCFunction field.
// The text before "--" becomes the function's __text_signature__.
PyMethodDef g_apply_film_inplace_def = {
    "apply_film_inplace",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(apply_film_inplace)),
    METH_VARARGS | METH_KEYWORDS,
    "apply_film_inplace(data, width, height, film_name)\n--\n\n",
};

PyMethodDef g_available_filters_def = {
    "available_filters",
    available_filters,
    METH_NOARGS,
    "available_filters()\n--\n\nReturn the list of every available filter name, in display order.",
};

PyModuleDef g_module_def = {
    PyModuleDef_HEAD_INIT,
    "morvelan_filter",
    "",       // __doc__ is the empty string, not None
    0,        // no per-module state
    nullptr,  // the functions are added by module_init
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Set by the first initialisation that succeeds; never emptied.
PyObject* g_module_cell = nullptr;

std::vector<std::string> collect_filter_names() {
    return std::vector<std::string>(FILTER_NAMES.begin(), FILTER_NAMES.end());
}

// PyErr_Print writes the pending error to stderr and clears it, so the caller sees the internal
// failure instead of the API's own error.
[[noreturn]] void fail_python_api() {
    PyErr_Print();
    fail_internal(__FILE__, __LINE__, "Python API call failed");
}

PyObject* available_filters(PyObject*, PyObject*) {
    return run_in_call_frame([](CallReferences& references) -> PyObject* {
        std::vector<std::string> names = collect_filter_names();
        // The list is kept so that a throw before the end releases it; its items are not kept,
        // since PyList_SetItem takes them over.
        PyObject* list = references.keep(PyList_New(static_cast<Py_ssize_t>(names.size())));
        if (list == nullptr) fail_python_api();
        for (std::size_t i = 0; i < names.size(); ++i) {
            PyObject* text =
                PyUnicode_FromStringAndSize(names[i].data(), static_cast<Py_ssize_t>(names[i].size()));
            if (text == nullptr) fail_python_api();
            // Frees each name's buffer as soon as its str exists.
            std::string().swap(names[i]);
            PyList_SetItem(list, static_cast<Py_ssize_t>(i), text);  // steals text
        }
        // hand_over takes the list out of the kept references, so release_all leaves alone the
        // reference the caller now owns.
        return references.hand_over(list);
    });
}

// Adds the function of `def` to the module and its name to __all__.
void add_function(CallReferences& references, PyObject* module, PyMethodDef* def) {
    // The module's name becomes the new function's __module__.
    PyObject* module_name = references.keep(PyModule_GetNameObject(module));
    if (module_name == nullptr) throw PythonErrorSet{};
    PyObject* function = references.keep(PyCMethod_New(def, module, module_name, nullptr));
    if (function == nullptr) throw PythonErrorSet{};
    PyObject* name = references.keep(PyObject_GetAttrString(function, "__name__"));
    if (name == nullptr) throw PythonErrorSet{};
    // Only a missing __all__ leads to a new empty list; any other lookup error ends initialisation
    // with that error.
    PyObject* all = references.keep(PyObject_GetAttrString(module, "__all__"));
    if (all == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonErrorSet{};
        PyErr_Clear();
        all = references.keep(PyList_New(0));
        if (all == nullptr || PyObject_SetAttrString(module, "__all__", all) != 0) throw PythonErrorSet{};
    }
    if (PyList_Append(all, name) != 0) {
        PyErr_Clear();
        fail_internal(__FILE__, __LINE__, "could not append __name__ to __all__");
    }
    if (PyObject_SetAttr(module, name, function) != 0) throw PythonErrorSet{};
}

void module_init(CallReferences& references, PyObject* module) {
    // The order of these calls is the order of the names in __all__.
    add_function(references, module, &g_apply_film_inplace_def);
    add_function(references, module, &g_available_filters_def);
}

PyObject* initialise() {
    return run_in_call_frame([](CallReferences& references) -> PyObject* {
        // A second initialisation in the same process gets ImportError even after the first module
        // is gone, because the cell is never emptied.
        if (g_module_cell != nullptr) {
            PyErr_SetString(PyExc_ImportError,
                            "morvelan_filter may be initialised only once per interpreter process");
            return nullptr;
        }
        // 3 is the stable ABI's API version, the one the limited API's PyModule_Create passes.
        PyObject* module = references.keep(PyModule_Create2(&g_module_def, 3));
        if (module == nullptr) return nullptr;
        module_init(references, module);  // on failure the new module is released, the cell stays empty
        // The cell takes a reference of its own, so the module outlives every other holder; the
        // creating reference goes to the caller.
        g_module_cell = module;
        Py_INCREF(g_module_cell);
        return references.hand_over(module);
    });
}

}  // namespace
}  // namespace morvelan::python

// The interpreter looks up the entry point by the name PyInit_ followed by the module's name.
PyMODINIT_FUNC PyInit_morvelan_filter(void) { return morvelan::python::initialise(); }
