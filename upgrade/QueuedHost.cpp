#include "upgrade/QueuedHost.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace abd {

namespace {
/// A drain that runs longer than this hands the rest of the queue to a later turn of the event loop, so that
/// a burst of lines never keeps the window from painting, moving or answering.
constexpr int kDrainBudgetMs = 20;
} // namespace

void QueuedHost::Post(std::function<void()> call) {
    bool queue = false;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        queue = !drainQueued_;
        drainQueued_ = true;
    }
    if (queue)
        QMetaObject::invokeMethod(
            context_, [this] { Drain(); }, Qt::QueuedConnection);
}

void QueuedHost::Drain() {
    {
        std::lock_guard lock(mutex_);
        drainQueued_ = false;
    }
    QElapsedTimer budget;
    budget.start();
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (calls_.empty())
                return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        // A call may open a modal box; a drain inside its event loop goes on with the queue, still in order.
        try {
            call();
        } catch (...) {
            // What the call raised goes to the event loop's error trap; the calls after it, the run's end
            // among them, are still carried out.
            QueueRest();
            throw;
        }
        if (budget.elapsed() >= kDrainBudgetMs) {
            QueueRest();
            return;
        }
    }
}

void QueuedHost::QueueRest() {
    std::lock_guard lock(mutex_);
    if (!calls_.empty() && !drainQueued_) {
        drainQueued_ = true;
        QMetaObject::invokeMethod(
            context_, [this] { Drain(); }, Qt::QueuedConnection);
    }
}

void QueuedHost::Show(const RunEvent& event) {
    Post([this, event] { target_.Show(event); });
}

} // namespace abd
