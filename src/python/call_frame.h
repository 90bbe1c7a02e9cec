// The per-call frame: every way a native failure can leave a Python entry
// point becomes a Python exception here. Internal failures become the
// module's internal-failure exception, a BaseException subclass created on
// first use and never set as a module attribute.
#pragma once

#include <new>
#include <string_view>

#include "platform/internal_failure.h"
#include "python/python_api.h"

namespace morvelan::python {

// Sets the internal-failure exception with `text` (or a generic text when
// `text` is empty).
void set_internal_failure(std::string_view text);

template <class Body>
PyObject* run_in_call_frame(Body&& body) noexcept {
    try {
        return body();
    } catch (const PythonErrorSet&) {
        return nullptr;
    } catch (const InternalFailure& failure) {
        set_internal_failure(failure.text());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& failure) {
        set_internal_failure(failure.what());
    } catch (...) {
        set_internal_failure({});
    }
    return nullptr;
}

}  // namespace morvelan::python
