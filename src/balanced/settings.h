// The engine's tunable constants in one place, each with the reason for its
// value. They are fixed: a call has no options besides the part count and
// the limit, so that its result is a function of the input alone.
#pragma once

#include "balanced/bisection.h"
#include "balanced/fm.h"
#include "balanced/two_way_fm.h"
#include "base/types.h"

namespace dravik::balanced {

struct Settings {
    // Coarsening stops once the graph has at most this many vertices per
    // part: enough for the initial partition to choose among, few enough
    // for its tries to be cheap.
    u64 coarsest_per_part = 1000;
    // ... but no more than this many times n, divided by the number of
    // multilevel bisections recursive bisection makes of each vertex
    // (ceil(log2 k) splits, bisection_tries each): with many parts the
    // splits of a big coarsest graph would cost more than the rest of the
    // call. At least min_coarsest_per_part per part even so.
    u64 coarsest_budget = 2;
    u64 min_coarsest_per_part = 20;
    // A multilevel bisection inside recursive bisection coarsens down to
    // this many vertices.
    u64 bisection_coarsest = 160;
    // Either stops early once a level shrinks by less than this share
    // (1 / min_shrink): label propagation has run out of the merges the cap
    // allows.
    u64 min_shrink = 20;
    // The cluster cap is the slack of the tightest part (its limit less its
    // share of the weight), but at least the weight of a part divided by
    // this, so that a limit without slack still lets the graph shrink.
    i64 min_clusters_per_part = 64;
    // Rounds of label propagation: for clusters (more rounds measured no
    // better), and per level on the way back.
    int clustering_rounds = 3;
    int label_rounds = 3;
    FmSettings fm;
    TwoWaySettings two_way;
    BisectionSettings bisection;
    // A block of recursive bisection with more vertices than this is split
    // by a multilevel bisection of its own, a smaller one by the flat
    // portfolio directly.
    u64 flat_limit = 400;
    // Multilevel bisections made per split, the best kept.
    u32 bisection_tries = 2;
};

inline Settings default_settings() { return Settings(); }

}  // namespace dravik::balanced
