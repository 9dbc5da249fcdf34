/*
 * Turns a rehearsal's measured times and step results into its summary lines and, when a step
 * failed, the text the rehearsal fails with. The lines come in this order: the heading, the
 * backup, the restore, one line per tried step, one per untried step, and the estimate. After them
 * comes either a closing line or, on a failure, only the Failure text.
 */
#include "upgrade/RehearsalSummary.h"

#include "upgrade/BackupNames.h"
#include "upgrade/RunParts.h"

namespace abd {

RehearsalSummary SummarizeRehearsal(const RehearsalOutcome& outcome, const std::vector<int>& steps) {
    RehearsalSummary summary;
    QStringList& lines = summary.Lines;
    lines << QStringLiteral("Resumo do ensaio:");
    lines << QStringLiteral("Backup: %1").arg(DurationStamp(outcome.BackupMs));
    lines << QStringLiteral("Restauração na cópia: %1").arg(DurationStamp(outcome.RestoreMs));
    qint64 stepsMs = 0;
    int failed = 0;
    int failedCommands = 0;
    for (const RehearsalOutcome::Step& o : outcome.Steps) {
        stepsMs += o.Ms;
        failedCommands += o.FailedCommands;
        if (!o.Failure.isEmpty()) {
            // failed keeps the version of the last failing step. The rehearsal stops trying after
            // its first failure, so that step is the first one.
            failed = o.Version;
            lines << QStringLiteral("Versão %1: falharia (%2): %3")
                         .arg(o.Version)
                         .arg(DurationStamp(o.Ms))
                         .arg(o.Failure);
        } else if (o.FailedCommands > 0) {
            lines << QStringLiteral("Versão %1: seria aplicada, mas %2 (%3); o primeiro erro: %4")
                         .arg(o.Version)
                         .arg(Commands(o.FailedCommands, QStringLiteral("falharia"),
                                       QStringLiteral("falhariam")),
                              DurationStamp(o.Ms), o.FirstError);
        } else {
            lines
                << QStringLiteral("Versão %1: seria aplicada (%2).").arg(o.Version).arg(DurationStamp(o.Ms));
        }
    }
    // Only versions above the failed one get this line: with steps 11, 12 and 13 and step 12
    // failing, only 13 is listed.
    for (int version : steps)
        if (failed && version > failed)
            lines << QStringLiteral("Versão %1: não ensaiada, pois a versão %2 falharia.")
                         .arg(version)
                         .arg(failed);
    // The backup and the restore each count twice, for the run's own backup and for the
    // compaction. With a 60000 ms backup, 30000 ms of steps and a 90000 ms restore, the estimate
    // is 60000 + 30000 + 60000 + 180000 = 330000 ms.
    const qint64 estimateMs = outcome.BackupMs + stepsMs + outcome.BackupMs + 2 * outcome.RestoreMs;
    lines << QStringLiteral(
                 "Estimativa da atualização neste banco de dados: %1 (backup, versões e compactação "
                 "com a verificação).")
                 .arg(DurationStamp(estimateMs));
    // A failing step outranks failed commands, and in that case no closing line is added.
    if (failed)
        summary.Failure =
            QStringLiteral("Ensaio: a versão %1 falharia. O banco de dados não foi alterado.").arg(failed);
    else if (failedCommands > 0)
        lines << QStringLiteral(
                     "Ensaio concluído: as versões seriam aplicadas, mas %1; veja as linhas ERROR no "
                     "painel SQL.")
                     .arg(Commands(failedCommands, QStringLiteral("falharia"), QStringLiteral("falhariam")));
    else
        lines << QStringLiteral("Ensaio concluído: todas as versões seriam aplicadas.");
    return summary;
}

} // namespace abd
