// The integer widths of the core. Vertex ids, counts, offsets and part ids
// are unsigned 64-bit at the core's surface; weights and every sum of them
// signed 64-bit. The 32-bit forms are what compact graphs store when every
// value fits.
#pragma once

#include <cstdint>

namespace dravik {

using u64 = std::uint64_t;
using i64 = std::int64_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

}  // namespace dravik
