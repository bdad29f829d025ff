#include "convert.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "graph/graph.h"
#include "graph/stored.h"

namespace dravik::py {

namespace {

// Conversion of one element. Exact ints skip the index protocol's lookup;
// the interpreter's own conversion still decides range errors.
bool element_u64(PyObject* item, std::uint64_t* out) {
    if (PyLong_Check(item)) {
        const unsigned long long v = PyLong_AsUnsignedLongLong(item);
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
        *out = v;
        return true;
    }
    PyObject* index = PyNumber_Index(item);
    if (index == nullptr) return false;
    const unsigned long long v = PyLong_AsUnsignedLongLong(index);
    Py_DECREF(index);
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    *out = v;
    return true;
}

bool element_i64(PyObject* item, std::int64_t* out) {
    const long long v = PyLong_AsLongLong(item);
    if (v == -1 && PyErr_Occurred()) return false;
    *out = v;
    return true;
}

// The genuine `module.name` type, if that module is loaded; a new reference
// or nullptr (no error set). Looked up in sys.modules rather than trusted by
// its name: any class can be called "numpy.ndarray".
PyTypeObject* loaded_type(const char* module, const char* name) {
    PyObject* mod_name = PyUnicode_FromString(module);
    if (mod_name == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    PyObject* mod = PyImport_GetModule(mod_name);
    Py_DECREF(mod_name);
    if (mod == nullptr) {
        PyErr_Clear();
        return nullptr;
    }
    PyObject* found = PyObject_GetAttrString(mod, name);
    Py_DECREF(mod);
    if (found == nullptr || !PyType_Check(found)) {
        PyErr_Clear();
        Py_XDECREF(found);
        return nullptr;
    }
    return reinterpret_cast<PyTypeObject*>(found);
}

struct BufferRoad {
    bool taken;               // the buffer may be read instead of iterating
    bool any_integer_format;  // also non-native byte orders and standard sizes
};

// A buffer is read directly only when iterating the object would yield
// exactly its elements: the object's type is one of a few C types whose
// iterators read their own storage (or a subclass that keeps their
// iteration, item and buffer slots unchanged: a Python-level __iter__,
// __getitem__ or __buffer__, or any callable put there, changes the slot).
// memoryview iterates native formats only, and numpy arrays every integer
// format, so only numpy arrays take the buffer road with any byte order.
BufferRoad buffer_road(PyTypeObject* type) {
    PyTypeObject* base = nullptr;
    bool numpy = false;
    for (PyTypeObject* builtin : {&PyBytes_Type, &PyByteArray_Type, &PyMemoryView_Type}) {
        if (PyType_IsSubtype(type, builtin)) base = builtin;
    }
    PyTypeObject* owned = nullptr;
    if (base == nullptr) {
        // Both stand in an extension's own module, loaded before any of
        // their instances can exist.
        for (const auto& [module, name] : {std::pair{"array", "array"}, std::pair{"numpy", "ndarray"}}) {
            PyTypeObject* t = loaded_type(module, name);
            if (t != nullptr && PyType_IsSubtype(type, t)) {
                owned = base = t;
                numpy = std::strcmp(module, "numpy") == 0;
                break;
            }
            Py_XDECREF(t);
        }
    }
    if (base == nullptr) return {false, false};
    bool same = true;
    if (type != base) {
        for (int slot : {Py_tp_iter, Py_sq_item, Py_bf_getbuffer}) {
            same = same && PyType_GetSlot(type, slot) == PyType_GetSlot(base, slot);
        }
    }
    Py_XDECREF(owned);
    return {same, numpy};
}

struct Item {
    bool negative;      // value is -magnitude (signed formats only)
    std::uint64_t bits;  // the value, two's complement for negative ones
};

// One element of an integer buffer, any size and byte order.
inline Item read_element(const unsigned char* p, Py_ssize_t size, bool is_signed, bool swap) {
    unsigned char bytes[8] = {0};
    for (Py_ssize_t i = 0; i < size; ++i) bytes[i] = p[swap ? size - 1 - i : i];
    std::uint64_t raw = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&raw, bytes, 8);
    } else {
        for (Py_ssize_t i = 0; i < size; ++i) raw |= std::uint64_t(bytes[i]) << (8 * i);
    }
    if (is_signed && size < 8 && (raw >> (8 * size - 1)) & 1) raw |= ~std::uint64_t(0) << (8 * size);
    return {is_signed && static_cast<std::int64_t>(raw) < 0, raw};
}

// The integer format of a 1-dimensional buffer: element size and signedness,
// and whether its bytes are in the opposite of native order. False for
// anything else (the iterator road then decides), and for a byte order or
// standard size prefix unless `any_order`.
bool integer_format(const Py_buffer& view, bool any_order, Py_ssize_t* size, bool* is_signed, bool* swap) {
    if (view.ndim != 1 || view.shape == nullptr) return false;
    const char* f = view.format != nullptr ? view.format : "B";
    char order = '@';
    if (*f == '@' || *f == '=' || *f == '<' || *f == '>' || *f == '!') order = *f++;
    if (order != '@' && !any_order) return false;
    if (f[0] == '\0' || f[1] != '\0') return false;
    const char code = f[0];
    const bool native_sizes = order == '@';
    Py_ssize_t expected = 0;
    switch (code) {
        case 'b': case 'B': expected = 1; break;
        case 'h': case 'H': expected = 2; break;
        case 'i': case 'I': expected = 4; break;
        case 'l': case 'L': expected = native_sizes ? static_cast<Py_ssize_t>(sizeof(long)) : 4; break;
        case 'q': case 'Q': expected = 8; break;
        case 'n': case 'N':
            if (!native_sizes) return false;
            expected = static_cast<Py_ssize_t>(sizeof(Py_ssize_t));
            break;
        default: return false;
    }
    if (view.itemsize != expected || expected > 8) return false;
    *size = expected;
    *is_signed = code == 'b' || code == 'h' || code == 'i' || code == 'l' || code == 'q' || code == 'n';
    const bool big = order == '>' || order == '!';
    const bool little = order == '<';
    *swap = expected > 1 && ((big && std::endian::native == std::endian::little) ||
                             (little && std::endian::native == std::endian::big));
    return true;
}

// Reports an element the target type cannot hold exactly as the element
// road would: by converting the same value as a Python int.
template <class T, bool (*Convert)(PyObject*, T*)>
void raise_for(const Item& e) {
    PyObject* value = e.negative ? PyLong_FromLongLong(static_cast<long long>(e.bits))
                                 : PyLong_FromUnsignedLongLong(e.bits);
    if (value == nullptr) return;
    T ignored;
    if (Convert(value, &ignored)) {
        PyErr_SetString(PyExc_OverflowError, "value out of range");
    }
    Py_DECREF(value);
}

// Elements copied between two looks for pending signals on the buffer fast
// path: 8 MiB, a few milliseconds.
constexpr Py_ssize_t kCopyChunk = Py_ssize_t(1) << 20;

// Whether the element road would accept value `e` for an array of Wide:
// ids are unsigned, weights signed 64-bit.
template <class Wide>
bool representable(const Item& e) {
    if constexpr (std::is_same_v<Wide, std::uint64_t>) {
        return !e.negative;
    } else {
        return e.negative || e.bits <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    }
}

// The common case: a native, aligned, contiguous buffer of 4- or 8-byte
// integers, range-swept a chunk at a time (with a look for pending signals
// between chunks), then copied into the narrow storage when every value fits
// it, else the wide. 1: converted; 0: some value is not representable (the
// element road then raises its error); -1: error set.
template <class N, class Wide, class Source>
int copy_native(const Source* first, Py_ssize_t count, IntArray<N, Wide>* out) {
    bool valid = true, narrow = true;
    for (Py_ssize_t done = 0; done < count;) {
        const Py_ssize_t end = std::min(count, done + kCopyChunk);
        for (Py_ssize_t i = done; i < end; ++i) {
            const Source v = first[i];
            if constexpr (std::is_same_v<Wide, std::uint64_t>) {
                if constexpr (std::is_signed_v<Source>) valid &= v >= 0;
                narrow &= static_cast<std::uint64_t>(v) <= std::numeric_limits<N>::max();
            } else {
                if constexpr (!std::is_signed_v<Source>) {
                    valid &= static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
                }
                narrow &= IntArray<N, Wide>::fits(static_cast<Wide>(v));
            }
        }
        done = end;
        if (done < count && PyErr_CheckSignals() < 0) return -1;
    }
    if (!valid) return 0;
    const auto copy = [&](auto& to) {
        using T = std::remove_reference_t<decltype(to[0])>;
        to.resize(static_cast<std::size_t>(count));
        for (Py_ssize_t done = 0; done < count;) {
            const Py_ssize_t end = std::min(count, done + kCopyChunk);
            for (Py_ssize_t i = done; i < end; ++i) to[static_cast<std::size_t>(i)] = static_cast<T>(first[i]);
            done = end;
            if (done < count && PyErr_CheckSignals() < 0) return -1;
        }
        return 1;
    };
    out->wide = !narrow;
    return narrow ? copy(out->narrow) : copy(out->values);
}

// 1: converted; 0: not a buffer this road takes; -1: error set.
template <class N, class Wide, bool (*Convert)(PyObject*, Wide*)>
int from_buffer(PyObject* obj, IntArray<N, Wide>* out) {
    if (!PyObject_CheckBuffer(obj)) return 0;
    const BufferRoad road = buffer_road(Py_TYPE(obj));
    if (!road.taken) return 0;
    Py_buffer view;
    if (PyObject_GetBuffer(obj, &view, PyBUF_RECORDS_RO) < 0) {
        PyErr_Clear();
        return 0;
    }
    Py_ssize_t size = 0;
    bool is_signed = false, swap = false;
    if (!integer_format(view, road.any_integer_format, &size, &is_signed, &swap)) {
        PyBuffer_Release(&view);
        return 0;
    }
    const Py_ssize_t count = view.shape[0];
    const Py_ssize_t stride = view.strides != nullptr ? view.strides[0] : size;
    int rc = 0;
    try {
        const unsigned char* base = static_cast<const unsigned char*>(view.buf);
        const bool contiguous = !swap && stride == size && reinterpret_cast<std::uintptr_t>(base) % size == 0;
        if (contiguous && size == 8) {
            rc = is_signed ? copy_native(reinterpret_cast<const std::int64_t*>(base), count, out)
                           : copy_native(reinterpret_cast<const std::uint64_t*>(base), count, out);
        } else if (contiguous && size == 4) {
            rc = is_signed ? copy_native(reinterpret_cast<const std::int32_t*>(base), count, out)
                           : copy_native(reinterpret_cast<const std::uint32_t*>(base), count, out);
        }
        if (rc == 0) {
            // Any other layout, or a value the element road refuses (which
            // raises its error here): element by element.
            *out = IntArray<N, Wide>{};
            reserve(*out, static_cast<u64>(count));
            rc = 1;
            for (Py_ssize_t i = 0; i < count; ++i) {
                if (i % kSignalCheckEvery == kSignalCheckEvery - 1 && PyErr_CheckSignals() < 0) {
                    rc = -1;
                    break;
                }
                const Item e = read_element(base + i * stride, size, is_signed, swap);
                if (!representable<Wide>(e)) {
                    raise_for<Wide, Convert>(e);
                    rc = -1;
                    break;
                }
                append(*out, static_cast<Wide>(e.bits));
            }
        }
    } catch (const std::exception&) {
        PyErr_NoMemory();
        rc = -1;
    }
    PyBuffer_Release(&view);
    if (rc < 0) *out = IntArray<N, Wide>{};
    return rc;
}

// Largest reservation made from a sequence's claimed length (64 MiB of
// 32-bit values, the adjacency of a 4-million-vertex grid); longer inputs
// grow geometrically from there.
constexpr Py_ssize_t kMaxReserve = Py_ssize_t(1) << 24;

template <class N, class Wide, bool (*Element)(PyObject*, Wide*)>
bool to_array(PyObject* obj, IntArray<N, Wide>* out) {
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "a str cannot be converted to a vector of integers");
        return false;
    }
    if (!PySequence_Check(obj)) {
        set_not_instance(obj, "Sequence");
        return false;
    }
    *out = IntArray<N, Wide>{};
    if (const int rc = from_buffer<N, Wide, Element>(obj, out); rc != 0) return rc > 0;
    const Py_ssize_t length = PyObject_Size(obj);
    if (length < 0) {
        PyErr_Clear();
    } else {
        // Only a capacity hint, and one that may lie: it is capped, so a
        // claimed 2**31 items costs no more than the cap, and whatever
        // capacity is left over once the iteration ends is given back below.
        try {
            reserve(*out, static_cast<u64>(std::min<Py_ssize_t>(length, kMaxReserve)));
        } catch (const std::exception&) {
        }
    }
    PyObject* it = PyObject_GetIter(obj);
    if (it == nullptr) return false;
    bool ok = true;
    try {
        while (PyObject* item = PyIter_Next(it)) {
            Wide value;
            const bool converted = Element(item, &value);
            Py_DECREF(item);
            if (!converted) {
                ok = false;
                break;
            }
            append(*out, value);
            // Iterating a list or tuple runs no bytecode, so nothing else
            // would notice a Ctrl-C during a long conversion.
            if (out->size() % kSignalCheckEvery == 0 && PyErr_CheckSignals() < 0) {
                ok = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        ok = false;
    } catch (const std::length_error&) {
        PyErr_NoMemory();
        ok = false;
    }
    Py_DECREF(it);
    if (ok && PyErr_Occurred()) ok = false;  // the iterator itself failed
    if (!ok) {
        *out = IntArray<N, Wide>{};
    } else {
        // A Graph keeps exactly its lengths: growth past the hint and a hint
        // above the true length both leave spare capacity.
        try {
            shrink(*out);
        } catch (const std::bad_alloc&) {
        }
    }
    return ok;
}

}  // namespace

