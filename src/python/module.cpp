// The module definition of morvelan_filter and its initialisation.
#include <string>
#include <vector>

#include "engine/looks/look_table.h"
#include "python/apply_film_inplace.h"
#include "python/call_frame.h"

namespace morvelan::python {
namespace {

PyObject* available_filters(PyObject*, PyObject*);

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

[[noreturn]] void fail_python_api() {
    PyErr_Print();
    fail_internal(__FILE__, __LINE__, "Python API call failed");
}

PyObject* available_filters(PyObject*, PyObject*) {
    return run_in_call_frame([]() -> PyObject* {
        std::vector<std::string> names = collect_filter_names();
        PyRef list(PyList_New(static_cast<Py_ssize_t>(names.size())));
        if (!list) fail_python_api();
        for (std::size_t i = 0; i < names.size(); ++i) {
            PyObject* text =
                PyUnicode_FromStringAndSize(names[i].data(), static_cast<Py_ssize_t>(names[i].size()));
            if (text == nullptr) fail_python_api();
            std::string().swap(names[i]);
            PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), text);  // steals text
        }
        return list.release();
    });
}

// Adds the function of `def` to the module and its name to __all__.
void add_function(PyObject* module, PyMethodDef* def) {
    PyRef module_name(PyModule_GetNameObject(module));
    if (!module_name) throw PythonErrorSet{};
    PyRef function(PyCMethod_New(def, module, module_name.get(), nullptr));
    if (!function) throw PythonErrorSet{};
    PyRef name(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) throw PythonErrorSet{};
    PyRef all(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PythonErrorSet{};
        PyErr_Clear();
        all = PyRef(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) != 0) throw PythonErrorSet{};
    }
    if (PyList_Append(all.get(), name.get()) != 0) {
        PyErr_Clear();
        fail_internal(__FILE__, __LINE__, "could not append __name__ to __all__");
    }
    if (PyObject_SetAttr(module, name.get(), function.get()) != 0) throw PythonErrorSet{};
}

void module_init(PyObject* module) {
    add_function(module, &g_apply_film_inplace_def);
    add_function(module, &g_available_filters_def);
}

PyObject* initialise() {
    return run_in_call_frame([]() -> PyObject* {
        if (g_module_cell != nullptr) {
            PyErr_SetString(PyExc_ImportError,
                            "morvelan_filter may be initialised only once per interpreter process");
            return nullptr;
        }
        PyRef module(PyModule_Create2(&g_module_def, 3));
        if (!module) return nullptr;
        module_init(module.get());  // on failure the new module is released, the cell stays empty
        g_module_cell = module.get();
        Py_INCREF(g_module_cell);
        return module.release();
    });
}

}  // namespace
}  // namespace morvelan::python

PyMODINIT_FUNC PyInit_morvelan_filter(void) { return morvelan::python::initialise(); }
