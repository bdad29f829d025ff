/*
 * Splits a block into parts first .. first + k - 1 by recursive bisection. split_limits sets each
 * side's weight limit, and one bisection labels every vertex 0 or 1: the best of several
 * multilevel tries for big blocks, otherwise one flat bisection. Each side with more than one part
 * to make is cut out with induced_subgraph and split the same way, and its labels are copied back
 * through the vertex map.
 */
#include "balanced/initial.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "balanced/bisection.h"
#include "balanced/multilevel.h"
#include "balanced/random.h"
#include "balanced/parts.h"
#include "balanced/subgraph.h"
#include "balanced/parts.h"

namespace dravik::balanced {

namespace {

// Saturates into 0 .. i64 max, so limits worked out in 128 bits never wrap.
i64 clamp_to_i64(__int128 v) {
    if (v > std::numeric_limits<i64>::max()) return std::numeric_limits<i64>::max();
    if (v < 0) return 0;
    return static_cast<i64>(v);
}

i64 scaled(double factor, i64 weight, u32 parts, u32 k) {
    const double v = std::floor(factor * static_cast<double>(weight) * parts / k);
    // Written as a negated test so that NaN, like any value past i64's range, becomes the largest
    // limit.
    if (!(v < 9.2e18)) return std::numeric_limits<i64>::max();
    return v < 0 ? 0 : static_cast<i64>(v);
}

}  // namespace

void split_limits(i64 weight, u32 k0, u32 k1, i64 final_limit, i64& limit0, i64& limit1) {
    const u32 k = k0 + k1;
    // A side can never be given more than the final limits of its parts added together.
    const i64 most0 = clamp_to_i64(static_cast<__int128>(final_limit) * k0);
    const i64 most1 = clamp_to_i64(static_cast<__int128>(final_limit) * k1);
    if (weight <= 0) {
        limit0 = most0;
        limit1 = most1;
        return;
    }
    const double room = static_cast<double>(final_limit) * k / static_cast<double>(weight);
    const int splits = std::bit_width(k - 1);  // ceil(log2 k)
    // Example: k = 4, final_limit 30 and weight 100 give room 1.2, 2 splits and a factor of about
    // 1.095, so each two-part side gets floor(1.095 * 100 * 2 / 4) = 54, below its cap of 60.
    const double factor = room <= 1.0 ? 1.0 : std::pow(room, 1.0 / splits);
    limit0 = std::min(scaled(factor, weight, k0, k), most0);
    limit1 = std::min(scaled(factor, weight, k1, k), most1);
    // Rounding must not leave the two sides too small for the block.
    const __int128 missing = static_cast<__int128>(weight) - limit0 - limit1;
    // Example: weight 101 split into two single parts with final_limit 40 gives limits 40 and 40;
    // the missing 21 is shared as 11 and 10, giving 51 and 50.
    if (missing > 0) {
        const i64 half = clamp_to_i64(missing / 2);
        limit0 = clamp_to_i64(static_cast<__int128>(limit0) + (missing - half));
        limit1 = clamp_to_i64(static_cast<__int128>(limit1) + half);
    }
}

void recursive_bisection(const WorkGraph& g, u32 k, u32 first, i64 final_limit, bool multilevel,
                         const Settings& s, u64 seed, PodArray<u32>& out) {
    out.resize(g.n);
    if (k <= 1 || g.n == 0) {
        for (u32 u = 0; u < g.n; ++u) out[u] = first;
        return;
    }
    const u32 k0 = (k + 1) / 2, k1 = k / 2;
    i64 limit0 = 0, limit1 = 0;
    split_limits(g.total_weight, k0, k1, final_limit, limit0, limit1);
    PodArray<u32> side;
    if (multilevel && g.n > s.flat_limit) {
        PodArray<i64> limits(2);
        limits[0] = limit0;
        limits[1] = limit1;
        i64 best_over = 0, best_cut = 0;
        for (u32 t = 0; t < s.bisection_tries; ++t) {
            PodArray<u32> trial;
            multilevel_partition(g, 2, limits, 0, true, s, mix64(seed ^ (0xb1 + t)), trial);
            i64 w0 = 0;
            for (u32 u = 0; u < g.n; ++u) w0 += trial[u] == 0 ? g.vwgt[u] : 0;
            const i64 over = std::max<i64>(w0 - limit0, 0) + std::max<i64>(g.total_weight - w0 - limit1, 0);
            const i64 cut = cut_of(g, trial);
            // The first try is always kept; a later one replaces it only with less overweight, or
            // the same overweight and a smaller cut.
            if (t == 0 || over < best_over || (over == best_over && cut < best_cut)) {
                best_over = over;
                best_cut = cut;
                side = std::move(trial);
            }
        }
    } else {
        BisectionSettings b = s.bisection;
        b.seed = mix64(seed ^ 0xf1a7);
        flat_bisection(g, limit0, limit1, b, side);
    }
    for (u32 which = 0; which < 2; ++which) {
        const u32 parts = which == 0 ? k0 : k1;
        const u32 base = which == 0 ? first : first + k0;
        // A side of one part needs no further split, so its vertices take base directly.
        if (parts == 1) {
            for (u32 u = 0; u < g.n; ++u) {
                if (side[u] == which) out[u] = base;
            }
            continue;
        }
        WorkGraph sub;
        PodArray<u32> original, sub_out;
        induced_subgraph(g, side, which, sub, original);
        // Each side gets its own seed, so the two subtrees do not repeat the same random choices.
        recursive_bisection(sub, parts, base, final_limit, multilevel, s, mix64(seed + 1 + which), sub_out);
        for (u32 i = 0; i < sub.n; ++i) out[original[i]] = sub_out[i];
    }
}

}  // namespace dravik::balanced
