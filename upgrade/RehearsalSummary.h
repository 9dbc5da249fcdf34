#pragma once
// What a rehearsal says at its end, from what it measured: no server, no run.

#include <QString>
#include <QStringList>
#include <vector>

namespace abd {

/// What a rehearsal measured: its backup, its restore into the copy, and each version step tried on the copy
/// in order, up to the first that failed.
struct RehearsalOutcome {
    struct Step {
        int Version = 0;
        qint64 Ms = 0;
        QString Failure;        ///< the error that stopped the step; empty when it would be applied
        int FailedCommands = 0; ///< commands that failed and were skipped, the rest applied
        QString FirstError;     ///< the first of those commands' errors
    };
    qint64 BackupMs = 0;
    qint64 RestoreMs = 0;
    std::vector<Step> Steps;
};

/// The summary for the Atualizar pane, and how the rehearsal ends.
struct RehearsalSummary {
    QStringList Lines;
    /// The text the rehearsal fails with, when a step would fail; empty otherwise.
    QString Failure;
};

/// The summary: each step's outcome and time, the steps not tried after a failure (of `steps`, the versions
/// the run would apply), the estimate of a real run on this database (its backup, the steps, the
/// compaction's backup and its two restores) and the last line, or the failure.
RehearsalSummary SummarizeRehearsal(const RehearsalOutcome& outcome, const std::vector<int>& steps);

} // namespace abd
