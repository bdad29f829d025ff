// Insertion sort with a budget: the sort of choice for the short and nearly
// sorted lists the core sorts (a vertex's neighbours, relabelled), where it
// beats std::sort's set-up; it gives up for std::sort once it has moved
// entries more than `budget` places in all, since the list is then far from
// sorted.
#pragma once

#include <algorithm>
#include <cstddef>

namespace dravik {

template <class T, class Less>
void insertion_sort(T* a, std::size_t count, Less less, std::size_t budget) {
    for (std::size_t i = 1; i < count; ++i) {
        const T x = a[i];
        std::size_t j = i;
        while (j > 0 && less(x, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = x;
        const std::size_t moved = i - j;
        if (moved > budget) {
            std::sort(a, a + count, less);
            return;
        }
        budget -= moved;
    }
}

}  // namespace dravik
