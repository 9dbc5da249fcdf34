// The stop requests on Windows: the console's control handler. Ctrl+C, Ctrl+Break, closing the console
// window, logging off and shutting down each become a Received() on the main thread. For the last three,
// Windows ends the process as soon as the handler returns: the handler waits there, within the system's grace
// time, for the program's orderly end. A process that uses the window library never gets the last two at its
// console's handler: for the terminal program a hidden window of its own, on a thread of its own, answers the
// system's questions about the session's end.
#include "startup/StopSignals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <mutex>
#include <thread>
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
/// The numbers that stand for the session's end: a log-off and a shut-down.
constexpr int kLogOff = 101, kShutDown = 102;

int NumberOf(DWORD type) {
    switch (type) {
    case CTRL_C_EVENT:
        return StopSignals::kInterrupt;
    case CTRL_BREAK_EVENT:
        return 21;
    case CTRL_CLOSE_EVENT:
        return StopSignals::kHangUp;
    case CTRL_LOGOFF_EVENT:
        return kLogOff;
    case CTRL_SHUTDOWN_EVENT:
        return kShutDown;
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

/// Posted to the session's window: the reason that holds the session's end changed.
constexpr UINT kHoldChanged = WM_APP + 1;
HWND g_sessionWindow = nullptr; // under g_mutex
std::wstring g_holdReason;      // under g_mutex; empty: the session may end

LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int signal = (lParam & ENDSESSION_LOGOFF) ? kLogOff : kShutDown;
    switch (message) {
    case WM_QUERYENDSESSION: {
        bool held;
        {
            std::lock_guard lock(g_mutex);
            held = !g_holdReason.empty();
        }
        if (!held)
            return TRUE;
        // A run works: the session waits for it, and the run is asked to end in order, as for a close.
        Deliver(signal);
        return FALSE;
    }
    case WM_ENDSESSION:
        // The session ends (no waiting asked for, or the user chose to end it anyway): the process ends as
        // soon as this returns.
        if (wParam) {
            Deliver(signal);
            ::WaitForSingleObject(g_ended, kGraceMs);
        }
        return 0;
    case kHoldChanged: {
        std::wstring reason;
        {
            std::lock_guard lock(g_mutex);
            reason = g_holdReason;
        }
        // Only the window's own thread may set its reason.
        if (reason.empty())
            ::ShutdownBlockReasonDestroy(window);
        else
            ::ShutdownBlockReasonCreate(window, reason.c_str());
        return 0;
    }
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

void SessionWindowThread(HANDLE ready) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = OnSessionMessage;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"AtualizarBancoDadosSessao";
    ::RegisterClassW(&windowClass);
    // Top-level and never shown: Windows asks top-level windows, message-only ones it does not.
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"Atualizar Banco Dados",
                                          WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    {
        std::lock_guard lock(g_mutex);
        g_sessionWindow = window;
    }
    ::SetEvent(ready);
    if (!window)
        return;
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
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

void StopSignals::WatchSessionEnd() {
    InstallHandlers();
    {
        std::lock_guard lock(g_mutex);
        if (g_sessionWindow)
            return;
    }
    const HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread answers for the process until it ends, whatever the main thread waits on.
    std::thread(SessionWindowThread, ready).detach();
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
}

void StopSignals::HoldSessionEnd(const QString& reason) {
    HWND window;
    {
        std::lock_guard lock(g_mutex);
        g_holdReason = reason.toStdWString();
        window = g_sessionWindow;
    }
    if (window)
        ::PostMessageW(window, kHoldChanged, 0, 0);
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
    case kLogOff:
        return QStringLiteral("fim da sessão do Windows");
    case kShutDown:
        return QStringLiteral("desligamento do Windows");
    default:
        return QStringLiteral("pedido %1").arg(signal);
    }
}

} // namespace abd
