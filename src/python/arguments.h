// Matching and converting the arguments of a function that takes a fixed
// list of required parameters, by position or keyword, with the standard
// call-shape TypeError texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "python/python_api.h"

namespace morvelan::python {

struct ArgumentDescription {
    const char* function_name;
    std::span<const char* const> parameter_names;
};

// Fills `slots` (one strong reference per parameter) from the positional
// tuple and the keyword dictionary; throws PythonErrorSet with the TypeError
// of the first mismatch. The caller keeps the slots until the call ends:
// conversion can run Python code (an __index__) that empties the keyword
// dictionary, and the values must outlive it.
void match_arguments(const ArgumentDescription& description, PyObject* args, PyObject* kwargs,
                     std::span<PyRef> slots);

// Conversions. Each throws PythonErrorSet on failure; a plain TypeError is
// reworded as "argument 'NAME': ..." and every other error is kept as it is.
PyObject* convert_bytearray(PyObject* object, const char* parameter_name);
uint32_t convert_u32(PyObject* object, const char* parameter_name);
std::string convert_utf8(PyObject* object, const char* parameter_name);

}  // namespace morvelan::python
