// The Python function that applies a look to a bytearray in place.
#pragma once

#include "python/python_api.h"

namespace morvelan::python {

// apply_film_inplace(data, width, height, film_name): rewrites the bytearray
// in place with the named look and returns None.
PyObject* apply_film_inplace(PyObject* module, PyObject* args, PyObject* kwargs);

}  // namespace morvelan::python
