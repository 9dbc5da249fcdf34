#pragma once

#include "upgrade/UpgradeHost.h"

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace abd {

/// A host on another thread: every event of the run reaches `target` on the thread of `context`, through one
/// queue, in the order the run made them, and the run never waits for one.
class QueuedHost : public UpgradeHost {
public:
    QueuedHost(UpgradeHost& target, QObject* context) : target_(target), context_(context) {}

    /// Queues any call for the context's thread, after those queued before it.
    void Post(std::function<void()> call);

    void Show(const RunEvent& event) override;

private:
    void Drain();
    /// Hands what is still queued to a later turn of the event loop.
    void QueueRest();

    UpgradeHost& target_;
    QObject* context_;
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
    bool drainQueued_ = false;
};

} // namespace abd
