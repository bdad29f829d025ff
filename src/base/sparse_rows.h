// SparseRows: a short list of slots for some of the ids 0 .. n-1, most ids
// having none. Each id costs one 32-bit index; the ids that have a row get a
// directory entry (where the row's slots start in one shared pool, how many
// are in use, how many fit, and a header of the caller's choosing). A row
// that fills up moves to the end of the pool with twice the room; the
// storage it leaves behind is not reused until the next reset (rows grow
// rarely and the pool is per call).
//
// Connection tables (refine/tables.h) and the subtree sums of the merge
// forest (refine/subtree_sums.h) are both sparse rows per vertex. A
// container, so it keeps a small member interface with private state: the
// index, the directory and the pool must change together.
#pragma once

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "base/pod_array.h"
#include "base/types.h"

namespace dravik {

struct NoHead {};

template <class Slot, class Head = NoHead>
class SparseRows {
public:
    static constexpr u32 kNone = std::numeric_limits<u32>::max();
    struct Row {
        u64 start;
        u32 count;
        u32 cap;
        [[no_unique_address]] Head head;
    };

    // n ids, none with a row.
    void reset(u64 n) {
        index_.assign(n, kNone);
        dir_.clear();
        pool_.clear();
    }

    bool has(u64 v) const { return index_[v] != kNone; }
    Row& row(u64 v) { return dir_[index_[v]]; }
    const Row& row(u64 v) const { return dir_[index_[v]]; }
    Slot* slots(u64 v) { return pool_.data() + row(v).start; }
    const Slot* slots(u64 v) const { return pool_.data() + row(v).start; }
    u64 count(u64 v) const { return has(v) ? row(v).count : 0; }

    // Gives v an empty row with room for `cap` slots (and a fresh header);
    // a row v already had is dropped.
    void open(u64 v, u64 cap) {
        if (cap == 0 || cap > std::numeric_limits<u32>::max()) throw std::bad_alloc();
        if (index_[v] == kNone) {
            if (dir_.size() >= kNone) throw std::bad_alloc();
            index_[v] = static_cast<u32>(dir_.size());
            dir_.push_back({});
        }
        const u64 start = pool_.size();
        pool_.resize(start + cap);
        row(v) = {start, 0, static_cast<u32>(cap), Head{}};
    }

    // Appends a slot to v's row, which must exist. A full row moves to room
    // for twice as many slots, but never more than `most` (which must leave
    // room for this one).
    Slot& append(u64 v, const Slot& s, u64 most = std::numeric_limits<u32>::max()) {
        Row* r = &row(v);
        if (r->count == r->cap) {
            const u64 cap = std::min<u64>(2 * u64(r->cap), most);
            if (cap <= r->count) throw std::bad_alloc();
            const u64 at = pool_.size();
            pool_.resize(at + cap);
            r = &row(v);
            std::copy(pool_.data() + r->start, pool_.data() + r->start + r->count, pool_.data() + at);
            r->start = at;
            r->cap = static_cast<u32>(cap);
        }
        Slot* slot = pool_.data() + r->start + r->count++;
        *slot = s;
        return *slot;
    }

    // Removes slot i of v's row; the last slot takes its place.
    void remove(u64 v, u32 i) {
        Row& r = row(v);
        Slot* s = pool_.data() + r.start;
        s[i] = s[--r.count];
    }

    // Hands v's row to w (which has none) and leaves v without one.
    void move(u64 v, u64 w) {
        index_[w] = index_[v];
        index_[v] = kNone;
    }
    // Leaves v without a row.
    void drop(u64 v) { index_[v] = kNone; }

private:
    PodArray<u32> index_;
    std::vector<Row> dir_;
    PodArray<Slot> pool_;
};

}  // namespace dravik
