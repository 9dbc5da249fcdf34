#include "console/ConsoleHost.h"

#include "upgrade/RunLog.h"

#include "console/Terminal.h"
#include "startup/Process.h"
#include "upgrade/RunProgress.h"

#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace abd {

namespace {
const QByteArray kClearLine = "\r\x1b[K";
}

/// What the main thread and the writer share; the writer keeps it alive when it is left to itself.
struct ConsoleHost::Writer {
    /// A pane line for the output, or (on a shared terminal) a progress line for standard error.
    struct Item {
        enum Kind { Line, Progress, NewStage, End } What = Line;
        QByteArray Bytes;
    };
    std::FILE* out = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> lines;
    bool writing = false; // a line is being written
    bool closing = false;
    bool gone = false;
};

ConsoleHost::ConsoleHost(std::FILE* out, std::optional<bool> shared) : writer_(std::make_shared<Writer>()) {
    writer_->out = out;
    shared_ = shared ? *shared : os::ErrorIsTerminal() && os::OutputIsTerminal();
    // What the stream already holds goes first.
    std::fflush(out);
    thread_ = std::thread([w = writer_, this, context = &context_] {
        // The progress line as the writer last drew it on standard error, and the latest one, which waits for
        // its stage's first line when the stage is new.
        bool drawn = false;
        QByteArray latest;
        bool awaitingLine = false;
        std::unique_lock lock(w->mutex);
        for (;;) {
            w->changed.wait(lock, [&] { return !w->lines.empty() || w->closing; });
            if (w->lines.empty())
                return;
            const Writer::Item item = std::move(w->lines.front());
            w->lines.pop_front();
            w->writing = true;
            lock.unlock();
            bool written = true;
            switch (item.What) {
            case Writer::Item::NewStage:
                latest = item.Bytes;
                awaitingLine = true;
                break;
            case Writer::Item::Progress:
                latest = item.Bytes;
                if (!awaitingLine) {
                    os::WriteAll(stderr, kClearLine + latest);
                    drawn = true;
                }
                break;
            case Writer::Item::End:
                // The progress line stays as it last read, and what follows starts on a line of its own.
                if (drawn)
                    os::WriteAll(stderr, "\n");
                drawn = false;
                latest.clear();
                break;
            case Writer::Item::Line:
                if (drawn)
                    os::WriteAll(stderr, kClearLine);
                drawn = false;
                written = os::WriteAll(w->out, item.Bytes);
                awaitingLine = false;
                if (!latest.isEmpty()) {
                    os::WriteAll(stderr, latest);
                    drawn = true;
                }
                break;
            }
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

bool ConsoleHost::FinishOutput(std::chrono::milliseconds bound) {
    std::unique_lock lock(writer_->mutex);
    return writer_->changed.wait_for(lock, bound,
                                     [&] { return writer_->lines.empty() && !writer_->writing; });
}

void ConsoleHost::Print(const QString& tag, const QString& text) {
    QByteArray bytes;
    for (const QString& line : TaggedLines(tag, text))
        bytes += line.toUtf8() + '\n';
    Queue(Writer::Item::Line, std::move(bytes));
}

void ConsoleHost::Queue(int kind, QByteArray bytes) {
    {
        std::lock_guard lock(writer_->mutex);
        // Once the output is gone, the progress has no lines to stand between either.
        if (writer_->gone || writer_->closing)
            return;
        writer_->lines.push_back({static_cast<Writer::Item::Kind>(kind), std::move(bytes)});
    }
    writer_->changed.notify_all();
}

void ConsoleHost::ShowProgress(const RunEvent& event) {
    static const bool terminal = os::ErrorIsTerminal();
    if (!terminal && !shared_)
        return;
    const QString line = QStringLiteral("[%1%] %2")
                             .arg(event.Permille / 10, 3)
                             .arg(ProgressText(event.Text, event.RemainingMs));
    if (shared_) {
        const bool newStage = event.Text != progressStage_;
        progressStage_ = event.Text;
        Queue(newStage ? Writer::Item::NewStage : Writer::Item::Progress, os::TerminalText(line));
        return;
    }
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
        if (shared_) {
            Queue(Writer::Item::End, {});
            progressStage_.clear();
        } else if (progressShown_) {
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
