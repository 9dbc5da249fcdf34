#pragma once
// What the terminal program needs of the system's terminal; one file per system (posix/, win32/), the build
// compiles one.

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <optional>

namespace abd::os {

/// The result of asking for the password on the terminal.
struct Prompted {
    std::optional<QString> password; ///< none: no terminal
    int signal = 0;                  ///< a stop request came while waiting (StopSignals' number)
    bool ended = false;              ///< end of input or a hang-up before Enter: nothing is tried
};

/// Asks for the password on the controlling terminal (the console), without echo; a stop request ends the
/// wait.
Prompted AskPassword(const QString& prompt);

/// Readies the standard streams, first thing: a closed output is a failed write that the program answers,
/// never a signal that kills it half-way (POSIX); the console shows UTF-8, as the lines are written
/// (Windows).
void PrepareStreams();

/// Puts back what PrepareStreams changed that outlives the process (Windows: the console's output code page,
/// which the console keeps for the next program). Runs at the exit by itself; an end that skips the exit's
/// handlers calls it first.
void RestoreStreams();

/// Standard error is a terminal (not a file or a pipe): the progress line is shown there, rewriting itself.
bool ErrorIsTerminal();
/// Standard output is a terminal too: with standard error on one, the pane lines and the progress line share
/// the screen.
bool OutputIsTerminal();

/// Writes the bytes to the stream's descriptor itself, not through the stream: a write that a reader holds
/// must not hold the stream's lock, which the process's exit takes. False when the output is gone.
bool WriteAll(std::FILE* stream, const QByteArray& bytes);

} // namespace abd::os
