// apply_film_inplace: match, convert and check the arguments, then render the look.
#include "python/apply_film_inplace.h"

#include <array>
#include <limits>

#include "engine/look.h"
#include "python/arguments.h"
#include "python/call_frame.h"

namespace morvelan::python {
namespace {

constexpr std::array<const char*, 4> PARAMETER_NAMES = {"data", "width", "height", "film_name"};
constexpr ArgumentDescription DESCRIPTION = {"apply_film_inplace", PARAMETER_NAMES};

struct Arguments {
    PyObject* data;  // held by the call's slots
    uint32_t width;
    uint32_t height;
    PyObject* film_name_object;
    std::string film_name;  // UTF-8
};

Arguments convert_arguments(CallReferences& references, std::span<PyObject* const> slots) {
    Arguments converted{};
    converted.data = convert_bytearray(references, slots[0], PARAMETER_NAMES[0]);
    converted.width = convert_u32(references, slots[1], PARAMETER_NAMES[1]);
    converted.height = convert_u32(references, slots[2], PARAMETER_NAMES[2]);
    converted.film_name_object = slots[3];
    converted.film_name = convert_utf8(references, slots[3], PARAMETER_NAMES[3]);
    return converted;
}

// The expected byte count; raises ValueError when it overflows or when the
// bytearray's own size differs from it.
uint64_t check_buffer_size(PyObject* data, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t{width} * height;
    if (pixels > std::numeric_limits<uint64_t>::max() / 3) {
        PyErr_SetString(PyExc_ValueError, "width * height * 3 overflows the native unsigned size type");
        throw PythonErrorSet{};
    }
    const uint64_t expected = pixels * 3;
    if (static_cast<uint64_t>(PyByteArray_Size(data)) != expected) {
        PyErr_Format(PyExc_ValueError, "buffer size %llu does not match width*height*3 = %llu",
                     static_cast<unsigned long long>(PyByteArray_Size(data)),
                     static_cast<unsigned long long>(expected));
        throw PythonErrorSet{};
    }
    return expected;
}

}  // namespace

PyObject* apply_film_inplace(PyObject*, PyObject* args, PyObject* kwargs) {
    // The interpreter lock stays held for the whole call, so the bytearray
    // can be neither resized nor freed while the passes run; the slots hold
    // every argument until the call returns, whatever the conversions' Python
    // code does to the keyword dictionary.
    return run_in_call_frame([&](CallReferences& references) -> PyObject* {
        std::array<PyObject*, 4> slots{};
        match_arguments(references, DESCRIPTION, args, kwargs, slots);
        const Arguments arguments = convert_arguments(references, slots);
        const std::optional<ResolvedLook> look = resolve_look(arguments.film_name);
        if (!look) {
            PyErr_Format(PyExc_ValueError, "unknown filter: %U", arguments.film_name_object);
            throw PythonErrorSet{};
        }
        check_buffer_size(arguments.data, arguments.width, arguments.height);
        auto* start = reinterpret_cast<uint8_t*>(PyByteArray_AsString(arguments.data));
        const auto length = static_cast<std::size_t>(PyByteArray_Size(arguments.data));
        apply_look(std::span<uint8_t>(start, length), arguments.width, arguments.height, *look);
        Py_INCREF(Py_None);
        return Py_None;
    });
}

}  // namespace morvelan::python
