// What the module's calls read of the test hooks (test_hooks.cpp), which
// exist only in builds with DRAVIK_TEST_HOOKS.
#pragma once

#include "coarsen/tuning.h"

namespace dravik::py {

// The thresholds the hooks have set (the defaults until then).
CoarsenTuning hooked_tuning();

}  // namespace dravik::py