bool to_u64(PyObject* obj, std::uint64_t* out) { return element_u64(obj, out); }

bool to_ids(PyObject* obj, IdArray* out) { return to_array<std::uint32_t, std::uint64_t, element_u64>(obj, out); }

bool to_weights(PyObject* obj, WeightArray* out) {
    return to_array<std::int32_t, std::int64_t, element_i64>(obj, out);
}

void set_not_instance(PyObject* obj, const char* expected) {
    if (obj == Py_None) {
        PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", expected);
        return;
    }
    PyObject* qualname = PyType_GetQualName(Py_TYPE(obj));
    if (qualname == nullptr) return;
    PyErr_Format(PyExc_TypeError, "'%U' object is not an instance of '%s'", qualname, expected);
    Py_DECREF(qualname);
}

void add_processing_note(const char* param) {
#if PY_VERSION_HEX >= 0x030C0000
    PyObject* exc = PyErr_GetRaisedException();
    if (exc == nullptr) return;
    PyObject* result = PyObject_CallMethod(exc, "add_note", "s", ("while processing '" + std::string(param) + "'").c_str());
    if (result == nullptr) PyErr_Clear();
    Py_XDECREF(result);
    PyErr_SetRaisedException(exc);
#else
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (type == nullptr) return;
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb != nullptr && value != nullptr) PyException_SetTraceback(value, tb);
    if (value != nullptr) {
        PyObject* result =
            PyObject_CallMethod(value, "add_note", "s", ("while processing '" + std::string(param) + "'").c_str());
        if (result == nullptr) PyErr_Clear();
        Py_XDECREF(result);
    }
    PyErr_Restore(type, value, tb);
