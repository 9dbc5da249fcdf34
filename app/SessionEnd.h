#pragma once
// Keeping the user's session from ending under a run; one file per system (posix/, win32/).

#include <QString>

class QWidget;

namespace abd::os {

/// While a run works, asks the system not to log the user off or shut down, showing `reason` (Windows:
/// ShutdownBlockReasonCreate on the window); nothing where the system has no such request.
void BlockSessionEnd(QWidget& window, const QString& reason);
void AllowSessionEnd(QWidget& window);

} // namespace abd::os
