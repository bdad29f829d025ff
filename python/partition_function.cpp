#include "partition_function.h"

#include <vector>

#include "binder.h"
#include "convert.h"
#include "dravik.h"
#include "pygraph.h"
#ifdef DRAVIK_TEST_HOOKS
#include "test_hooks.h"
#endif

namespace dravik::py {

namespace {

constexpr const char* kParams[] = {"graph", "nparts"};
constexpr Signature kSignature = {"partition()", kParams, 2, 2};

// Part ids repeat: each one becomes a single int object that every slot
// holding it shares (ints are immutable), so the list costs a pointer per
// vertex and not an object per vertex. The cache holds one reference per id
// made, dropped when the list is done.
class IntCache {
public:
    explicit IntCache(u64 size) : items_(size, nullptr) {}
    ~IntCache() {
        for (PyObject* o : items_) Py_XDECREF(o);
    }
    IntCache(const IntCache&) = delete;
    IntCache& operator=(const IntCache&) = delete;
    // A new reference to the int `v`, or nullptr with an error set.
    PyObject* get(u64 v) {
        if (v >= items_.size()) return PyLong_FromUnsignedLongLong(v);
        if (items_[v] == nullptr) {
            items_[v] = PyLong_FromUnsignedLongLong(v);
            if (items_[v] == nullptr) return nullptr;
        }
        return Py_NewRef(items_[v]);
    }

private:
    std::vector<PyObject*> items_;
};

// Hands back the storage of part's values from `size` on.
void keep_first(IdArray& part, std::size_t size) {
    if (part.wide) {
        part.values.resize(size);
        part.values.shrink_to_fit();
    } else {
        part.narrow.resize(size);
        part.narrow.shrink_to_fit();
    }
}

// The list of the part ids, which consumes `part`: the list is filled from
// its end, and every kReleaseEvery items the ids already read are handed
// back, so that the ids and the list (a pointer per vertex, the larger of
// the two) are never both whole in memory.
PyObject* to_list(IdArray& part, u64 nparts) {
    constexpr std::size_t kReleaseEvery = std::size_t(1) << 20;
    const std::size_t n = part.size();
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    if (list == nullptr) return nullptr;
    // With nparts >= n every vertex has a part of its own: nothing to share.
    IntCache ints(nparts < n ? nparts : 0);
    for (std::size_t i = n; i-- > 0;) {
        PyObject* item = ints.get(part.get(i));
        // Items still unset when the list is released are NULL, which its
        // deallocation skips.
        if (item == nullptr || (i % kSignalCheckEvery == 0 && PyErr_CheckSignals() < 0)) {
            Py_XDECREF(item);
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
        if (i % kReleaseEvery == 0) keep_first(part, i);
    }
    return list;
}

PyObject* partition_impl(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* arg[2];
    if (!bind(kSignature, args, PyVectorcall_NARGS(nargs), kwnames, arg)) return nullptr;
    PyTypeObject* type = graph_type();
    if (type == nullptr) return nullptr;
    if (!PyObject_TypeCheck(arg[0], type)) {
        set_not_instance(arg[0], "Graph");
        add_processing_note("graph");
        return nullptr;
    }
    u64 nparts = 0;
    if (!to_u64(arg[1], &nparts)) return add_processing_note("nparts"), nullptr;
    try {
#ifdef DRAVIK_TEST_HOOKS
        const CoarsenTuning tuning = hooked_tuning();
#else
        const CoarsenTuning tuning{};
#endif
        auto [cut, part] = partition(reinterpret_cast<PyGraph*>(arg[0])->graph, nparts, kStopOnSignal, tuning);
        PyObject* list = to_list(part, nparts);
        if (list == nullptr) return nullptr;
        PyObject* py_cut = PyLong_FromLongLong(cut);
        if (py_cut == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyObject* result = PyTuple_New(2);
        if (result == nullptr) {
            Py_DECREF(py_cut);
            Py_DECREF(list);
            return nullptr;
        }
        PyTuple_SET_ITEM(result, 0, py_cut);
        PyTuple_SET_ITEM(result, 1, list);
        return result;
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

}  // namespace

PyMethodDef partition_def = {
    "partition", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(partition_impl)),
    METH_FASTCALL | METH_KEYWORDS,
    "partition(graph, nparts)\n--\n\npartition(graph, nparts) -> (edge_cut, part)\n\nPartitions `graph` into "
    "`nparts` parts. `part[u]` is the 0-based part\nID assigned to vertex `u`."};

}  // namespace dravik::py
