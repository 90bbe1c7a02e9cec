// Turns C++ failures into Python exceptions at the edge of each call.
#include "python/call_frame.h"

namespace morvelan::python {
namespace {

constexpr std::string_view GENERIC_TEXT = "internal failure in morvelan_filter";

// Created on the first failure of the process and kept until it ends.
PyObject* g_internal_failure_type = nullptr;

PyObject* internal_failure_type() {
    if (g_internal_failure_type == nullptr) {
        g_internal_failure_type = PyErr_NewExceptionWithDoc(
            "morvelan_filter.InternalFailure",
            "An internal failure of morvelan_filter; its argument is the failure's text.",
            PyExc_BaseException, nullptr);
    }
    return g_internal_failure_type;
}

}  // namespace

void set_internal_failure(std::string_view text) {
    if (text.empty()) text = GENERIC_TEXT;
    PyObject* type = internal_failure_type();
    if (type == nullptr) return;  // the interpreter's own error stays set
    // Released in line: nothing here throws.
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return;
    PyObject* exception = PyObject_CallFunctionObjArgs(type, message, nullptr);
    Py_DECREF(message);
    if (exception == nullptr) return;
    PyErr_SetObject(type, exception);
    Py_DECREF(exception);
}

}  // namespace morvelan::python
