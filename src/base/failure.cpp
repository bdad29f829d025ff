/*
 * Builds the text of an index or overflow failure and throws it as an InternalFailure, so neither
 * function returns to its caller.
 */
#include "base/failure.h"

#include <string>

namespace dravik {

void fail_index(const char* what, u64 index, u64 length) {
    throw InternalFailure("index " + std::to_string(index) + " out of range for " + what + " of length " +
                          std::to_string(length));
}

void fail_overflow(const char* what) {
    throw InternalFailure(std::string(what) + " overflows the signed 64-bit range");
}

}  // namespace dravik
