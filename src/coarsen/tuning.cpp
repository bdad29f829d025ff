/*
 * One process-wide CoarsenTuning, default-built on first use, returned for changing in place.
 */
#include "coarsen/tuning.h"

namespace dravik {

CoarsenTuning& coarsen_tuning() {
    static CoarsenTuning tuning;
    return tuning;
}

}  // namespace dravik
