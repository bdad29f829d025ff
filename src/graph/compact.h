// Compact graphs for the stages after the input: the coarse levels are built
// with 32-bit ids and offsets whenever they fit (half the memory traffic of
// the input's 64-bit vectors) and with 32-bit weights whenever every weight
// sum of the call fits, and every stage reads graphs through one small view
// type so that the input and the coarse levels share the same code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "graph/graph.h"

namespace dravik {

using u32 = std::uint32_t;
using i32 = std::int32_t;

// A malloc'd array of plain values: no value-initialisation on resize (every
// user writes what it reads), and shrinking hands the tail back with realloc.
template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodArray() = default;
    explicit PodArray(std::size_t n) { resize(n); }
    PodArray(std::size_t n, T fill) {
        resize(n);
        for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    }
    PodArray(const PodArray& o) {
        resize(o.size_);
        if (o.size_ != 0) std::memcpy(data_, o.data_, o.size_ * sizeof(T));
    }
    PodArray(PodArray&& o) noexcept : data_(o.data_), size_(o.size_), cap_(o.cap_) {
        o.data_ = nullptr;
        o.size_ = o.cap_ = 0;
    }
    PodArray& operator=(PodArray o) noexcept {
        swap(o);
        return *this;
    }
    ~PodArray() { std::free(data_); }

    void swap(PodArray& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
    }

    // New elements are left unwritten. Growing an array that already has
    // storage adds half again, so that growing step by step stays linear.
    void resize(std::size_t n) {
        if (n > cap_) reallocate(cap_ == 0 ? n : std::max(n, cap_ + cap_ / 2));
        size_ = n;
    }
    void reserve(std::size_t n) {
        if (n > cap_) reallocate(n);
    }
    void assign(std::size_t n, T fill) {
        resize(n);
        for (std::size_t i = 0; i < n; ++i) data_[i] = fill;
    }
    // Keeps exactly size() elements of storage.
    void shrink_to_fit() {
        if (cap_ != size_) reallocate(size_);
    }
    void clear() noexcept { size_ = 0; }
    void release() noexcept {
        std::free(data_);
        data_ = nullptr;
        size_ = cap_ = 0;
    }
    void push_back(T v) {
        if (size_ == cap_) reallocate(cap_ < 16 ? 16 : cap_ + cap_ / 2);
        data_[size_++] = v;
    }

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return cap_; }
    bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& back() noexcept { return data_[size_ - 1]; }

private:
    void reallocate(std::size_t n) {
        if (n == 0) {
            std::free(data_);
            data_ = nullptr;
            cap_ = 0;
            return;
        }
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = std::realloc(data_, n * sizeof(T));
        if (p == nullptr) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        cap_ = n;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t cap_ = 0;
};

// Read-only view of a CSR graph with ids and offsets of type I and weights of
// type W. A null weight pointer means every weight is 1.
template <class I, class W>
struct View {
    using Id = I;
    using Weight = W;
    u64 n = 0;
    const I* xadj = nullptr;
    const I* adjncy = nullptr;
    const W* adjwgt = nullptr;
    const W* vwgt = nullptr;

    u64 begin(u64 v) const { return xadj[v]; }
    u64 end(u64 v) const { return xadj[v + 1]; }
    u64 degree(u64 v) const { return xadj[v + 1] - xadj[v]; }
    u64 entries() const { return n == 0 ? 0 : xadj[n] - xadj[0]; }
    W ew(u64 e) const { return adjwgt != nullptr ? adjwgt[e] : W(1); }
    W vw(u64 v) const { return vwgt != nullptr ? vwgt[v] : W(1); }
};

using InputView = View<u64, i64>;

// The input graph as a view (it passed validate_for_partitioning).
inline InputView view_of(const Graph& g) {
    InputView v;
    v.n = g.n;
    v.xadj = g.xadj.data();
    v.adjncy = g.adjncy.data();
    v.adjwgt = g.adjwgt.empty() ? nullptr : g.adjwgt.data();
    v.vwgt = g.vwgt.empty() ? nullptr : g.vwgt.data();
    return v;
}

// An owned coarse graph: xadj starts at 0, lists are strictly ascending, no
// self loops, both weight vectors filled.
template <class I, class W>
struct CompactGraph {
    u64 n = 0;
    PodArray<I> xadj;
    PodArray<I> adjncy;
    PodArray<W> adjwgt;
    PodArray<W> vwgt;

    View<I, W> view() const {
        View<I, W> v;
        v.n = n;
        v.xadj = xadj.data();
        v.adjncy = adjncy.data();
        v.adjwgt = adjwgt.data();
        v.vwgt = vwgt.data();
        return v;
    }
    std::size_t bytes() const {
        return xadj.capacity() * sizeof(I) + adjncy.capacity() * sizeof(I) + adjwgt.capacity() * sizeof(W) +
               vwgt.capacity() * sizeof(W);
    }
};

// The public 64-bit graph of a compact one (for the stage functions that
// return levels).
template <class I, class W>
Graph to_graph(const CompactGraph<I, W>& c) {
    Graph g;
    g.n = c.n;
    g.xadj.assign(c.xadj.begin(), c.xadj.end());
    g.adjncy.assign(c.adjncy.begin(), c.adjncy.end());
    g.adjwgt.assign(c.adjwgt.begin(), c.adjwgt.end());
    g.vwgt.assign(c.vwgt.begin(), c.vwgt.end());
    return g;
}

}  // namespace dravik
