// StampedAccumulator: weights added up by key (a vertex or a part id) in
// rounds, with no clearing between rounds. Each key carries the stamp of the
// round that last wrote it; a key whose stamp is older reads as untouched,
// so starting a round costs nothing, and the keys touched in the round are
// listed in the order they were first touched. The stamps are reset only
// when their counter wraps around.
//
// Used wherever entries are added up by neighbour or by part: gathering a
// group's entries (coarsen/grouped_pass.h), building and splitting
// connection tables (refine/tables.h, refine/split.h). A container, so it
// keeps a small member interface with private state: a slot's stamp, the
// round's stamp and the list of touched keys must change together.
#pragma once

#include <vector>

#include "base/pod_array.h"
#include "base/types.h"

namespace dravik {

template <class K, class W>
class StampedAccumulator {
public:
    // Keys 0 .. n-1, none touched.
    void resize(u64 n) {
        slots_.assign(n, Slot{0, 0});
        stamp_ = 0;
        touched_.clear();
    }
    u64 size() const { return slots_.size(); }

    // A new round: every key reads as untouched.
    void start() {
        touched_.clear();
        if (++stamp_ == 0) {
            for (Slot& s : slots_) s.stamp = 0;
            stamp_ = 1;
        }
    }
    // Adds w to key's sum (0 when first touched in this round).
    void add(u64 key, W w) {
        Slot& s = slots_[key];
        if (s.stamp != stamp_) {
            s.stamp = stamp_;
            s.w = 0;
            touched_.push_back(static_cast<K>(key));
        }
        s.w += w;
    }
    // Marks key as touched without adding to it; false if it already was.
    bool mark(u64 key) {
        if (slots_[key].stamp == stamp_) return false;
        add(key, 0);
        return true;
    }
    bool touched(u64 key) const { return slots_[key].stamp == stamp_; }
    // key's sum in this round (only for a touched key).
    W value(u64 key) const { return slots_[key].w; }
    // The keys touched in this round, in the order first touched.
    const std::vector<K>& keys() const { return touched_; }

private:
    struct Slot {
        u32 stamp;
        W w;
    };
    PodArray<Slot> slots_;
    u32 stamp_ = 0;
    std::vector<K> touched_;
};

}  // namespace dravik
