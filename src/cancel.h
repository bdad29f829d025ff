// Stopping a long call from outside: the caller hands the core a check that
// it asks every few milliseconds of work; when the check answers true the
// call throws Cancelled, which unwinds it and releases everything it owns.
#pragma once

#include <cstdint>
#include <exception>

namespace dravik {

struct Cancellation {
    // Asked on the calling thread; nullptr: never stop.
    bool (*stop)(void* context) = nullptr;
    void* context = nullptr;
};

class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// Installs a cancellation check for the calling thread while it lives (the
// previous one is restored afterwards).
class CancellationScope {
public:
    explicit CancellationScope(const Cancellation& c);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

private:
    const Cancellation* previous_;
};

namespace detail {
// Adds `work` to the thread's count and asks the check once enough work has
// been done since the last time; throws Cancelled when it answers true.
void account(std::uint64_t work);
}  // namespace detail

// Work meter for hot loops: counts in a local variable and reports to the
// thread's count in batches, so a tick costs an add and a compare. Units are
// roughly "one adjacency entry visited"; the check is asked about every
// 2^18 units, a fraction of a millisecond to a few milliseconds.
class Ticker {
public:
    Ticker() = default;
    Ticker(const Ticker&) = delete;
    Ticker& operator=(const Ticker&) = delete;
    ~Ticker() {
        if (done_ != 0) flush_quietly();
    }
    void operator()(std::uint64_t work) {
        done_ += work;
        if (done_ >= kBatch) {
            const std::uint64_t w = done_;
            done_ = 0;
            detail::account(w);
        }
    }

private:
    static constexpr std::uint64_t kBatch = 4096;
    std::uint64_t done_ = 0;
    void flush_quietly() noexcept;
};

}  // namespace dravik
