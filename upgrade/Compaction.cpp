// The compaction: a backup without garbage collection, its verification in a scratch database, and the
// restore that replaces the database.
#include "upgrade/UpgradeRun.h"

#include "firebird/ClientLibrary.h"
#include "firebird/Errors.h"
#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"
#include "firebird/ServiceClient.h"
#include "upgrade/BackupNames.h"
#include "upgrade/ErrorLines.h"
#include "upgrade/RunParts.h"

#include <algorithm>

namespace abd {

struct UpgradeRun::KeepOutWatch {
    explicit KeepOutWatch(const ConnectionSettings& settings)
        : connection(QStringLiteral("vigia"), settings) {}
    DatabaseConnection connection;
    /// What a new attachment costs in transactions on this server (a Classic server starts one for each).
    std::int64_t attachCost = 0;
    /// The next transaction right before the backup.
    std::int64_t before = 0;
    /// How many attachments the backup may make: one, and one more for each further parallel worker.
    int backupAttachments = 1;
};

void UpgradeRun::ThrowIfOthersWrote(KeepOutWatch& watch, const QDateTime& t0) {
    // The maintenance shutdown keeps everybody out but SYSDBA and the owner, which a business application may
    // itself be. The restore puts back the database as it was when the backup began: whatever was committed
    // since would be lost. The backup is the only other writer of transactions here (its own, started on its
    // attachments); one more means somebody else's work.
    const QString unchanged =
        QStringLiteral("O banco de dados continua como estava, já na versão %1, com o trabalho de todos.")
            .arg(VersaoBancoDadosAtual);
    QString failure;
    try {
        const std::int64_t after = watch.connection.NextTransaction();
        const int others = OtherAttachments(watch.connection);
        const std::int64_t backupAtMost = watch.backupAttachments * (watch.attachCost + 1);
        if (others > 0)
            failure =
                QStringLiteral("A compactação não foi feita: há outra conexão ao banco de dados (%1), e a "
                               "restauração do backup apagaria o que ela gravasse. %2")
                    .arg(others)
                    .arg(unchanged);
        else if (after - watch.before > backupAtMost)
            // A Classic server also counts a transaction for an attachment that the shutdown turned away: the
            // number cannot tell one from a commit, and the database is not replaced for either.
            failure =
                QStringLiteral("A compactação não foi feita: depois do início do backup, o banco de dados "
                               "registrou %1 transação(ões) que não são do backup, de outra conexão que "
                               "pode ter gravado nele, e a restauração do backup apagaria esse trabalho. %2")
                    .arg(after - watch.before - backupAtMost)
                    .arg(unchanged);
        watch.connection.CloseWithoutCommit();
    } catch (const AccessError&) {
        failure =
            QStringLiteral("A compactação não foi feita: não foi possível confirmar que ninguém mais gravou "
                           "no banco de dados durante o backup (%1). %2")
                .arg(ErrorBoxText(std::current_exception()), unchanged);
        watch.connection.Disconnect();
    }
    if (!failure.isEmpty()) {
        AppendTimes(Pane::Compactar, t0, Now());
        throw Failure(failure);
    }
}

void UpgradeRun::VerifyBackup(const QString& file, const QDateTime& t0, const std::optional<QString>& live) {
    // A backup that nobody has restored may not restore: an index whose keys collide when it is rebuilt, a
    // disk that fills. Replacing the database with it would leave the database shut down, or gone. It is
    // restored once into a scratch database first; only a restore without error and a database that then
    // opens online, with the live database's row 1, let the replace start.
    const QString scratch = VerificationFileName(file);
    StageScope stage(*this, RunStage::Of(RunStage::Kind::Verification));
    if (stage.Refused()) {
        AppendTimes(Pane::Compactar, t0, Now());
        stage.ThrowIfRefused();
    }
    host_.Append(Pane::Compactar, QString());
    host_.Append(Pane::Compactar, QStringLiteral("Verificação do backup: restauração em ") + scratch);

    const ScratchRestore restored = RestoreIntoScratch(file, scratch);
    const QString unchanged =
        QStringLiteral("O banco de dados continua como estava, já na versão %1.").arg(VersaoBancoDadosAtual);
    DatabaseConnection verification(QStringLiteral("verificacao"), sqlcPrincipal.Params());
    verification.AutoReconnect = false;
    verification.Platform = serverPlatform_;
    verification.SetParam(QStringLiteral("Database"), scratch);
    // Dropped on every way out, and only when this restore created it.
    const auto leftText = [&](const QString& why) {
        return QStringLiteral("O banco de verificação %1 não pôde ser apagado (%2): apague-o no servidor.")
            .arg(scratch, why);
    };
    ScratchDrop drop([&] { verification.DropDatabase(); },
                     [&](const QString& why) { host_.Append(Pane::Compactar, leftText(why)); });
    if (restored.Created)
        drop.Created();

    QString failure;
    if (restored.Says(QStringLiteral("not allowed by server configuration")))
        failure = QStringLiteral(
                      "A compactação não foi feita: o servidor não permite criar o banco de verificação %1 "
                      "(DatabaseAccess, no firebird.conf do servidor), e sem verificar o backup %2 o "
                      "programa não o restaura no lugar do banco de dados. %3")
                      .arg(scratch, file, unchanged);
    else if (!restored.Created && (restored.Says(QStringLiteral("already exists")) ||
                                   restored.Says(QStringLiteral("File exists"))))
        failure = QStringLiteral(
                      "A compactação não foi feita: já existe o arquivo %1 no servidor, onde o backup seria "
                      "restaurado para verificação. %2")
                      .arg(scratch, unchanged);
    else if (restored.Failed())
        failure = QStringLiteral("A compactação não foi feita: o backup %1 não pôde ser restaurado. %2")
                      .arg(file, unchanged);

    if (failure.isEmpty()) {
        try {
            verification.Open();
            drop.Created();
            // Online, and the upgraded data readable: row 1 as the live database has it after the steps.
            const Value mode =
                verification.ExecSQLScalar(QStringLiteral("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"));
            const std::optional<QString> version = VersionOfRow1(verification.ExecSQLScalar(kVersionRow1));
            if (!version || !live)
                failure =
                    QStringLiteral(
                        "A compactação não foi feita: a versão (CONFIGURAR, linha 1) do banco restaurado "
                        "do backup %1 não pôde ser lida e comparada com a do banco de dados. %2")
                        .arg(file, unchanged);
            else if (mode.ToInteger() != 0 || *version != *live)
                failure =
                    QStringLiteral("A compactação não foi feita: o banco restaurado do backup %1 não ficou "
                                   "utilizável. %2")
                        .arg(file, unchanged);
        } catch (const AccessError&) {
            failure = QStringLiteral(
                          "A compactação não foi feita: o banco restaurado do backup %1 não abriu (%2). %3")
                          .arg(file, ErrorBoxText(std::current_exception()), unchanged);
        }
    }
    const QString left = drop.Now();
    if (!left.isEmpty()) {
        const QString text = leftText(left);
        failure = failure.isEmpty()
                      ? QStringLiteral("A compactação não foi feita. %1 %2").arg(text, unchanged)
                      : failure + QLatin1Char(' ') + text;
    }
    if (!failure.isEmpty()) {
        AppendTimes(Pane::Compactar, t0, Now());
        throw Failure(failure);
    }
    host_.Append(Pane::Compactar,
                 QStringLiteral("Backup verificado: o banco restaurado abriu e foi apagado."));
}

bool UpgradeRun::ScratchRestore::Says(const QString& text) const {
    return ServiceError.contains(text, Qt::CaseInsensitive) ||
           std::any_of(Lines.cbegin(), Lines.cend(),
                       [&](const QString& l) { return l.contains(text, Qt::CaseInsensitive); });
}

bool UpgradeRun::ScratchRestore::Failed() const {
    return !ServiceError.isEmpty() || HasErrorMarker(Lines);
}

UpgradeRun::ScratchRestore UpgradeRun::RestoreIntoScratch(const QString& file, const QString& scratch) {
    RestoreRequest restore;
    restore.BackupFiles = {file};
    restore.Verbose = true; // its "created database" line says what may be dropped
    ServiceSettings settings = StageSettings();
    settings.Database = scratch;
    ScratchRestore result;
    try {
        RunService(Pane::Compactar, result.Lines, [&](ServiceClient& c, int workers) {
            restore.ParallelWorkers = workers;
            c.Restore(settings, restore);
        });
    } catch (const DatabaseError&) {
        // The service's own refusal goes into the pane beside the server's lines.
        result.ServiceError = ErrorBoxText(std::current_exception());
        host_.Append(Pane::Compactar, result.ServiceError);
    }
    result.Created = result.Says(QStringLiteral("created database"));
    return result;
}

void UpgradeRun::aCompactarExecute() {
    // From the close of the connection (a network call) to the end of the backup, a stop waits for the
    // server.
    std::optional<StageScope> closeAndBackup(std::in_place, *this, RunStage::Of(RunStage::Kind::Compaction));
    closeAndBackup->ThrowIfRefused();
    const QDateTime t0 = Now();
    host_.Append(Pane::Compactar, QString());
    const QString file = CompactionFileName(PastaBackup, BancoDados, t0);
    {
        std::lock_guard lock(namesMutex_);
        compactionFile_ = file;
    }
    AppendOpening(Pane::Compactar, QString(), file, t0);
    Busy busy(host_);
    // What the verification holds the restored database against: row 1 as the steps left it.
    const std::optional<QString> live = VersionOfRow1(sqlcPrincipal.ExecSQLScalar(kVersionRow1));
    // The watch over the others: an attachment of its own from here to the restore, which also keeps the
    // database open at the server, so that what an attachment costs stays the same all along.
    if (sqlcPrincipal.InTransaction())
        sqlcPrincipal.Commit();
    KeepOutWatch watch(sqlcPrincipal.Params());
    watch.connection.AutoReconnect = false;
    watch.connection.Platform = serverPlatform_;
    const std::int64_t beforeWatch = sqlcPrincipal.NextTransaction();
    watch.connection.Open();
    watch.before = watch.connection.NextTransaction();
    watch.attachCost = watch.before - beforeWatch;
    watch.backupAttachments = std::max(1, ParallelWorkers);
    host_.Append(Pane::Compactar, QStringLiteral("Close Database"));
    sqlcPrincipal.Close();
    host_.Append(Pane::Compactar, QString());
    host_.Append(Pane::Compactar, QStringLiteral("Backup"));

    const QStringList backupLines = BackupToFile(Pane::Compactar, file, boNoGarbageCollect);
    closeAndBackup.reset();
    ThrowOnServerError(backupLines, QStringLiteral("Erro Backup"));
    VerifyBackup(file, t0, live);
    StageScope restoreStage(*this, RunStage::Of(RunStage::Kind::Restore));
    if (restoreStage.Refused()) {
        // The database is untouched and the steps are committed: the restore is not started.
        AppendTimes(Pane::Compactar, t0, Now());
        restoreStage.ThrowIfRefused();
    }
    ThrowIfOthersWrote(watch, t0);
    host_.Append(Pane::Compactar, QString());

    const QStringList restoreLines = RestoreInPlace(file);
    const QDateTime t1 = Now();
    AppendTimes(Pane::Compactar, t0, t1);
    ThrowOnServerError(restoreLines, QStringLiteral("Erro Restaurar"));
}

} // namespace abd
