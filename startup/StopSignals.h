#pragma once

#include <QObject>
#include <QString>

namespace abd {

/// The program's own handlers of the system's stop requests, each of which becomes a Received() on the thread
/// that installed them, where the program ends in order. On POSIX systems: SIGTERM, SIGINT and SIGHUP,
/// installed before the client library is loaded; the library puts handlers of its own in at its first
/// attach, and right after it ClientLibrary puts these back (KeepSignalHandlers), so the library never shuts
/// the program's attachments down on a signal. On Windows: the console's Ctrl+C and Ctrl+Break, its window
/// closed, the user logging off and the system shutting down, by the numbers of the signals they stand for.
/// One file per system (posix/, win32/); what only one system has is in that system's folder.
class StopSignals : public QObject {
    Q_OBJECT
public:
    /// The requests' numbers, as POSIX gives them to SIGHUP, SIGINT and SIGTERM; Windows' own requests are
    /// reported by the one that stands for them (Ctrl+Break and a log-off as a hang-up).
    static constexpr int kHangUp = 1, kInterrupt = 2, kTerminate = 15;

    /// Installs the handlers, once per process, first thing in main: a signal that comes before the event
    /// loop runs waits for it.
    static void InstallHandlers();
    /// The object that reports the signals, made on first use on the calling thread (the main thread, once
    /// the application object exists); installs the handlers if that was not done yet.
    static StopSignals& Instance();
    /// "SIGTERM", "SIGINT", "SIGHUP"; on Windows the request's own name ("Ctrl+C").
    static QString Name(int signal);
    /// The program has ended in order: where the system ends the process as soon as its handler returns (a
    /// console closed, a log-off on Windows), the handler waited for this.
    static void ProgramEnded();
    /// For a program without a window (the terminal program): the user logging off and the system shutting
    /// down become stop requests too. Windows asks only windows once a process uses its window library, as
    /// Qt does, and never tells the console's handler: a hidden window of the program answers. Nothing on
    /// POSIX, where the session's end is a SIGHUP or a SIGTERM.
    static void WatchSessionEnd();
    /// While a run works (a reason given): the system is asked not to end the session, with the reason shown
    /// where Windows lists what holds it, and its question becomes a stop request. Without a reason the
    /// session may end, the program ending in order first.
    static void HoldSessionEnd(const QString& reason);

Q_SIGNALS:
    void Received(int signal);

private:
    StopSignals();
};

} // namespace abd
