/*
 * Tells whether any server report line starts with ERROR, optionally after "gbak:", in any case;
 * the pattern is compiled once.
 */
#include "upgrade/ErrorLines.h"

#include <QRegularExpression>

namespace abd {

bool HasErrorMarker(const QStringList& serverLines) {
    // The closing \b keeps a longer word such as ERRORS from matching.
    static const QRegularExpression marker(QStringLiteral("^\\s*(gbak:\\s*)?ERROR\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : serverLines)
        if (marker.match(line).hasMatch())
            return true;
    return false;
}

} // namespace abd
