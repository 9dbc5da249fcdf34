#pragma once

#include <QString>

namespace abd {

enum class Pane { Atualizar, Backup, Compactar, Sql };

/// One thing a run shows, as a value: the window, the terminal and the record each take the same stream of them,
/// in the order the run made them.
struct RunEvent {
    enum class Kind {
        Line,              // a line of a pane (the server's report lines of the backup and compaction too)
        Status,            // the status bar's text
        Console,           // a message of the scripts' console: the SQL pane and the status bar
        Information,       // the box that refuses the run while others are attached
        Concluded,         // the final box "Concluído"
        HideUpdateCommand, // the update command is hidden once the run has begun
        Busy,              // the hourglass while the server works (On), or the default cursor again
        RecordProblem,     // the record of the run cannot be written
    };
    Kind What = Kind::Line;
    Pane Where = Pane::Atualizar; // of a line
    QString Text;
    bool On = false; // of Busy

    static RunEvent Line(Pane pane, const QString& text) { return {Kind::Line, pane, text}; }
    static RunEvent Of(Kind kind, const QString& text = QString()) { return {kind, Pane::Atualizar, text}; }
    static RunEvent Busy(bool on) { return {Kind::Busy, Pane::Atualizar, QString(), on}; }
};

} // namespace abd
