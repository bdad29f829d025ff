// MoveHeap: the vertices waiting to move, a binary max-heap keyed by gain,
// each vertex at most once and its key changeable in place (the position of
// every vertex is kept). Equal keys pop the lower vertex first, so the
// order is total and the engine's choices do not depend on the heap's
// layout. A container, so its state is private: the items and the
// positions must change together.
#pragma once

#include "balanced/work_graph.h"
#include "base/pod_array.h"
#include "base/types.h"

namespace dravik::balanced {

class MoveHeap {
public:
    // Vertices 0 .. n - 1, empty.
    void resize(u32 n) {
        pos_.assign(n, kNone);
        items_.clear();
    }
    bool empty() const { return items_.empty(); }
    u64 size() const { return items_.size(); }
    bool contains(u32 v) const { return pos_[v] != kNone; }
    u32 top() const { return items_[0].id; }
    i64 top_key() const { return items_[0].key; }
    i64 key(u32 v) const { return items_[pos_[v]].key; }

    void push_or_update(u32 v, i64 key) {
        u32 at = pos_[v];
        if (at == kNone) {
            at = static_cast<u32>(items_.size());
            items_.push_back(Item{key, v});
            pos_[v] = at;
            up(at);
            return;
        }
        const i64 old = items_[at].key;
        items_[at].key = key;
        if (key > old) {
            up(at);
        } else {
            down(at);
        }
    }
    void pop() { remove_at(0); }
    void remove(u32 v) {
        if (pos_[v] != kNone) remove_at(pos_[v]);
    }
    // Empties the heap in the time of its size.
    void clear() {
        for (const Item& it : items_) pos_[it.id] = kNone;
        items_.clear();
    }

private:
    struct Item {
        i64 key;
        u32 id;
    };
    static bool above(const Item& a, const Item& b) { return a.key > b.key || (a.key == b.key && a.id < b.id); }
    void place(u32 at, const Item& it) {
        items_[at] = it;
        pos_[it.id] = at;
    }
    void up(u32 at) {
        const Item it = items_[at];
        while (at > 0) {
            const u32 parent = (at - 1) / 2;
            if (!above(it, items_[parent])) break;
            place(at, items_[parent]);
            at = parent;
        }
        place(at, it);
    }
    void down(u32 at) {
        const Item it = items_[at];
        const u64 count = items_.size();
        for (;;) {
            u64 child = 2 * u64(at) + 1;
            if (child >= count) break;
            if (child + 1 < count && above(items_[child + 1], items_[child])) ++child;
            if (!above(items_[child], it)) break;
            place(at, items_[child]);
            at = static_cast<u32>(child);
        }
        place(at, it);
    }
    void remove_at(u32 at) {
        pos_[items_[at].id] = kNone;
        const Item last = items_.back();
        items_.resize(items_.size() - 1);
        if (at == items_.size()) return;
        const Item old = items_[at];
        place(at, last);
        if (above(last, old)) {
            up(at);
        } else {
            down(at);
        }
    }

    PodArray<Item> items_;
    PodArray<u32> pos_;
};

}  // namespace dravik::balanced
