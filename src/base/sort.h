// Insertion sort: the sort of choice for the short lists the core sorts (a
// vertex's neighbours, relabelled), where it beats std::sort's set-up and is
// linear on a list that is nearly sorted already. Callers send it only lists
// that are short (or known to be nearly sorted): on a shuffled list it costs
// the square of the length.
#pragma once

#include <cstddef>

namespace dravik {

template <class T, class Less>
void insertion_sort(T* a, std::size_t count, Less less) {
    for (std::size_t i = 1; i < count; ++i) {
        const T x = a[i];
        std::size_t j = i;
        while (j > 0 && less(x, a[j - 1])) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = x;
    }
}

}  // namespace dravik
