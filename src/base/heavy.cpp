/*
 * Throws a failed heavy check, naming its place, and thins out each thread's dear checks of each
 * kind.
 */
#include "base/heavy.h"

#include <bit>

#include "base/failure.h"

namespace dravik {

void heavy_failure(const char* file, int line, const std::string& what) {
    // From src/ on: the build's absolute path says nothing.
    std::string place = file;
    // A path without "/src/" is kept whole.
    if (const auto at = place.rfind("/src/"); at != std::string::npos) place = place.substr(at + 1);
    throw InternalFailure("heavy check failed at " + place + ":" + std::to_string(line) + ": " + what);
}

bool heavy_due(HeavyKind kind, u64 cost) {
    if (cost <= kHeavyCheap) return true;
    thread_local u64 dear[static_cast<unsigned>(HeavyKind::count)] = {};
    // True when the count reaches 1, 2, 4, 8 and so on, the powers of two.
    return std::has_single_bit(++dear[static_cast<unsigned>(kind)]);
}

}  // namespace dravik
