// The strong references of one call into the module, held until it ends.
//
// A call keeps every reference it takes here, and its call frame releases
// them when the call ends, while the thread holds the interpreter lock. No
// destructor releases one, because C++ cannot tell a normal end of scope
// from the one case where the lock is gone: the interpreter ends a daemon
// thread that asks for the lock back during its shutdown by unwinding it
// (pthread_exit), also out of a call that ran Python code. The references
// are then left as they are, since touching a reference count without the
// lock would race with the shutdown; their objects stay until the process
// ends, which is at hand.
#pragma once

#include <array>
#include <cstddef>

#include "python/python_api.h"

namespace morvelan::python {

class CallReferences {
public:
    CallReferences() = default;
    CallReferences(const CallReferences&) = delete;
    CallReferences& operator=(const CallReferences&) = delete;

    // Keeps `owned`, a new reference (or null, from a call that failed),
    // until the call ends, and returns it.
    PyObject* keep(PyObject* owned);

    // Keeps a new reference to `borrowed`, which must not be null.
    PyObject* keep_new(PyObject* borrowed);

    // Takes the newest kept reference to `object` out of the call: whoever
    // the call returns it to owns it.
    PyObject* hand_over(PyObject* object);

    // Releases every kept reference, newest first. Their finalizers may run
    // Python code; when the interpreter ends the thread in one, the
    // references not yet released are left.
    void release_all();

private:
    // More than a call ever keeps: its four arguments, what their conversion
    // takes, and the pieces of a conversion error.
    static constexpr std::size_t CAPACITY = 32;
    std::array<PyObject*, CAPACITY> kept_{};
    std::size_t count_ = 0;
};

}  // namespace morvelan::python
