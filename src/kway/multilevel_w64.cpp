// The multilevel scheme for inputs stored with 64-bit weights (multilevel.h).
#include "kway/multilevel.h"

namespace dravik {

DRAVIK_MULTILEVEL(u32, i64, u32, i64);
DRAVIK_MULTILEVEL(u64, i64, u64, i64);

}  // namespace dravik
