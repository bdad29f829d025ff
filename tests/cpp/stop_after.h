// A cancellation check that counts how often it is asked and answers true
// from its `stop_at`-th question on: a call must stop at exactly that
// question, wherever it stands.
#pragma once

#include <cstdint>

#include "base/cancel.h"

namespace dravik_test {

struct StopAfter {
    std::uint64_t stop_at;
    std::uint64_t asked = 0;

    dravik::Cancellation check() {
        return {[](void* p) {
                    auto* s = static_cast<StopAfter*>(p);
                    return ++s->asked >= s->stop_at;
                },
                this};
    }
};

}  // namespace dravik_test
