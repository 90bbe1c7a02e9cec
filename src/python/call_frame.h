// The per-call frame: every way a native failure can leave a Python entry
// point becomes a Python exception here, and the references the call kept
// are released when it ends. Internal failures become the module's
// internal-failure exception, a BaseException subclass created on first use
// and never set as a module attribute.
#pragma once

#include <new>
#include <string_view>

// abi::__forced_unwind, where the C++ library is libstdc++ (which defines
// __GLIBCXX__ in every header, <new> included).
#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include "platform/internal_failure.h"
#include "python/call_references.h"
#include "python/python_api.h"

namespace morvelan::python {

// Sets the internal-failure exception with `text` (or a generic text when
// `text` is empty).
void set_internal_failure(std::string_view text);

// Runs `body(references)` and returns its result (a new reference, or null
// with a Python exception set).
//
// When the interpreter ends the thread inside the call (a daemon thread that
// runs Python code, an __index__ say, during shutdown), the C library unwinds
// it with abi::__forced_unwind. That unwind must reach the thread's start, so
// it passes through here untouched: nothing in the module's frames is
// noexcept or swallows it, no Python exception is set (the thread no longer
// holds the lock) and no report is written. The call's references are left.
template <class Body>
PyObject* run_in_call_frame(Body&& body) {
    CallReferences references;
    PyObject* result = nullptr;
    try {
        result = body(references);
#if defined(__GLIBCXX__)
    } catch (const ::abi::__forced_unwind&) {
        throw;
#endif
    } catch (const PythonErrorSet&) {
    } catch (const InternalFailure& failure) {
        set_internal_failure(failure.text());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& failure) {
        set_internal_failure(failure.what());
    } catch (...) {
        set_internal_failure({});
    }
    references.release_all();
    return result;
}

}  // namespace morvelan::python