#endif
}

PyObject* internal_error_type() {
    // Created once per process; several threads may race here, so the first
    // published object wins and the others are dropped. Never freed: the
    // class outlives every module object that refers to it.
    static std::atomic<PyObject*> cached{nullptr};
    PyObject* type = cached.load(std::memory_order_acquire);
    if (type != nullptr) return type;
    PyObject* made = PyErr_NewExceptionWithDoc(
        "dravik.InternalError",
        "Raised when the partitioning core meets an inconsistent graph or a weight sum outside the signed "
        "64-bit range.",
        PyExc_BaseException, nullptr);
    if (made == nullptr) return nullptr;
    // Pickle finds a class by module and qualified name; the class Graph
    // carries this one as its attribute InternalError (see pygraph.cpp), so
    // dravik.Graph.InternalError is where it is found, and the module gains
    // no attribute.
    PyObject* qualname = PyUnicode_FromString("Graph.InternalError");
    if (qualname == nullptr || PyObject_SetAttrString(made, "__qualname__", qualname) < 0) {
        Py_XDECREF(qualname);
        Py_DECREF(made);
        return nullptr;
    }
    Py_DECREF(qualname);
    PyObject* expected = nullptr;
    if (!cached.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return expected;
    }
    return made;
}

namespace {
bool signal_handler_raised(void*) { return PyErr_CheckSignals() < 0; }
}  // namespace

const Cancellation kStopOnSignal = {signal_handler_raised, nullptr};

void set_error_from_current_exception() {
    try {
        throw;
    } catch (const Cancelled&) {
        // Stopped by kStopOnSignal: the signal handler's exception is set.
    } catch (const InternalFailure& e) {
        PyObject* type = internal_error_type();
        if (type != nullptr) PyErr_SetString(type, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyObject* type = internal_error_type();
        if (type != nullptr) PyErr_SetString(type, e.what());
    }
}

}  // namespace dravik::py
