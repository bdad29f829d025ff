// Stopping a long call from outside. The caller hands the core a check that
// the core asks every few milliseconds of work; when the check answers true
// the call throws Cancelled, which unwinds it and releases everything it
// owns. Work is counted by Ticker meters in the hot loops.
//
// CancellationScope and Ticker keep their state in public fields; their
// constructors and destructors are what make them useful (the scope puts
// the previous check back, the meter hands its last count on), so they are
// the only members.
#pragma once

#include <cstdint>

namespace dravik {

struct Cancellation {
    // Asked on the calling thread; nullptr: never stop.
    bool (*stop)(void* context) = nullptr;
    void* context = nullptr;
};

// Thrown when the check answers true. Not an InternalFailure and not a
// std::exception: nothing that handles those may swallow a cancellation.
struct Cancelled {};

// Installs a cancellation check for the calling thread while it lives (the
// previous one is restored afterwards).
struct CancellationScope {
    const Cancellation* previous;
    explicit CancellationScope(const Cancellation& c);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;
};

// Adds `work` to the thread's count and asks the check once enough work has
// been done since the last time; throws Cancelled when it answers true.
void account_work(std::uint64_t work);
// The same without asking (for destructors, which must not throw).
void account_work_quietly(std::uint64_t work) noexcept;

// Work meter for hot loops: counts in a local variable and reports to the
// thread's count in batches, so a tick costs an add and a compare. Units are
// roughly "one adjacency entry visited": call sites add 1 for each vertex
// they visit besides its entries, and 16 for a step whose fixed work (heap
// operations, table upkeep) is worth about that many entries.
struct Ticker {
    // Reporting every 4096 units keeps the thread-local traffic out of the
    // hot loops; the check itself is asked about every 2^18 units (a
    // fraction of a millisecond to a few milliseconds), see cancel.cpp.
    static constexpr std::uint64_t kBatch = 4096;
    std::uint64_t done = 0;

    Ticker() = default;
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;
    ~Ticker() {
        if (done != 0) account_work_quietly(done);
    }
    void operator()(std::uint64_t work) {
        done += work;
        if (done >= kBatch) {
            const std::uint64_t w = done;
            done = 0;
            account_work(w);
        }
    }
};

}  // namespace dravik
