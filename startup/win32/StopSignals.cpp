// The stop requests on Windows: the console's control handler. Ctrl+C, Ctrl+Break, closing the console
// window, logging off and shutting down each become a Received() on the main thread. For the last three,
// Windows ends the process as soon as the handler returns: the handler waits there, within the system's grace
// time, for the program's orderly end.
#include "startup/StopSignals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>
#include <vector>
#include <windows.h>

namespace abd {

namespace {
std::mutex g_mutex;
StopSignals* g_instance = nullptr;
std::vector<int> g_pending; // requests that came before the reporting object existed
HANDLE g_ended = nullptr;
/// A little under the time Windows gives a console's handler before it ends the process.
constexpr DWORD kGraceMs = 4500;

int NumberOf(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        return StopSignals::kInterrupt;
    case CTRL_BREAK_EVENT:
        return 21;
    case CTRL_CLOSE_EVENT:
        return StopSignals::kHangUp;
    case CTRL_LOGOFF_EVENT:
        return 101;
    case CTRL_SHUTDOWN_EVENT:
        return 102;
    default:
        return StopSignals::kTerminate;
    }
}

void Deliver(int signal) {
    std::lock_guard lock(g_mutex);
    if (!g_instance) {
        g_pending.push_back(signal);
        return;
    }
    StopSignals* target = g_instance;
    QMetaObject::invokeMethod(
        target, [target, signal] { Q_EMIT target->Received(signal); }, Qt::QueuedConnection);
}

BOOL WINAPI OnControl(DWORD type) {
    Deliver(NumberOf(type));
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(g_ended, kGraceMs);
    return TRUE;
}
} // namespace

void StopSignals::InstallHandlers() {
    std::lock_guard lock(g_mutex);
    if (g_ended)
        return;
    g_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

StopSignals& StopSignals::Instance() {
    static StopSignals* instance = new StopSignals;
    return *instance;
}

StopSignals::StopSignals() {
    InstallHandlers();
    std::lock_guard lock(g_mutex);
    g_instance = this;
    // Requests that came before the event loop ran wait for it.
    for (int signal : g_pending)
        QMetaObject::invokeMethod(
            this, [this, signal] { Q_EMIT Received(signal); }, Qt::QueuedConnection);
    g_pending.clear();
}

void StopSignals::ReadPending() {}

int StopSignals::PendingFd() {
    return -1;
}

void StopSignals::ProgramEnded() {
    if (g_ended)
        ::SetEvent(g_ended);
}

QString StopSignals::Name(int signal) {
    switch (signal) {
    case kInterrupt:
        return QStringLiteral("Ctrl+C");
    case 21:
        return QStringLiteral("Ctrl+Break");
    case kHangUp:
        return QStringLiteral("fechamento do console");
    case 101:
        return QStringLiteral("fim da sessão do Windows");
    case 102:
        return QStringLiteral("desligamento do Windows");
    default:
        return QStringLiteral("pedido %1").arg(signal);
    }
}

} // namespace abd
