#pragma once

#include <QString>

namespace abd {

/// The stage a run is in, as a value: what a stop, the silence watch and the end without the server read.
struct RunStage {
    enum class Kind {
        None,             ///< between stages
        Count,            ///< the attachment counts and the configuration's reading
        Reading,          ///< the rehearsal's reading of the live database
        Backup,           ///< the backup before the steps
        Step,             ///< a version step (on the copy, in a rehearsal)
        Compaction,       ///< the compaction's close and backup
        Verification,     ///< the restore of the compaction's backup into a scratch database
        Restore,          ///< the restore that replaces the database
        RehearsalBackup,  ///< the rehearsal's online backup
        RehearsalRestore, ///< the rehearsal's restore into its copy
    };

    Kind What = Kind::None;
    int Step = 0;           ///< the version, for a step
    bool Rehearsal = false; ///< a step of the rehearsal, on its copy

    static RunStage Of(Kind what) { return {what, 0, false}; }
    static RunStage OfStep(int step, bool rehearsal) { return {Kind::Step, step, rehearsal}; }
    bool operator==(const RunStage&) const = default;

    /// A job of the server's own, through its service manager (a backup, a restore): it runs to its end once
    /// started, and its output lines are its progress.
    static bool IsServerJob(Kind what) {
        switch (what) {
        case Kind::Backup:
        case Kind::Compaction:
        case Kind::Verification:
        case Kind::Restore:
        case Kind::RehearsalBackup:
        case Kind::RehearsalRestore:
            return true;
        case Kind::None:
        case Kind::Count:
        case Kind::Reading:
        case Kind::Step:
            return false;
        }
        return false;
    }

    /// Its name for people, as the panes, the status bar and the record say it ("versão 3", "restauração").
    QString Name() const {
        switch (What) {
        case Kind::None:
            return {};
        case Kind::Count:
            return QStringLiteral("contagem");
        case Kind::Reading:
            return QStringLiteral("leitura");
        case Kind::Backup:
            return QStringLiteral("backup");
        case Kind::Step:
            return QStringLiteral("versão %1").arg(Step);
        case Kind::Compaction:
            return QStringLiteral("compactação");
        case Kind::Verification:
            return QStringLiteral("verificação");
        case Kind::Restore:
            return QStringLiteral("restauração");
        case Kind::RehearsalBackup:
            return QStringLiteral("backup do ensaio");
        case Kind::RehearsalRestore:
            return QStringLiteral("restauração do ensaio");
        }
        return {};
    }
};

} // namespace abd
