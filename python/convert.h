// Conversion of Python arguments to core values, and error reporting.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/cancel.h"
#include "graph/stored.h"

namespace dravik::py {

// Each returns false with a Python error set.
bool to_u64(PyObject* obj, std::uint64_t* out);
// Vectors of unsigned 64-bit values (ids, offsets, part ids) and of signed
// 64-bit values (weights), each kept in 32 bits while every value fits.
bool to_ids(PyObject* obj, IdArray* out);
bool to_weights(PyObject* obj, WeightArray* out);

// The "'T' object is not an instance of 'Name'" refusal (the None form for
// None), as a TypeError.
void set_not_instance(PyObject* obj, const char* expected);

// Attaches the note "while processing '<param>'" to the error being raised.
// A failure to attach it is discarded; the original error stays set.
void add_processing_note(const char* param);

// The internal-failure exception class (derived from BaseException), created
// once per process.
PyObject* internal_error_type();

// Asked by the core every few milliseconds of work on the calling thread:
// runs the handlers of pending signals (the interpreter does so on its main
// thread only) and stops the call when one raises, as SIGINT's default
// handler does with KeyboardInterrupt. The handler's exception stays set,
// and set_error_from_current_exception leaves it so for dravik::Cancelled.
extern const Cancellation kStopOnSignal;

// Conversion and result loops ask for pending signals once every this many
// elements: a few hundred microseconds of work.
constexpr std::size_t kSignalCheckEvery = std::size_t(1) << 14;

// Translates the C++ exception being handled into a Python error; call only
// from inside a catch block.
void set_error_from_current_exception();

}  // namespace dravik::py
