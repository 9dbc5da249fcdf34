#pragma once
// What the server's report lines of a backup or a restore say of its outcome; a pure function of the lines.

#include <QStringList>

namespace abd {

/// Whether any line the server sent begins with an error marker (ERROR, optionally after "gbak:"); the word
/// inside a folder or database name of the program's own lines is no marker.
bool HasErrorMarker(const QStringList& serverLines);

} // namespace abd
