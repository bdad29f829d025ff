// Stopping a call through its cancellation check.
#include <gtest/gtest.h>

#include "dravik.h"
#include "stop_after.h"

namespace {

using u64 = std::uint64_t;

// A square grid: at 300 x 300, enough work for the check to be asked many times.
dravik::Graph grid(u64 side) {
    std::vector<u64> xadj{0}, adjncy;
    for (u64 r = 0; r < side; ++r) {
        for (u64 c = 0; c < side; ++c) {
            if (r > 0) adjncy.push_back((r - 1) * side + c);
            if (c > 0) adjncy.push_back(r * side + c - 1);
            if (c + 1 < side) adjncy.push_back(r * side + c + 1);
            if (r + 1 < side) adjncy.push_back((r + 1) * side + c);
            xadj.push_back(adjncy.size());
        }
    }
    return dravik::new_graph(side * side, std::move(xadj), std::move(adjncy));
}

TEST(Cancel, ACheckThatAnswersTrueStopsTheCallAndOneThatNeverDoesChangesNothing) {
    const dravik::Graph g = grid(300);
    const auto plain = dravik::partition(g, 8);
    for (u64 stop_at : {1, 2, 5}) {
        dravik_test::StopAfter stop{stop_at};
        const dravik::Cancellation c = stop.check();
        EXPECT_THROW(dravik::partition(g, 8, c), dravik::Cancelled) << "stop at " << stop_at;
        EXPECT_EQ(stop.asked, stop_at);
    }
    u64 asked = 0;
    const dravik::Cancellation never{[](void* p) {
                                         ++*static_cast<u64*>(p);
                                         return false;
                                     },
                                     &asked};
    EXPECT_EQ(dravik::partition(g, 8, never), plain);
    EXPECT_GT(asked, 5u);
    // The check is gone once the call returns.
    EXPECT_EQ(dravik::partition(g, 8), plain);
}

}  // namespace
