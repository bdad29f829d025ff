#include "base/cancel.h"

namespace dravik {

namespace {
// The check is asked once per this many units of work.
constexpr std::uint64_t kPollEvery = std::uint64_t(1) << 18;
// Initial-exec: the two words sit in the static TLS block that every thread
// gets with its stack, instead of a block allocated on a thread's first
// access, whose allocation failing under memory pressure would abort the
// process instead of raising.
[[gnu::tls_model("initial-exec")]] thread_local const Cancellation* current = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local std::uint64_t pending = 0;
}  // namespace

CancellationScope::CancellationScope(const Cancellation& c) : previous(current) { current = &c; }

CancellationScope::~CancellationScope() { current = previous; }

void account_work(std::uint64_t work) {
    pending += work;
    if (pending < kPollEvery) return;
    pending = 0;
    const Cancellation* c = current;
    if (c != nullptr && c->stop != nullptr && c->stop(c->context)) throw Cancelled();
}

// Work left over when a meter goes out of scope still counts towards the
// next check, but a destructor must not throw, so it never asks.
void account_work_quietly(std::uint64_t work) noexcept { pending += work; }

}  // namespace dravik
