#pragma once
// What the process needs of the system before anything else runs; one file per system (posix/, win32/).

#include <QByteArray>
#include <QString>

namespace abd::os {

/// Readies the process, first thing in main, before any regular expression is built.
void PrepareProcess();

/// A text's bytes for standard error and the terminal: the locale's on POSIX; UTF-8 on Windows, whose
/// console the terminal program sets to show it.
QByteArray TerminalText(const QString& text);

} // namespace abd::os
