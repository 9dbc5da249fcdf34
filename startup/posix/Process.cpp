#include "startup/Process.h"

namespace abd::os {

// Nothing to ready: the system's threads run their thread-local destructors while the variables still exist.
void PrepareProcess() {}

QByteArray TerminalText(const QString& text) {
    return text.toLocal8Bit();
}

} // namespace abd::os
