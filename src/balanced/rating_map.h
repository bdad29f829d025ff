// RatingMap: weights added up by key (a cluster, a coarse vertex, a part)
// for one vertex at a time, then read and cleared by walking the keys it
// touched, so clearing costs what adding did.
//
// A slot holds its sum plus one, 0 meaning untouched: the sums are of
// non-negative weights, so a touched key never reads 0, even when every
// weight added to it was 0. The sum plus one fits: the weights of a
// vertex's entries are at most half the graph's entry total, which is at
// most 2^63 - 1. A container, so it keeps its slots private: a slot and the
// list of touched keys must change together.
#pragma once

#include "base/pod_array.h"
#include "base/types.h"

namespace dravik::balanced {

class RatingMap {
public:
    // Keys 0 .. count - 1, none touched. Keeps storage when shrinking.
    void resize(u64 count) {
        value_.assign(count, 0);
        touched_.clear();
    }
    void add(u32 key, i64 w) {
        i64& v = value_[key];
        if (v == 0) {
            touched_.push_back(key);
            v = 1;
        }
        v += w;
    }
    bool touched(u32 key) const { return value_[key] != 0; }
    // The sum of a touched key; 0 for one not touched.
    i64 get(u32 key) const { return value_[key] == 0 ? 0 : value_[key] - 1; }
    const PodArray<u32>& keys() const { return touched_; }
    void clear() {
        for (u32 k : touched_) value_[k] = 0;
        touched_.clear();
    }

private:
    PodArray<i64> value_;
    PodArray<u32> touched_;
};

}  // namespace dravik::balanced
