// The one way into the interpreter's headers: the limited (stable) C API.
#pragma once

#ifndef Py_LIMITED_API
#error "the module is built against the limited API; Py_LIMITED_API must be set by the build"
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace morvelan::python {

// Thrown when a Python exception is already set and the call must end.
struct PythonErrorSet {};

}  // namespace morvelan::python
