#pragma once

#include <atomic>

namespace abd {

/// The one request to stop a run, shared with what the run passes it to (the script runner of each step): asked
/// from any thread without waiting, looked at where each piece of work starts. It is never taken back: a stopped
/// run stays stopped. What is already waiting at the server is cancelled by whoever asks, not through the token.
class StopToken {
public:
    /// Asks for the stop; false when it had been asked already.
    bool Request() noexcept { return !requested_.exchange(true); }
    bool Requested() const noexcept { return requested_.load(); }

private:
    std::atomic<bool> requested_{false};
};

} // namespace abd
