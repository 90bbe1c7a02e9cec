// Matching and conversion of apply_film_inplace's arguments, with their error texts.
#include "python/arguments.h"

#include <limits>
#include <vector>

namespace morvelan::python {
namespace {

[[noreturn]] void raise(PyObject* type, const char* text) {
    PyErr_SetString(type, text);
    throw PythonErrorSet{};
}

// The type's __qualname__, as the conversion errors name it.
std::string type_name_of(PyObject* object) {
    PyRef name(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
    if (name && PyUnicode_Check(name.get())) {
        Py_ssize_t size = 0;
        PyRef bytes(PyUnicode_AsUTF8String(name.get()));
        char* data = nullptr;
        if (bytes && PyBytes_AsStringAndSize(bytes.get(), &data, &size) == 0) {
            return std::string(data, static_cast<std::size_t>(size));
        }
    }
    PyErr_Clear();
    return "<failed to extract type name>";
}

void set_cannot_convert(PyObject* object, const char* target) {
    std::string text = "'";
    text += type_name_of(object);
    text += "' object cannot be converted to '";
    text += target;
    text += "'";
    PyErr_SetString(PyExc_TypeError, text.c_str());
}

// Rewords a pending TypeError (exactly that type) with the parameter's name.
[[noreturn]] void fail_conversion(const char* parameter_name) {
    if (PyErr_Occurred() == nullptr || !PyErr_ExceptionMatches(PyExc_TypeError)) throw PythonErrorSet{};
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyRef owned_type(type);
    PyRef owned_value(value);
    PyRef owned_traceback(traceback);
    if (type != PyExc_TypeError) {
        PyErr_Restore(owned_type.release(), owned_value.release(), owned_traceback.release());
        throw PythonErrorSet{};
    }
    PyRef text(PyObject_Str(value));
    if (!text) throw PythonErrorSet{};
    PyRef message(PyUnicode_FromFormat("argument '%s': %U", parameter_name, text.get()));
    if (!message) throw PythonErrorSet{};
    PyRef replacement(PyObject_CallFunctionObjArgs(PyExc_TypeError, message.get(), nullptr));
    if (!replacement) throw PythonErrorSet{};
    if (PyObject* cause = PyException_GetCause(value)) PyException_SetCause(replacement.get(), cause);
    PyErr_SetObject(PyExc_TypeError, replacement.get());
    throw PythonErrorSet{};
}

std::string quoted_list(std::span<const char* const> names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        text += "'";
        text += names[i];
        text += "'";
    }
    return text;
}

}  // namespace

void match_arguments(const ArgumentDescription& description, PyObject* args, PyObject* kwargs,
                     std::span<PyRef> slots) {
    const auto& names = description.parameter_names;
    const Py_ssize_t positional = args != nullptr ? PyTuple_Size(args) : 0;
    const auto capacity = static_cast<Py_ssize_t>(names.size());
    if (positional > capacity) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional arguments but %zd were given",
                     description.function_name, capacity, positional);
        throw PythonErrorSet{};
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i] = static_cast<Py_ssize_t>(i) < positional
                       ? new_reference(PyTuple_GetItem(args, static_cast<Py_ssize_t>(i)))
                       : PyRef();
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            std::size_t index = 0;
            while (index < names.size() &&
                   !(PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, names[index]) == 0))
                ++index;
            if (index == names.size()) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                             description.function_name, key);
                throw PythonErrorSet{};
            }
            if (slots[index]) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                             description.function_name, names[index]);
                throw PythonErrorSet{};
            }
            slots[index] = new_reference(value);
        }
    }
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!slots[i]) missing.push_back(names[i]);
    if (!missing.empty()) {
        const std::string text = std::string(description.function_name) + "() missing " +
                                 std::to_string(missing.size()) + " required positional argument" +
                                 (missing.size() > 1 ? "s" : "") + ": " + quoted_list(missing);
        raise(PyExc_TypeError, text.c_str());
    }
}

PyObject* convert_bytearray(PyObject* object, const char* parameter_name) {
    if (PyByteArray_CheckExact(object) || PyByteArray_Check(object)) return object;
    set_cannot_convert(object, "PyByteArray");
    fail_conversion(parameter_name);
}

uint32_t convert_u32(PyObject* object, const char* parameter_name) {
    PyRef index;
    PyObject* number = object;
    if (!PyLong_Check(object)) {
        index = PyRef(PyNumber_Index(object));
        if (!index) fail_conversion(parameter_name);
        number = index.get();
    }
    const unsigned long long value = PyLong_AsUnsignedLongLong(number);
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr)
        fail_conversion(parameter_name);
    if (value > std::numeric_limits<uint32_t>::max())
        raise(PyExc_OverflowError, "out of range integral type conversion attempted");
    return static_cast<uint32_t>(value);
}

std::string convert_utf8(PyObject* object, const char* parameter_name) {
    if (!PyUnicode_Check(object)) {
        set_cannot_convert(object, "PyString");
        fail_conversion(parameter_name);
    }
    PyRef encoded(PyUnicode_AsUTF8String(object));
    if (!encoded) fail_conversion(parameter_name);
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(encoded.get(), &data, &size) != 0) fail_conversion(parameter_name);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace morvelan::python
