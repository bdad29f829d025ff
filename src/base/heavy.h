// Heavy checks: under the build option DRAVIK_HEAVY_CHECKS the core
// recomputes from scratch, after the steps that change them, what its fast
// structures claim (a connection table, the part weights, the queue of
// candidate moves, a hub's entries, a pass's pairs, a subtree sum, a
// contracted list) and compares. A mismatch throws an internal failure
// whose text starts with "heavy check failed at FILE:LINE" and gives the
// values, so a broken fast path fails at the step that broke it rather than
// as a different result far away. Without the option every check compiles
// away (`if constexpr (kHeavyChecks)` around each call).
//
// The checks live beside what they check: coarsen/checks.h, refine/checks.h.
#pragma once

#include <string>

#include "base/types.h"

namespace dravik {

#ifdef DRAVIK_HEAVY_CHECKS
inline constexpr bool kHeavyChecks = true;
#else
inline constexpr bool kHeavyChecks = false;
#endif

[[noreturn]] void heavy_failure(const char* file, int line, const std::string& what);

// Values in a check's message.
inline std::string show(u64 v) { return std::to_string(v); }
inline std::string show(i64 v) { return std::to_string(v); }

// A mismatch found in what `step` made at level `level` of the hierarchy
// (the first level, made from the input, is 1), or nothing.
inline std::string after_level(const char* step, u64 level, std::string mismatch) {
    return mismatch.empty() ? mismatch : "after " + std::string(step) + " (level " + show(level) + "): " + mismatch;
}

// Runs a check of `kind` costing `cost` when it is due; the check is an
// expression giving the text of a mismatch, empty when there is none. The
// failure names the line of this macro: put it right after the step the
// check is about.
#define DRAVIK_HEAVY_CHECK(kind, cost, check)                                    \
    do {                                                                          \
        if constexpr (::dravik::kHeavyChecks) {                                   \
            if (::dravik::heavy_due((kind), (cost))) {                            \
                const std::string heavy_mismatch_ = (check);                      \
                if (!heavy_mismatch_.empty()) {                                   \
                    ::dravik::heavy_failure(__FILE__, __LINE__, heavy_mismatch_); \
                }                                                                 \
            }                                                                     \
        }                                                                         \
    } while (false)

#define DRAVIK_HEAVY_FAIL(what) ::dravik::heavy_failure(__FILE__, __LINE__, (what))

// Kinds of check, each with a schedule of its own.
enum class HeavyKind : unsigned {
    table,         // one vertex's connection table
    all_tables,    // every table of a level
    part_weights,  // the part weights and the limit
    queue,         // every candidate move in the heap or waiting
    moved,         // the moved flags against the list of moved vertices
    sums,          // a subtree's sums
    groups,        // the groups of the grouped levels
    pass,          // a grouped pass against the plain matching sweep
    candidates,    // the candidates left after a grouped pass
    hubs,          // every hub's entries
    contraction,   // a contracted graph against its plain construction
    current,       // the current graph of the grouped levels against the merges so far
    count
};

// Whether a check of this kind costing `cost` (roughly: entries it walks)
// runs now. A check up to kHeavyCheap always runs; a dearer one runs on a
// thinning schedule (the 1st, 2nd, 4th, 8th ... dear check of its kind in
// the thread), so that checking a huge graph costs a few times the call and
// not the square of it. 2^12 covers the differential tests' graphs (up to a
// few thousand entries), which are so checked at every step, and keeps the
// suite under the sanitizers within minutes.
inline constexpr u64 kHeavyCheap = u64(1) << 12;
bool heavy_due(HeavyKind kind, u64 cost);

}  // namespace dravik
