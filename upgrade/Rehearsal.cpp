// The rehearsal: the whole upgrade on a copy of the database, which is dropped on every way out.
#include "upgrade/UpgradeRun.h"

#include "firebird/ClientLibrary.h"
#include "firebird/Errors.h"
#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"
#include "firebird/ServiceClient.h"
#include "upgrade/BackupNames.h"
#include "upgrade/ErrorLines.h"
#include "upgrade/RehearsalSummary.h"
#include "upgrade/RunParts.h"
#include "upgrade/UpgradeScripts.h"

#include <QElapsedTimer>

namespace abd {

void UpgradeRun::Rehearse(const LoginValues& login) {
    // The Done guard clears rehearsing_ on every way out, an exception included.
    rehearsing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rehearsing_};
    try {
        RehearseUnguarded(login);
    } catch (...) {
        // Only a stop request adds the interruption line; every exception is rethrown.
        if (stop_.Requested())
            host_.Append(Pane::Atualizar, QStringLiteral("Ensaio interrompido."));
        throw;
    }
}

void UpgradeRun::RehearseUnguarded(const LoginValues& login) {
    TakeLogin(login);
    progress_ = RunProgress();
    progress_.Plan(RunProgress::PlanFor(true, false, false, static_cast<int>(UpgradeSteps().size())), 1);
    progressSent_ = -1;
    runClock_.start();
    // Others may be attached: there is no refusal, since the live database is only read. The count is asked
    // for the server's system alone.
    {
        StageScope stage(*this, RunStage::Of(RunStage::Kind::Reading));
        stage.ThrowIfRefused();
        ContarConexoes();
        ThrowIfStopped();
        RefuseUncarriedDatabase(QStringLiteral("Nada foi feito."));
        // The live database is opened read-only without garbage collection, only to read its
        // configuration. Both settings are cleared before the block ends, so the later open of the
        // copy is an ordinary one.
        sqlcPrincipal.SetParam(QStringLiteral("NoGarbageCollect"), QStringLiteral("True"));
        sqlcPrincipal.ReadOnly = true;
        sqlcPrincipal.Open();
        host_.Append(Pane::Atualizar, QStringLiteral("-----------------"));
        host_.Append(Pane::Atualizar,
                     QStringLiteral("Ensaio da atualização: o banco de dados só é lido; as versões "
                                    "são aplicadas numa cópia, apagada no fim."));
        ReadConfiguration();
        PlanProgress(true, false, false);
        sqlcPrincipal.CloseWithoutCommit();
        sqlcPrincipal.SetParam(QStringLiteral("NoGarbageCollect"), QString());
        sqlcPrincipal.ReadOnly = false;
    }
    // When ReportVersion returns true, the rehearsal ends here, before any backup file or copy
    // exists.
    if (ReportVersion())
        return;
    RefuseUncarriedFolder();

    const QDateTime t0 = Now();
    // Both names come from the same t0, so the backup file and its copy carry the same time.
    const QString file = RehearsalBackupName(PastaBackup, BancoDados, t0);
    const QString scratch = RehearsalDatabaseName(PastaBackup, BancoDados, t0);
    QElapsedTimer clock;

    // An online backup without garbage collection: the live database gives its pages and nothing else.
    phase_ = RunPhase::Backup;
    qint64 backupMs = 0;
    {
        StageScope stage(*this, RunStage::Of(RunStage::Kind::RehearsalBackup));
        stage.ThrowIfRefused();
        AppendOpening(Pane::Backup, QStringLiteral("Backup do ensaio:"), file, Now());
        Busy busy(host_);
        clock.start();
        const QStringList lines = BackupToFile(Pane::Backup, file, boNoGarbageCollect);
        backupMs = clock.elapsed();
        host_.Append(Pane::Backup, QString());
        host_.Append(Pane::Backup, DurationStamp(backupMs) + QStringLiteral(" Tempo"));
        // The server's lines are checked only after the time is shown, so a failed backup still
        // reports its duration.
        ThrowOnServerError(lines, QStringLiteral("Erro Backup"));
    }

    // From here on the scratch database may exist: it is dropped on every way out, and only when this
    // rehearsal's restore created it.
    const auto dropCopy = [this, &scratch] {
        // Closed whatever happens, so that pointing it back at the live database commits nothing.
        struct Back {
            UpgradeRun& run;
            ~Back() {
                run.sqlcPrincipal.Disconnect();
                run.sqlcPrincipal.SetParam(QStringLiteral("Database"), run.BancoDados);
            }
        } back{*this};
        sqlcPrincipal.SetParam(QStringLiteral("Database"), scratch);
        sqlcPrincipal.DropDatabase();
    };
    const auto copyLeft = [this, &scratch](const QString& why) {
        host_.Append(Pane::Atualizar,
                     QStringLiteral("A cópia do ensaio %1 não pôde ser apagada (%2): apague-a no servidor.")
                         .arg(scratch, why));
    };
    // drop takes the drop and the report of a copy left behind. Created() arms it, and Now() drops
    // at once, returning a non-empty reason when that failed.
    ScratchDrop drop(dropCopy, copyLeft);
    const auto dropNow = [&] {
        const QString left = drop.Now();
        if (!left.isEmpty())
            copyLeft(left);
    };

    qint64 restoreMs = 0;
    {
        StageScope stage(*this, RunStage::Of(RunStage::Kind::RehearsalRestore));
        stage.ThrowIfRefused();
        host_.Append(Pane::Compactar, QString());
        host_.Append(Pane::Compactar, QStringLiteral("Restauração do ensaio em ") + scratch);
        Busy busy(host_);
        clock.start();
        const ScratchRestore restored = RestoreIntoScratch(file, scratch);
        // The copy is marked as created before Failed() is checked, so a restore that created the
        // copy and then failed still has it dropped.
        if (restored.Created)
            drop.Created();
        restoreMs = clock.elapsed();
        host_.Append(Pane::Compactar, QString());
        host_.Append(Pane::Compactar, DurationStamp(restoreMs) + QStringLiteral(" Tempo"));
        if (restored.Failed())
            throw Failure(QStringLiteral(
                              "O ensaio não pôde ser feito: o backup %1 não pôde ser restaurado na cópia %2. "
                              "O banco de dados não foi alterado.")
                              .arg(file, scratch));
    }

    // Every step above the version, on the copy, each committed on its own as the run does.
    phase_ = RunPhase::Steps;
    // The same connection now points at the copy; dropCopy's guard points it back at BancoDados.
    sqlcPrincipal.SetParam(QStringLiteral("Database"), scratch);
    sqlcPrincipal.Open();
    host_.Append(Pane::Atualizar, QString());
    RehearsalOutcome outcome;
    outcome.BackupMs = backupMs;
    outcome.RestoreMs = restoreMs;
    std::vector<int> applied;
    // Steps at or below the database's version are skipped. Every newer one goes into applied, so
    // the summary can name the steps that were never tried.
    for (std::size_t i = 0; i < sVersao.size(); ++i) {
        const int step = UpgradeSteps()[i].Version;
        if (VersaoBancoDados >= step)
            continue;
        applied.push_back(step);
        // After a failure, later steps are only recorded. With version 10 and steps 11, 12 and 13,
        // if 12 fails, Steps holds 11 and 12 while applied holds all three.
        if (!outcome.Steps.empty() && !outcome.Steps.back().Failure.isEmpty())
            continue;
        clock.start();
        try {
            AtualizarVersao(VersaoBancoDados, step, *sVersao[i]);
            outcome.Steps.push_back({step, clock.elapsed(), QString(), stepFailedCommands_, stepFirstError_});
        } catch (...) {
            // A stop request is rethrown, so an interruption is never reported as a failed step.
            if (stop_.Requested())
                throw;
            outcome.Steps.push_back(
                {step, clock.elapsed(), ErrorBoxText(std::current_exception()), 0, QString()});
        }
    }
    // The copy is closed before being dropped, so the drop does not meet the open connection.
    sqlcPrincipal.CloseWithoutCommit();
    dropNow();

    const RehearsalSummary summary = SummarizeRehearsal(outcome, applied);
    host_.Append(Pane::Atualizar, QString());
    for (const QString& line : summary.Lines)
        host_.Append(Pane::Atualizar, line);
    // The summary lines are shown before the failure is thrown, so a failing rehearsal still shows
    // every step's outcome.
    if (!summary.Failure.isEmpty())
        throw Failure(summary.Failure);
    phase_ = RunPhase::Done;
    FinishProgress();
    host_.SetStatus(QStringLiteral("Ensaio concluído."));
}

} // namespace abd
