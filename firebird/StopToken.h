#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace abd {

/// The one request to stop a run, shared with what the run passes it to (the script runner of each step, the
/// connection's reconnection pauses): asked from any thread without waiting on the server, looked at where
/// each piece of work starts, and it wakes a pause that waits on it. It is never taken back: a stopped run
/// stays stopped. What is already waiting at the server is cancelled by whoever asks, not through the token.
class StopToken {
public:
    /// Asks for the stop; false when it had been asked already.
    bool Request() {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = !requested_.exchange(true);
        }
        wake_.notify_all();
        return first;
    }
    bool Requested() const noexcept { return requested_.load(); }

    /// Waits for `duration`, or less when the stop is asked for meanwhile; true when it was asked for.
    bool WaitFor(std::chrono::milliseconds duration) const {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, duration, [this] { return requested_.load(); });
    }

private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
};

} // namespace abd
