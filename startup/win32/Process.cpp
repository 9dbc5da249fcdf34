#include "startup/Process.h"

#include <QByteArray>
#include <QtGlobal>

namespace abd::os {

// The Windows build's compiler emulates thread-local variables. When a thread ends, the emulation frees the
// thread's variables from a thread-exit destructor that runs before the one that calls the variables' own
// destructors, so a thread-local object with a destructor is destroyed in freed memory. Qt keeps one: the
// regular expressions' JIT stack, made in every thread that matches a pattern through the JIT. Each run's
// worker thread matches the server's output lines, and ended with a page fault in the JIT stack's release
// (status 5 from the crash, the window's "Concluído." followed by the system's crash dialog, the text of a
// failure lost). Without the JIT no thread makes that variable; the patterns are short and the lines a few
// thousand. Qt reads the setting when it builds its first pattern.
void PrepareProcess() {
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
}

QByteArray TerminalText(const QString& text) {
    return text.toUtf8();
}

} // namespace abd::os
