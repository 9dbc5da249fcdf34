#include "console/PasswordLine.h"

namespace abd {

TypedLine ReadTypedLine(const QString& typed) {
    // Ctrl+Z then Enter arrives as U+001A and the line end: the end of input, never a password.
    if (typed.startsWith(QChar(0x1A)))
        return {TypedLine::Kind::EndOfInput, {}};
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (typed[i] == QLatin1Char('\r') || typed[i] == QLatin1Char('\n'))
            return {TypedLine::Kind::Password, typed.left(i)};
    return {};
}

} // namespace abd
