// The one way into the interpreter's headers: the limited (stable) C API.
#pragma once

#ifndef Py_LIMITED_API
#error "the module is built against the limited API; Py_LIMITED_API must be set by the build"
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace morvelan::python {

// Owns one strong reference.
class PyRef {
public:
    PyRef() = default;
    explicit PyRef(PyObject* owned) : object_(owned) {}
    PyRef(const PyRef&) = delete;
    PyRef& operator=(const PyRef&) = delete;
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const { return object_; }
    PyObject* release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    PyObject* object_ = nullptr;
};

// A new strong reference to `borrowed`, which must not be null.
inline PyRef new_reference(PyObject* borrowed) {
    Py_INCREF(borrowed);
    return PyRef(borrowed);
}

// Thrown when a Python exception is already set and the call must end.
struct PythonErrorSet {};

}  // namespace morvelan::python
