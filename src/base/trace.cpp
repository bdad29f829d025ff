/*
 * Counts the paths each thread takes in a thread-local array, one slot per Path, which taking
 * copies out and resets to zero.
 */
#include "base/trace.h"

namespace dravik {

namespace {
thread_local u64 counts[static_cast<unsigned>(Path::count)] = {};
}  // namespace

void add_path_count(Path path, u64 times) { counts[static_cast<unsigned>(path)] += times; }

void take_path_counts(u64* out) {
    for (unsigned i = 0; i < static_cast<unsigned>(Path::count); ++i) {
        out[i] = counts[i];
        // Zeroing here is what makes each take report only the counts added since the previous
        // take on this thread.
        counts[i] = 0;
    }
}

}  // namespace dravik
