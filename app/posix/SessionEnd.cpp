// A desktop session on Linux ends through the session manager's own protocol, which the window's close
// already answers in order.
#include "app/SessionEnd.h"

namespace abd::os {

void BlockSessionEnd(QWidget&, const QString&) {}
void AllowSessionEnd(QWidget&) {}

} // namespace abd::os
