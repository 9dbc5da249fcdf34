#pragma once

#include <QString>

namespace abd {

/// What the text typed at the password prompt says so far, as a console hands it over in pieces.
struct TypedLine {
    enum class Kind {
        Incomplete, ///< no line end yet: read on
        Password,   ///< a whole line: the password, without its line end
        EndOfInput, ///< Ctrl+Z at the line's start (Windows' end of input): nothing is tried
    };
    Kind What = Kind::Incomplete;
    QString Password;
};

TypedLine ReadTypedLine(const QString& typed);

} // namespace abd
