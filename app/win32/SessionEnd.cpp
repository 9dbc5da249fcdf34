// Windows asks every window before a log-off or a shut-down; the reason shows on the screen where Windows
// lists the programs that keep it waiting.
#include "app/SessionEnd.h"

#include <QWidget>
#include <windows.h>

namespace abd::os {

void BlockSessionEnd(QWidget& window, const QString& reason) {
    ::ShutdownBlockReasonCreate(reinterpret_cast<HWND>(window.winId()),
                                reinterpret_cast<const wchar_t*>(reason.utf16()));
}

void AllowSessionEnd(QWidget& window) {
    ::ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(window.winId()));
}

} // namespace abd::os
