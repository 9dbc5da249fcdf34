#include "startup/StopSignals.h"
#include "startup/posix/PendingSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace abd {

namespace {
int g_pipe[2] = {-1, -1};

/// Async-signal-safe: one byte, the signal's number, into the pipe that the main thread watches.
void OnSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

void StopSignals::InstallHandlers() {
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

StopSignals& StopSignals::Instance() {
    static StopSignals* instance = new StopSignals;
    return *instance;
}

StopSignals::StopSignals() {
    InstallHandlers();
    if (g_pipe[0] < 0)
        return;
    const auto readPending = [this] {
        char bytes[16];
        for (;;) {
            const ssize_t n = ::read(g_pipe[0], bytes, sizeof bytes);
            if (n <= 0)
                return;
            for (ssize_t i = 0; i < n; ++i)
                Q_EMIT Received(static_cast<unsigned char>(bytes[i]));
        }
    };
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, readPending);
    // Signals that came before the event loop ran are waiting in the pipe.
    QMetaObject::invokeMethod(this, readPending, Qt::QueuedConnection);
}

int PendingSignalsFd() {
    return g_pipe[0];
}

// A signal's handler returns at once: the process goes on to its orderly end by itself.
void StopSignals::ProgramEnded() {}

QString StopSignals::Name(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("sinal %1").arg(signal);
    }
}

// The session's end is a SIGHUP or a SIGTERM, which the handlers take.
void StopSignals::WatchSessionEnd() {}
void StopSignals::HoldSessionEnd(const QString&) {}

} // namespace abd
