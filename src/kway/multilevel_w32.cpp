// The multilevel scheme for inputs stored with 32-bit weights (multilevel.h).
#include "kway/multilevel.h"

namespace dravik {

DRAVIK_MULTILEVEL(u32, i32, u32, i32);
DRAVIK_MULTILEVEL(u32, i64, u32, i32);

}  // namespace dravik
