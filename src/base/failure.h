// Internal failures: the one way a core function reports an error. Every
// failed bounds test, failed length requirement and weight sum that leaves
// the signed 64-bit range throws InternalFailure, which unwinds the whole
// call (every structure it owns releases itself on the way) and which the
// extension module turns into its internal-failure exception.
//
// InternalFailure derives from std::runtime_error, the core's only
// inheritance: a caller that catches std::exception must see its text.
#pragma once

#include <span>
#include <stdexcept>
#include <vector>

#include "base/types.h"

namespace dravik {

class InternalFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "index I out of range for WHAT of length L".
[[noreturn]] void fail_index(const char* what, u64 index, u64 length);
// "WHAT overflows the signed 64-bit range".
[[noreturn]] void fail_overflow(const char* what);

// Bounds-tested element read: the failure text names the array, the index and
// the length.
template <class T>
inline const T& at(const std::vector<T>& v, u64 i, const char* what) {
    if (i >= v.size()) fail_index(what, i, v.size());
    return v[i];
}
template <class T>
inline T& at(std::vector<T>& v, u64 i, const char* what) {
    if (i >= v.size()) fail_index(what, i, v.size());
    return v[i];
}
template <class T>
inline const T& at(std::span<const T> v, u64 i, const char* what) {
    if (i >= v.size()) fail_index(what, i, v.size());
    return v[i];
}

inline i64 add_checked(i64 a, i64 b, const char* what) {
    i64 r;
    if (__builtin_add_overflow(a, b, &r)) fail_overflow(what);
    return r;
}

}  // namespace dravik
