#pragma once

#include <QString>
#include <QtGlobal>
#include <exception>

namespace abd {

enum class Pane { Atualizar, Backup, Compactar, Sql };

/// One thing a run shows, as a value: the window, the terminal and the record each take the same stream of
/// them, in the order the run made them.
struct RunEvent {
    enum class Kind {
        Line,              // a line of a pane (the server's report lines of the backup and compaction too)
        Status,            // the status bar's text
        Console,           // a message of the scripts' console: the SQL pane and the status bar
        Information,       // the box that refuses the run while others are attached
        Concluded,         // the final box "Concluído"
        HideUpdateCommand, // the update command is hidden once the run has begun
        Busy,              // the hourglass while the server works (On), or the default cursor again
        SqlWait,           // the SQL-wait cursor of a script pass (On), or taken down after Milliseconds
        RecordProblem,     // the record of the run cannot be written
        Progress,          // how far the run is (Permille), its stage (Text) and the time left (RemainingMs)
        Ended,             // the run has ended, after every other event it made: Error is what ended it
    };
    Kind What = Kind::Line;
    Pane Where = Pane::Atualizar; // of a line
    QString Text;
    bool On = false; // of Busy and SqlWait
    /// Of SqlWait when off: the delay before the cursor goes, unless a pass shows it again meanwhile.
    int Milliseconds = 0;
    /// Of Ended: null when the run ended normally (the refusal and the up-to-date database included).
    std::exception_ptr Error;
    /// Of Progress: 0 to 1000, and the time left, -1 while it cannot be measured yet.
    int Permille = 0;
    qint64 RemainingMs = -1;

    static RunEvent Line(Pane pane, const QString& text) {
        RunEvent e = Of(Kind::Line, text);
        e.Where = pane;
        return e;
    }
    static RunEvent Of(Kind kind, const QString& text = QString()) {
        RunEvent e;
        e.What = kind;
        e.Text = text;
        return e;
    }
    static RunEvent Busy(bool on) {
        RunEvent e = Of(Kind::Busy);
        e.On = on;
        return e;
    }
    static RunEvent SqlWait(bool on, int milliseconds = 0) {
        RunEvent e = Of(Kind::SqlWait);
        e.On = on;
        e.Milliseconds = milliseconds;
        return e;
    }
    static RunEvent Progress(int permille, const QString& stage, qint64 remainingMs) {
        RunEvent e = Of(Kind::Progress, stage);
        e.Permille = permille;
        e.RemainingMs = remainingMs;
        return e;
    }
    static RunEvent End(std::exception_ptr error) {
        RunEvent e = Of(Kind::Ended);
        e.Error = std::move(error);
        return e;
    }
};

} // namespace abd
