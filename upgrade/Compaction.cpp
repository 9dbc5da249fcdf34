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

void UpgradeRun::VerifyBackup(const QString& file, const QDateTime& t0, const std::optional<QString>& live) {
    // A backup that nobody has restored may not restore: an index whose keys collide when it is rebuilt, a
    // disk that fills. Replacing the database with it would leave the database shut down, or gone. It is
    // restored once into a scratch database first; only a restore without error and a database that then
    // opens online, with the live database's row 1, let the replace start.
    const QString scratch = VerificationFileName(file);
    StageScope stage(*this, Stage::Service, RunStage::Of(RunStage::Kind::Verification));
    if (stage.Refused()) {
        AppendTimes(Pane::Compactar, t0, Now());
        stage.ThrowIfRefused();
    }
    host_.Append(Pane::Compactar, QString());
    host_.Append(Pane::Compactar, QStringLiteral("Verificação do backup: restauração em ") + scratch);

    const ScratchRestore restored = RestoreIntoScratch(file, scratch);
    const QString unchanged = QStringLiteral("O banco de dados continua como estava, já na versão 5.");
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
    std::optional<StageScope> closeAndBackup(std::in_place, *this, Stage::Service,
                                             RunStage::Of(RunStage::Kind::Compaction));
    closeAndBackup->ThrowIfRefused();
    const QDateTime t0 = Now();
    host_.Append(Pane::Compactar, QString());
    const QString file = CompactionFileName(PastaBackup, BancoDados, t0);
    {
        std::lock_guard lock(namesMutex_);
        compactionFile_ = file;
    }
    host_.Append(Pane::Compactar, file);
    host_.Append(Pane::Compactar, LogStamp(t0, Locale) + QStringLiteral(" Início"));
    host_.Append(Pane::Compactar, QString());
    Busy busy(host_);
    // What the verification holds the restored database against: row 1 as the steps left it.
    const std::optional<QString> live = VersionOfRow1(sqlcPrincipal.ExecSQLScalar(kVersionRow1));
    host_.Append(Pane::Compactar, QStringLiteral("Close Database"));
    sqlcPrincipal.Close();
    host_.Append(Pane::Compactar, QString());
    host_.Append(Pane::Compactar, QStringLiteral("Backup"));

    const QStringList backupLines = BackupToFile(Pane::Compactar, file, boNoGarbageCollect);
    closeAndBackup.reset();
    ThrowOnServerError(backupLines, QStringLiteral("Erro Backup"));
    VerifyBackup(file, t0, live);
    StageScope restoreStage(*this, Stage::Service, RunStage::Of(RunStage::Kind::Restore));
    if (restoreStage.Refused()) {
        // The database is untouched and the steps are committed: the restore is not started.
        AppendTimes(Pane::Compactar, t0, Now());
        restoreStage.ThrowIfRefused();
    }
    host_.Append(Pane::Compactar, QString());

    const QStringList restoreLines = RestoreInPlace(file);
    const QDateTime t1 = Now();
    AppendTimes(Pane::Compactar, t0, t1);
    ThrowOnServerError(restoreLines, QStringLiteral("Erro Restaurar"));
}

} // namespace abd
