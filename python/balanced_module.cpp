// The extension module `dravik_tools._balanced`: the balanced engine
// (src/balanced/) behind one private function, which the companion's
// `balanced_partition` calls after it has checked and converted the
// arguments:
//
//     partition(n, xadj, adjncy, adjwgt, vwgt, nparts, limit, vouched)
//         -> (cut, part, heaviest)   or   the reason the input was refused
//
// The arrays are 1-dimensional, C-contiguous int64 buffers (adjwgt and vwgt
// may be None), read in place while the call holds their buffers. The
// computation runs with the interpreter lock released, so calls from
// several threads run in parallel; on the free-threaded interpreter the
// module declares that it does not need the lock. Ctrl-C: the engine asks
// every few milliseconds of work, and on the main thread (the only one that
// runs signal handlers) the check takes the lock back for a moment and runs
// the pending handlers; an exception from one ends the call. A refused
// allocation ends it with MemoryError. Nothing of a failed call is kept.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "balanced/balanced.h"
#include "base/failure.h"

namespace dravik::py {

namespace {

using balanced::InputArrays;
using balanced::Outcome;

// One int64 buffer held for the call, released by the destructor.
struct Int64Buffer {
    Py_buffer view{};
    bool held = false;
    Int64Buffer() = default;
    Int64Buffer(const Int64Buffer&) = delete;
    Int64Buffer& operator=(const Int64Buffer&) = delete;
    ~Int64Buffer() {
        if (held) PyBuffer_Release(&view);
    }
    const i64* data() const { return static_cast<const i64*>(view.buf); }
    u64 length() const { return static_cast<u64>(view.shape[0]); }
};

// Takes obj's buffer if it is a 1-dimensional C-contiguous buffer of native
// 64-bit signed integers; false with a TypeError otherwise.
bool take_int64(PyObject* obj, const char* name, Int64Buffer& out) {
    if (PyObject_GetBuffer(obj, &out.view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return false;
    out.held = true;
    const char* f = out.view.format;
    const bool native64 = f != nullptr && out.view.itemsize == 8 &&
                          (std::strcmp(f, "q") == 0 || std::strcmp(f, "@q") == 0 ||
                           (sizeof(long) == 8 && (std::strcmp(f, "l") == 0 || std::strcmp(f, "@l") == 0)));
    if (out.view.ndim != 1 || out.view.shape == nullptr || !native64) {
        PyErr_Format(PyExc_TypeError, "%s must be a 1-dimensional int64 array", name);
        return false;
    }
    return true;
}

// The cancellation check: on the main thread, the pending signal handlers,
// run with the lock taken back; elsewhere nothing (other threads run no
// handlers, and taking the lock there would only slow the call down).
struct SignalCheck {
    unsigned long main_thread = 0;
    bool known = false;
};

bool signal_handler_raised(void* context) {
    const auto* check = static_cast<const SignalCheck*>(context);
    if (!check->known || PyThread_get_thread_ident() != check->main_thread) return false;
    const PyGILState_STATE state = PyGILState_Ensure();
    const bool raised = PyErr_CheckSignals() < 0;
    PyGILState_Release(state);
    return raised;
}

// threading.main_thread().ident, or false (no error set) if it cannot be
// told; the call then never looks for signals, as on any other thread.
bool main_thread_ident(unsigned long* out) {
    PyObject* threading = PyImport_ImportModule("threading");
    if (threading == nullptr) {
        PyErr_Clear();
        return false;
    }
    PyObject* main = PyObject_CallMethod(threading, "main_thread", nullptr);
    Py_DECREF(threading);
    if (main == nullptr) {
        PyErr_Clear();
        return false;
    }
    PyObject* ident = PyObject_GetAttrString(main, "ident");
    Py_DECREF(main);
    if (ident == nullptr) {
        PyErr_Clear();
        return false;
    }
    *out = PyLong_AsUnsignedLong(ident);
    Py_DECREF(ident);
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// Part ids repeat: each becomes one int object that every slot holding it
// shares, so the list costs a pointer per vertex.
PyObject* part_list(const PodArray<u32>& part, u64 nparts) {
    const u64 n = part.size();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    if (list == nullptr) return nullptr;
    std::vector<PyObject*> ints;
    try {
        ints.assign(nparts < n ? nparts : 0, nullptr);
    } catch (const std::bad_alloc&) {
        Py_DECREF(list);
        return PyErr_NoMemory();
    }
    const auto release = [&]() {
        for (PyObject* o : ints) Py_XDECREF(o);
    };
    // Signals are looked for every this many items: a few hundred
    // microseconds of work.
    constexpr u64 kSignalCheckEvery = u64(1) << 14;
    for (u64 i = 0; i < n; ++i) {
        const u32 q = part[i];
        PyObject* item;
        if (q < ints.size()) {
            if (ints[q] == nullptr) ints[q] = PyLong_FromUnsignedLong(q);
            item = ints[q] == nullptr ? nullptr : Py_NewRef(ints[q]);
        } else {
            item = PyLong_FromUnsignedLong(q);
        }
        if (item == nullptr || (i % kSignalCheckEvery == kSignalCheckEvery - 1 && PyErr_CheckSignals() < 0)) {
            Py_XDECREF(item);
            release();
            Py_DECREF(list);  // items not set yet are NULL, which it skips
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    release();
    return list;
}

// Turns the exception a call ended with into a Python error.
void raise_from(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        // The signal handler's exception is already set.
        if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown failure in the balanced engine");
    }
}

PyObject* partition_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 8) {
        PyErr_Format(PyExc_TypeError, "partition() takes 8 arguments (%zd given)", nargs);
        return nullptr;
    }
    InputArrays in;
    in.n = PyLong_AsUnsignedLongLong(args[0]);
    if (PyErr_Occurred()) return nullptr;
    Int64Buffer xadj, adjncy, adjwgt, vwgt;
    if (!take_int64(args[1], "xadj", xadj) || !take_int64(args[2], "adjncy", adjncy)) return nullptr;
    if (args[3] != Py_None && !take_int64(args[3], "adjwgt", adjwgt)) return nullptr;
    if (args[4] != Py_None && !take_int64(args[4], "vwgt", vwgt)) return nullptr;
    const u64 nparts = PyLong_AsUnsignedLongLong(args[5]);
    if (PyErr_Occurred()) return nullptr;
    const i64 limit = PyLong_AsLongLong(args[6]);
    if (PyErr_Occurred()) return nullptr;
    const int vouched = PyObject_IsTrue(args[7]);
    if (vouched < 0) return nullptr;
    in.xadj = xadj.data();
    in.xadj_length = xadj.length();
    in.adjncy = adjncy.data();
    in.adjncy_length = adjncy.length();
    if (adjwgt.held) {
        in.adjwgt = adjwgt.data();
        in.adjwgt_length = adjwgt.length();
    }
    if (vwgt.held) {
        in.vwgt = vwgt.data();
        in.vwgt_length = vwgt.length();
    }
    SignalCheck check;
    check.known = main_thread_ident(&check.main_thread);
    const Cancellation cancel = {signal_handler_raised, &check};

    Outcome out;
    std::exception_ptr failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        out = balanced::balanced_partition(in, nparts, limit, vouched != 0, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    Py_END_ALLOW_THREADS
    if (failure) {
        raise_from(failure);
        return nullptr;
    }
    if (!out.refusal.empty()) return PyUnicode_FromStringAndSize(out.refusal.data(), static_cast<Py_ssize_t>(out.refusal.size()));
    PyObject* result = PyTuple_New(3);
    if (result == nullptr) return nullptr;
    // Each item made only while no error is set; the tuple releases those
    // made so far (unset slots are NULL, which it skips).
    PyObject* item = PyLong_FromLongLong(out.cut);
    if (item != nullptr) {
        PyTuple_SET_ITEM(result, 0, item);
        item = part_list(out.part, nparts);
    }
    if (item != nullptr) {
        PyTuple_SET_ITEM(result, 1, item);
        item = PyLong_FromLongLong(out.heaviest);
    }
    if (item == nullptr) {
        Py_DECREF(result);
        return nullptr;
    }
    PyTuple_SET_ITEM(result, 2, item);
    return result;
}

PyMethodDef methods[] = {
    {"partition", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(partition_impl)), METH_FASTCALL,
     "partition(n, xadj, adjncy, adjwgt, vwgt, nparts, limit, vouched, /)\n--\n\n"
     "The balanced engine; called by dravik_tools.balanced_partition."},
    {nullptr, nullptr, 0, nullptr},
};

// Sub-interpreters are not supported: the signal check takes the lock back
// through PyGILState_Ensure, which knows the main interpreter only.
PyModuleDef_Slot module_slots[] = {
#if PY_VERSION_HEX >= 0x030C0000
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
#if PY_VERSION_HEX >= 0x030D0000
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "dravik_tools._balanced", "The balanced engine of dravik_tools.balanced_partition.", 0,
    methods, module_slots, nullptr, nullptr, nullptr,
};


}  // namespace

}  // namespace dravik::py

PyMODINIT_FUNC PyInit__balanced(void) { return PyModuleDef_Init(&dravik::py::module_def); }

