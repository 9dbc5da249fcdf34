#include "console/ConsoleHost.h"

#include "upgrade/RunLog.h"

#include "console/Terminal.h"
#include "upgrade/RunProgress.h"

#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace abd {

/// What the main thread and the writer share; the writer keeps it alive when it is left to itself.
struct ConsoleHost::Writer {
    std::FILE* out = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> lines;
    bool writing = false; // a line is being written
    bool closing = false;
    bool gone = false;
};

ConsoleHost::ConsoleHost(std::FILE* out) : writer_(std::make_shared<Writer>()) {
    writer_->out = out;
    // What the stream already holds goes first.
    std::fflush(out);
    thread_ = std::thread([w = writer_, this, context = &context_] {
        std::unique_lock lock(w->mutex);
        for (;;) {
            w->changed.wait(lock, [&] { return !w->lines.empty() || w->closing; });
            if (w->lines.empty())
                return;
            const QByteArray line = std::move(w->lines.front());
            w->lines.pop_front();
            w->writing = true;
            lock.unlock();
            const bool written = os::WriteAll(w->out, line);
            lock.lock();
            w->writing = false;
            if (!written && !w->gone) {
                w->gone = true;
                w->lines.clear();
                if (!w->closing)
                    QMetaObject::invokeMethod(
                        context,
                        [this] {
                            if (OnOutputGone)
                                OnOutputGone();
                        },
                        Qt::QueuedConnection);
            }
            w->changed.notify_all();
        }
    });
}

ConsoleHost::~ConsoleHost() {
    {
        std::lock_guard lock(writer_->mutex);
        writer_->closing = true;
        writer_->lines.clear();
    }
    writer_->changed.notify_all();
    std::unique_lock lock(writer_->mutex);
    if (writer_->writing) {
        // Still in a write that a reader holds: it ends with the process.
        lock.unlock();
        thread_.detach();
        return;
    }
    lock.unlock();
    thread_.join();
}

bool ConsoleHost::OutputGone() const {
    std::lock_guard lock(writer_->mutex);
    return writer_->gone;
}

bool ConsoleHost::FinishOutput(std::chrono::milliseconds bound) {
    std::unique_lock lock(writer_->mutex);
    return writer_->changed.wait_for(lock, bound,
                                     [&] { return writer_->lines.empty() && !writer_->writing; });
}

void ConsoleHost::Print(const QString& tag, const QString& text) {
    QByteArray bytes;
    for (const QString& line : TaggedLines(tag, text))
        bytes += line.toUtf8() + '\n';
    {
        std::lock_guard lock(writer_->mutex);
        if (writer_->gone || writer_->closing)
            return;
        writer_->lines.push_back(std::move(bytes));
    }
    writer_->changed.notify_all();
}

void ConsoleHost::ShowProgress(const RunEvent& event) {
    static const bool terminal = os::ErrorIsTerminal();
    if (!terminal)
        return;
    const QString line = QStringLiteral("[%1%] %2")
                             .arg(event.Permille / 10, 3)
                             .arg(ProgressText(event.Text, event.RemainingMs));
    std::fprintf(stderr, "\r\x1b[K%s", os::TerminalText(line).constData());
    std::fflush(stderr);
    progressShown_ = true;
}

void ConsoleHost::Show(const RunEvent& event) {
    if (event.What == RunEvent::Kind::RecordProblem) {
        std::fprintf(stderr, "%s\n", os::TerminalText(event.Text).constData());
        std::fflush(stderr);
        return;
    }
    if (event.What == RunEvent::Kind::Progress) {
        ShowProgress(event);
        return;
    }
    if (event.What == RunEvent::Kind::Ended) {
        // The progress line stays as it last read, and what follows starts on a line of its own.
        if (progressShown_) {
            std::fputs("\n", stderr);
            std::fflush(stderr);
            progressShown_ = false;
        }
        if (OnEnded)
            OnEnded(event.Error);
        return;
    }
    if (event.What == RunEvent::Kind::Information)
        refused_ = true;
    QString tag, text;
    if (RecordedAs(event, tag, text))
        Print(tag, text);
}

} // namespace abd
