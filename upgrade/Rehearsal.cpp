// The rehearsal: the whole upgrade on a copy of the database, which is dropped on every way out.
#include "upgrade/UpgradeRun.h"

#include "firebird/ClientLibrary.h"
#include "firebird/Errors.h"
#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"
#include "firebird/ServiceClient.h"
#include "upgrade/BackupNames.h"
#include "upgrade/ErrorLines.h"
#include "upgrade/RunParts.h"
#include "upgrade/UpgradeScripts.h"

#include <QElapsedTimer>

namespace abd {

void UpgradeRun::Rehearse(const LoginValues& login) {
    rehearsing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{rehearsing_};
    try {
        RehearseUnguarded(login);
    } catch (...) {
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
        StageScope stage(*this, Stage::Preparing, RunStage::Of(RunStage::Kind::Reading));
        stage.ThrowIfRefused();
        ContarConexoes();
        ThrowIfStopped();
        RefuseUncarriedDatabase(QStringLiteral("Nada foi feito."));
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
    if (ReportVersion())
        return;
    RefuseUncarriedFolder();

    const QDateTime t0 = Now();
    const QString file = RehearsalBackupName(PastaBackup, BancoDados, t0);
    const QString scratch = RehearsalDatabaseName(PastaBackup, BancoDados, t0);
    QElapsedTimer clock;

    // An online backup without garbage collection: the live database gives its pages and nothing else.
    phase_ = RunPhase::Backup;
    qint64 backupMs = 0;
    {
        StageScope stage(*this, Stage::Service, RunStage::Of(RunStage::Kind::RehearsalBackup));
        stage.ThrowIfRefused();
        host_.Append(Pane::Backup, QStringLiteral("Backup do ensaio:"));
        host_.Append(Pane::Backup, file);
        host_.Append(Pane::Backup, LogStamp(Now(), Locale) + QStringLiteral(" Início"));
        host_.Append(Pane::Backup, QString());
        Busy busy(host_);
        clock.start();
        const QStringList lines = BackupToFile(Pane::Backup, file, boNoGarbageCollect);
        backupMs = clock.elapsed();
        host_.Append(Pane::Backup, QString());
        host_.Append(Pane::Backup, DurationStamp(backupMs) + QStringLiteral(" Tempo"));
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
    ScratchDrop drop(dropCopy, copyLeft);
    const auto dropNow = [&] {
        const QString left = drop.Now();
        if (!left.isEmpty())
            copyLeft(left);
    };

    qint64 restoreMs = 0;
    {
        StageScope stage(*this, Stage::Service, RunStage::Of(RunStage::Kind::RehearsalRestore));
        stage.ThrowIfRefused();
        host_.Append(Pane::Compactar, QString());
        host_.Append(Pane::Compactar, QStringLiteral("Restauração do ensaio em ") + scratch);
        Busy busy(host_);
        clock.start();
        const ScratchRestore restored = RestoreIntoScratch(file, scratch);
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
    sqlcPrincipal.SetParam(QStringLiteral("Database"), scratch);
    sqlcPrincipal.Open();
    host_.Append(Pane::Atualizar, QString());
    struct Outcome {
        int step;
        qint64 ms;
        QString failure;
        int failedCommands = 0;
        QString firstError;
    };
    std::vector<Outcome> outcomes;
    int failed = 0;
    for (std::size_t i = 0; i < sVersao.size(); ++i) {
        const int step = UpgradeSteps()[i].Version;
        if (VersaoBancoDados >= step)
            continue;
        clock.start();
        try {
            AtualizarVersao(VersaoBancoDados, step, *sVersao[i]);
            outcomes.push_back({step, clock.elapsed(), QString(), stepFailedCommands_, stepFirstError_});
        } catch (...) {
            if (stop_.Requested())
                throw;
            outcomes.push_back({step, clock.elapsed(), ErrorBoxText(std::current_exception()), 0, QString()});
            failed = step;
            break;
        }
    }
    sqlcPrincipal.CloseWithoutCommit();
    dropNow();

    // The summary, in the program's own voice.
    qint64 stepsMs = 0;
    host_.Append(Pane::Atualizar, QString());
    host_.Append(Pane::Atualizar, QStringLiteral("Resumo do ensaio:"));
    host_.Append(Pane::Atualizar, QStringLiteral("Backup: %1").arg(DurationStamp(backupMs)));
    host_.Append(Pane::Atualizar, QStringLiteral("Restauração na cópia: %1").arg(DurationStamp(restoreMs)));
    for (const Outcome& o : outcomes) {
        stepsMs += o.ms;
        if (!o.failure.isEmpty())
            host_.Append(Pane::Atualizar, QStringLiteral("Versão %1: falharia (%2): %3")
                                              .arg(o.step)
                                              .arg(DurationStamp(o.ms))
                                              .arg(o.failure));
        else if (o.failedCommands > 0)
            host_.Append(
                Pane::Atualizar,
                QStringLiteral("Versão %1: seria aplicada, mas %2 (%3); o primeiro erro: %4")
                    .arg(o.step)
                    .arg(Commands(o.failedCommands, QStringLiteral("falharia"), QStringLiteral("falhariam")),
                         DurationStamp(o.ms), o.firstError));
        else
            host_.Append(
                Pane::Atualizar,
                QStringLiteral("Versão %1: seria aplicada (%2).").arg(o.step).arg(DurationStamp(o.ms)));
    }
    for (const UpgradeStep& step : UpgradeSteps())
        if (failed && step.Version > failed)
            host_.Append(Pane::Atualizar,
                         QStringLiteral("Versão %1: não ensaiada, pois a versão %2 falharia.")
                             .arg(step.Version)
                             .arg(failed));
    // The real run: its backup, the steps, then the compaction's backup and its two restores (the
    // verification and the replace).
    const qint64 estimateMs = backupMs + stepsMs + backupMs + 2 * restoreMs;
    host_.Append(Pane::Atualizar,
                 QStringLiteral("Estimativa da atualização neste banco de dados: %1 (backup, versões "
                                "e compactação com a verificação).")
                     .arg(DurationStamp(estimateMs)));
    if (failed)
        throw Failure(
            QStringLiteral("Ensaio: a versão %1 falharia. O banco de dados não foi alterado.").arg(failed));
    if (failedCommands_ > 0)
        host_.Append(
            Pane::Atualizar,
            QStringLiteral("Ensaio concluído: as versões seriam aplicadas, mas %1; veja as linhas ERROR no "
                           "painel SQL.")
                .arg(Commands(failedCommands_, QStringLiteral("falharia"), QStringLiteral("falhariam"))));
    else
        host_.Append(Pane::Atualizar, QStringLiteral("Ensaio concluído: todas as versões seriam aplicadas."));
    phase_ = RunPhase::Done;
    FinishProgress();
    host_.SetStatus(QStringLiteral("Ensaio concluído."));
}

} // namespace abd
