// Matching and conversion of apply_film_inplace's arguments, with their error texts.
#include "python/arguments.h"

#include <limits>
#include <vector>

namespace morvelan::python {
namespace {

// Sets the exception and ends the call; the call frame catches PythonErrorSet and leaves the
// exception as it is.
[[noreturn]] void raise(PyObject* type, const char* text) {
    PyErr_SetString(type, text);
    throw PythonErrorSet{};
}

// The type's __qualname__, as the conversion errors name it.
std::string type_name_of(CallReferences& references, PyObject* object) {
    PyObject* name =
        references.keep(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
    if (name != nullptr && PyUnicode_Check(name)) {
        Py_ssize_t size = 0;
        PyObject* bytes = references.keep(PyUnicode_AsUTF8String(name));
        char* data = nullptr;
        if (bytes != nullptr && PyBytes_AsStringAndSize(bytes, &data, &size) == 0) {
            return std::string(data, static_cast<std::size_t>(size));
        }
    }
    // A failed attribute lookup, a name that is not a str, or a failed encoding all end here with
    // the placeholder text and no exception left pending.
    PyErr_Clear();
    return "<failed to extract type name>";
}

// Leaves a TypeError pending, such as "'int' object cannot be converted to 'PyString'", for
// fail_conversion to reword with the parameter's name.
void set_cannot_convert(CallReferences& references, PyObject* object, const char* target) {
    std::string text = "'";
    text += type_name_of(references, object);
    text += "' object cannot be converted to '";
    text += target;
    text += "'";
    PyErr_SetString(PyExc_TypeError, text.c_str());
}

// Rewords a pending TypeError (exactly that type) with the parameter's name.
[[noreturn]] void fail_conversion(CallReferences& references, const char* parameter_name) {
    // Only a pending TypeError or subclass of it gets past this test; every other error ends the
    // call unchanged.
    if (PyErr_Occurred() == nullptr || !PyErr_ExceptionMatches(PyExc_TypeError)) throw PythonErrorSet{};
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalizing makes `type` the class of the actual instance, so the exact-type test below
    // restores any TypeError subclass unchanged.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (type != PyExc_TypeError) {
        PyErr_Restore(type, value, traceback);
        throw PythonErrorSet{};
    }
    // PyErr_Fetch handed this code the three references; keeping them releases them when the call
    // ends, and a null traceback passes through keep.
    references.keep(type);
    references.keep(value);
    references.keep(traceback);
    PyObject* text = references.keep(PyObject_Str(value));
    if (text == nullptr) throw PythonErrorSet{};
    // Example: "argument 'film_name': 'int' object cannot be converted to 'PyString'".
    PyObject* message = references.keep(PyUnicode_FromFormat("argument '%s': %U", parameter_name, text));
    if (message == nullptr) throw PythonErrorSet{};
    PyObject* replacement = references.keep(PyObject_CallFunctionObjArgs(PyExc_TypeError, message, nullptr));
    if (replacement == nullptr) throw PythonErrorSet{};
    // The original error's cause moves to the replacement; PyException_SetCause takes over the
    // reference PyException_GetCause returned.
    if (PyObject* cause = PyException_GetCause(value)) PyException_SetCause(replacement, cause);
    PyErr_SetObject(PyExc_TypeError, replacement);
    throw PythonErrorSet{};
}

// One name gives 'a', two give 'a' and 'b', three give 'a', 'b', and 'c'.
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

// slots must be at least as long as the parameter list, since slot i belongs to parameter i in
// both loops below.
void match_arguments(CallReferences& references, const ArgumentDescription& description, PyObject* args,
                     PyObject* kwargs, std::span<PyObject*> slots) {
    const auto& names = description.parameter_names;
    // A null tuple counts as no positional arguments.
    const Py_ssize_t positional = args != nullptr ? PyTuple_Size(args) : 0;
    const auto capacity = static_cast<Py_ssize_t>(names.size());
    if (positional > capacity) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zd positional arguments but %zd were given",
                     description.function_name, capacity, positional);
        throw PythonErrorSet{};
    }
    // Tuple items are borrowed, so each gets its own reference; parameters past the last
    // positional one start empty.
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i] = static_cast<Py_ssize_t>(i) < positional
                       ? references.keep_new(PyTuple_GetItem(args, static_cast<Py_ssize_t>(i)))
                       : nullptr;
    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            std::size_t index = 0;
            // A key that is not a str matches no name and is reported as unexpected.
            while (index < names.size() &&
                   !(PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, names[index]) == 0))
                ++index;
            if (index == names.size()) {
                PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                             description.function_name, key);
                throw PythonErrorSet{};
            }
            // A dictionary holds each key once, so a filled slot here means the parameter was also
            // given by position.
            if (slots[index] != nullptr) {
                PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                             description.function_name, names[index]);
                throw PythonErrorSet{};
            }
            slots[index] = references.keep_new(value);
        }
    }
    // Missing parameters are listed in parameter order; with only data and width given:
    // "apply_film_inplace() missing 2 required positional arguments: 'height' and 'film_name'".
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (slots[i] == nullptr) missing.push_back(names[i]);
    if (!missing.empty()) {
        const std::string text = std::string(description.function_name) + "() missing " +
                                 std::to_string(missing.size()) + " required positional argument" +
                                 (missing.size() > 1 ? "s" : "") + ": " + quoted_list(missing);
        raise(PyExc_TypeError, text.c_str());
    }
}

PyObject* convert_bytearray(CallReferences& references, PyObject* object, const char* parameter_name) {
    // The object is returned without a new reference; its slot keeps it alive for the call.
    if (PyByteArray_CheckExact(object) || PyByteArray_Check(object)) return object;
    set_cannot_convert(references, object, "PyByteArray");
    fail_conversion(references, parameter_name);
}

uint32_t convert_u32(CallReferences& references, PyObject* object, const char* parameter_name) {
    PyObject* number = object;
    // Anything that is not an int goes through __index__, which may run Python code; a float fails
    // there with a TypeError that gets reworded.
    if (!PyLong_Check(object)) {
        number = references.keep(PyNumber_Index(object));
        if (number == nullptr) fail_conversion(references, parameter_name);
    }
    const unsigned long long value = PyLong_AsUnsignedLongLong(number);
    // -1 is a real result unless an error is pending; a negative int raises OverflowError here,
    // which fail_conversion keeps unchanged.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr)
        fail_conversion(references, parameter_name);
    // A value that fits 64 but not 32 bits, such as 4294967296, raises OverflowError with this
    // fixed text and no parameter name.
    if (value > std::numeric_limits<uint32_t>::max())
        raise(PyExc_OverflowError, "out of range integral type conversion attempted");
    return static_cast<uint32_t>(value);
}

std::string convert_utf8(CallReferences& references, PyObject* object, const char* parameter_name) {
    if (!PyUnicode_Check(object)) {
        set_cannot_convert(references, object, "PyString");
        fail_conversion(references, parameter_name);
    }
    // Encoding fails for a str with lone surrogates; that error is not a TypeError and is kept as
    // it is.
    PyObject* encoded = references.keep(PyUnicode_AsUTF8String(object));
    if (encoded == nullptr) fail_conversion(references, parameter_name);
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(encoded, &data, &size) != 0) fail_conversion(references, parameter_name);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace morvelan::python
