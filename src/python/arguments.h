// Matching and converting the arguments of a function that takes a fixed
// list of required parameters, by position or keyword, with the standard
// call-shape TypeError texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "python/call_references.h"
#include "python/python_api.h"

namespace morvelan::python {

struct ArgumentDescription {
    const char* function_name;
    std::span<const char* const> parameter_names;
};

// Fills `slots` (one strong reference per parameter, kept in `references`)
// from the positional tuple and the keyword dictionary; throws
// PythonErrorSet with the TypeError of the first mismatch. The slots hold
// the values until the call ends: conversion can run Python code (an
// __index__) that empties the keyword dictionary, and the values must
// outlive it.
void match_arguments(CallReferences& references, const ArgumentDescription& description, PyObject* args,
                     PyObject* kwargs, std::span<PyObject*> slots);

// Conversions. Each throws PythonErrorSet on failure; a plain TypeError is
// reworded as "argument 'NAME': ..." and every other error is kept as it is.
// What they take from the interpreter is kept in `references`.
PyObject* convert_bytearray(CallReferences& references, PyObject* object, const char* parameter_name);
uint32_t convert_u32(CallReferences& references, PyObject* object, const char* parameter_name);
std::string convert_utf8(CallReferences& references, PyObject* object, const char* parameter_name);

}  // namespace morvelan::python
