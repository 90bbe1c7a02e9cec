// The references a call keeps until it ends, and their release.
#include "python/call_references.h"

#include "platform/internal_failure.h"

namespace morvelan::python {

PyObject* CallReferences::keep(PyObject* owned) {
    if (owned == nullptr) return nullptr;
    if (count_ == CAPACITY) {
        Py_DECREF(owned);
        fail_internal(__FILE__, __LINE__, "a call kept more references than it has room for");
    }
    kept_[count_++] = owned;
    return owned;
}

PyObject* CallReferences::keep_new(PyObject* borrowed) {
    Py_INCREF(borrowed);
    return keep(borrowed);
}

PyObject* CallReferences::hand_over(PyObject* object) {
    for (std::size_t i = count_; i-- > 0;) {
        if (kept_[i] == object) {
            for (std::size_t j = i + 1; j < count_; ++j) kept_[j - 1] = kept_[j];
            --count_;
            return object;
        }
    }
    fail_internal(__FILE__, __LINE__, "a call handed over a reference it did not keep");
}

void CallReferences::release_all() {
    // Each reference leaves the list before its release: when the
    // interpreter ends the thread inside a finalizer, the list holds just
    // the references not yet released, and they are left.
    while (count_ > 0) Py_DECREF(kept_[--count_]);
}

}  // namespace morvelan::python
