#include "pygraph.h"

#include <atomic>
#include <new>
#include <string>
#include <utility>

#include "binder.h"
#include "convert.h"

namespace dravik::py {

namespace {

constexpr const char* kNewParams[] = {"n", "xadj", "adjncy", "adjwgt", "vwgt"};
constexpr Signature kNewSignature = {"Graph.__new__()", kNewParams, 5, 3};
constexpr const char* kEdgeCutParams[] = {"part"};
constexpr Signature kEdgeCutSignature = {"Graph.edge_cut()", kEdgeCutParams, 1, 1};

// The three length rules, in order; false with the ValueError of the first
// one broken.
bool check_lengths(const StoredGraph& g) {
    std::string broken = xadj_length_violation(g.n, g.xadj.size());
    if (broken.empty() && g.has_adjwgt) broken = adjwgt_length_violation(g.adjncy.size(), g.adjwgt.size());
    if (broken.empty() && g.has_vwgt) broken = vwgt_length_violation(g.n, g.vwgt.size());
    if (broken.empty()) return true;
    PyErr_SetString(PyExc_ValueError, broken.c_str());
    return false;
}

// Every instance holds a constructed core graph from its allocation on,
// whoever allocates it: with Graph.__new__ replaced from Python (the type is
// not immutable), object.__new__ reaches this slot and never the constructor
// below, and the instance is then the empty graph Graph(0, [0], []).
PyObject* graph_alloc(PyTypeObject* type, Py_ssize_t nitems) {
    PyObject* self = PyType_GenericAlloc(type, nitems);
    if (self == nullptr) return nullptr;
    StoredGraph* g = new (&reinterpret_cast<PyGraph*>(self)->graph) StoredGraph();
    try {
        reserve(g->xadj, 1);  // exactly one offset, as the constructor keeps it
        append(g->xadj, u64(0));
    } catch (const std::bad_alloc&) {
        Py_DECREF(self);  // the graph is constructed, so dealloc is sound
        return PyErr_NoMemory();
    }
    return self;
}

PyObject* graph_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PyObject* arg[5];
    if (!bind(kNewSignature, args, kwargs, arg)) return nullptr;
    try {
        StoredGraph g;
        g.has_adjwgt = arg[3] != nullptr && arg[3] != Py_None;
        g.has_vwgt = arg[4] != nullptr && arg[4] != Py_None;
        if (!to_u64(arg[0], &g.n)) return add_processing_note("n"), nullptr;
        if (!to_ids(arg[1], &g.xadj)) return add_processing_note("xadj"), nullptr;
        if (!to_ids(arg[2], &g.adjncy)) return add_processing_note("adjncy"), nullptr;
        if (g.has_adjwgt && !to_weights(arg[3], &g.adjwgt)) return add_processing_note("adjwgt"), nullptr;
        if (g.has_vwgt && !to_weights(arg[4], &g.vwgt)) return add_processing_note("vwgt"), nullptr;
        if (!check_lengths(g)) return nullptr;
        settle_widths(g);
        PyObject* self = type->tp_alloc(type, 0);
        if (self == nullptr) return nullptr;
        reinterpret_cast<PyGraph*>(self)->graph = std::move(g);
        return self;
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

void graph_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<PyGraph*>(self)->graph.~StoredGraph();
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* graph_repr(PyObject* self) {
    const StoredGraph& g = reinterpret_cast<PyGraph*>(self)->graph;
    return PyUnicode_FromFormat("Graph(n=%llu, edges=%llu)", static_cast<unsigned long long>(g.n),
                                static_cast<unsigned long long>(g.adjncy.size()));
}

PyObject* graph_get_n(PyObject* self, void*) {
    return PyLong_FromUnsignedLongLong(reinterpret_cast<PyGraph*>(self)->graph.n);
}

PyObject* graph_edge_cut(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* arg[1];
    if (!bind(kEdgeCutSignature, args, PyVectorcall_NARGS(nargs), kwnames, arg)) return nullptr;
    try {
        IdArray part;
        if (!to_ids(arg[0], &part)) return add_processing_note("part"), nullptr;
        const CancellationScope scope(kStopOnSignal);
        const i64 cut = edge_cut(reinterpret_cast<PyGraph*>(self)->graph, part);
        return PyLong_FromLongLong(cut);
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

// The instance and the storage its arrays hold (their capacity, which the
// constructor keeps equal to their length, at the width they are stored
// in), so memory profilers see it.
PyObject* graph_sizeof(PyObject* self, PyObject*) {
    const StoredGraph& g = reinterpret_cast<PyGraph*>(self)->graph;
    const std::size_t bytes = static_cast<std::size_t>(Py_TYPE(self)->tp_basicsize) + stored_bytes(g);
    return PyLong_FromSize_t(bytes);
}

PyMethodDef graph_methods[] = {
    {"edge_cut", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(graph_edge_cut)),
     METH_FASTCALL | METH_KEYWORDS,
     "edge_cut($self, part)\n--\n\nTotal weight of edges crossing the given partition assignment."},
    // Overrides object.__sizeof__ with the same name, signature and text.
    {"__sizeof__", graph_sizeof, METH_NOARGS, "__sizeof__($self, /)\n--\n\nSize of object in memory, in bytes."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef graph_getset[] = {
    {"n", graph_get_n, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot graph_slots[] = {
    {Py_tp_alloc, reinterpret_cast<void*>(graph_alloc)},
    {Py_tp_new, reinterpret_cast<void*>(graph_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(graph_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(graph_repr)},
    {Py_tp_doc, const_cast<char*>("Graph(n, xadj, adjncy, adjwgt=None, vwgt=None)\n--\n\n"
                                  "A graph in Compressed Sparse Row (CSR) format, ready for partitioning.")},
    {Py_tp_methods, graph_methods},
    {Py_tp_getset, graph_getset},
    {0, nullptr},
};

// No Py_TPFLAGS_BASETYPE: the class cannot be subclassed. Instances hold no
// Python references, so they are not tracked by the cyclic collector.
PyType_Spec graph_spec = {"dravik.Graph", sizeof(PyGraph), 0, Py_TPFLAGS_DEFAULT, graph_slots};

}  // namespace

PyTypeObject* graph_type() {
    // One class per process, published by compare-and-swap so that threads
    // importing at once agree on a single object without blocking each
    // other; a losing thread drops the class it made (no instance exists).
    static std::atomic<PyObject*> cached{nullptr};
    PyObject* type = cached.load(std::memory_order_acquire);
    if (type != nullptr) return reinterpret_cast<PyTypeObject*>(type);
    PyObject* made = PyType_FromSpec(&graph_spec);
    if (made == nullptr) return nullptr;
    // The internal-failure class, nested here so that pickle can find it
    // (its qualified name is Graph.InternalError).
    PyObject* error = internal_error_type();
    if (error == nullptr || PyObject_SetAttrString(made, "InternalError", error) < 0) {
        Py_DECREF(made);
        return nullptr;
    }
    PyObject* expected = nullptr;
    if (!cached.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return reinterpret_cast<PyTypeObject*>(expected);
    }
    return reinterpret_cast<PyTypeObject*>(made);
}

}  // namespace dravik::py
