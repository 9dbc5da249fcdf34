#include "upgrade/UpgradeRun.h"

#include "firebird/ClientLibrary.h"
#include "firebird/Errors.h"
#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"
#include "firebird/ServiceClient.h"
#include "firebird/VersionText.h"
#include "upgrade/BackupNames.h"
#include "upgrade/ErrorLines.h"
#include "upgrade/RunParts.h"
#include "upgrade/UpgradeScripts.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace abd {

namespace {
QString AttachedText(int attached) {
    return QStringLiteral("Usuário conectado: ") + QString::number(attached) +
           QStringLiteral("\n\nSair todos.");
}
} // namespace

UpgradeRun::UpgradeRun(UpgradeHost& host)
    : sqlcPrincipal(QStringLiteral("lortu"), StoredConnectionSettings()), host_(host) {
    sqlcPrincipal.AutoReconnect = true;
    // A stop ends the pauses of a reconnection: the run never waits for a server it has been asked to leave.
    sqlcPrincipal.Stop = &stop_;
    sqlcPrincipal.TransactionIsolation = Isolation::ReadCommitted;
    for (const UpgradeStep& step : UpgradeSteps()) {
        ScriptRunner* s = sVersao
                              .emplace_back(std::make_unique<ScriptRunner>(
                                  QStringLiteral("sVersao") + QString::number(step.Version), &sqlcPrincipal))
                              .get();
        ConfigureUpgradeScript(*s, step);
        s->OnConsolePut = [this](ScriptRunner&, const QString& message, ConsoleKind kind) {
            if (kind == soError && stepFirstError_.isEmpty() && message.startsWith(QStringLiteral("ERROR: ")))
                stepFirstError_ = message.mid(7).section(QLatin1Char('\n'), 0, 0).trimmed();
            host_.ConsolePut(message);
            if (kind == soEcho) {
                progress_.Statements(++stepEchoes_, stepCommands_);
                ShowProgress();
            }
        };
        // A stop asked for just before a pass starts would be forgotten by the pass's start: the pass asks
        // too.
        s->Stop = &stop_;
        s->Cursor = &sqlWait_;
    }
}

UpgradeRun::~UpgradeRun() {
    sqlcPrincipal.Stop = nullptr;
    for (const std::unique_ptr<ScriptRunner>& s : sVersao) {
        s->Stop = nullptr;
        s->Cursor = nullptr;
    }
}

ServiceSettings UpgradeRun::StageSettings() const {
    ServiceSettings s;
    s.Platform = serverPlatform_;
    s.SetHost(Servidor);
    s.Protocol = ipTCPIP;
    s.UserName = Usuario;
    s.Password = Senha;
    s.Database = BancoDados;
    return s;
}

LoginValues UpgradeRun::DefaultLogin() {
    return {kLocalServer, QStringLiteral("LORTU"), QStringLiteral("SYSDBA"), QStringLiteral("pomelarix")};
}

QString UpgradeRun::WaitingForServerText() {
    return QStringLiteral("Aguardando o servidor terminar...");
}

void UpgradeRun::RequestStop() {
    std::lock_guard lock(stageMutex_);
    stop_.Request();
    using K = RunStage::Kind;
    if (RunStage::IsServerJob(stageKind_)) {
        // The server's job runs to its end: a restore stopped half-way would leave no database at all.
        host_.SetStatus(WaitingForServerText());
        return;
    }
    switch (stageKind_) {
    case K::Step:
        stopActed_ = true;
        if (script_)
            script_->AbortJob();
        break;
    case K::Count:
    case K::Reading:
        stopActed_ = true;
        sqlcPrincipal.CancelOperation();
        break;
    default:
        break;
    }
}

void UpgradeRun::ThrowIfStopped() {
    if (!stop_.Requested())
        return;
    stopActed_ = true;
    throw RunStopped(QStringLiteral("Atualização interrompida."));
}

int UpgradeRun::ContarConexoes() {
    ServiceClient client;
    Busy busy(host_);
    ServiceSettings s = StageSettings();
    s.Database.clear();
    const ServerUsage usage = client.GetUsage(s);
    // From here on every name goes to the server in the bytes its system uses.
    serverPlatform_ = ServerPlatformOf(usage.ServerVersion);
    serverVersion_ = ParseVersionText(usage.ServerVersion);
    sqlcPrincipal.Platform = serverPlatform_;
    return usage.Attachments;
}

int UpgradeRun::ContarOutrasConexoes() {
    return OtherAttachments(sqlcPrincipal);
}

int UpgradeRun::OtherAttachments(DatabaseConnection& connection) {
    // A server in Classic mode runs each attachment in a process of its own, and its service manager counts
    // only its own: the database's monitoring tables see them all. The server's own attachments (garbage
    // collector, cache writer) carry a system flag from ODS 12 on; older servers list none of theirs.
    const bool systemFlag = connection
                                .ExecSQLScalar(QStringLiteral(
                                    "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                    "'MON$ATTACHMENTS' AND RDB$FIELD_NAME = 'MON$SYSTEM_FLAG'"))
                                .ToInteger() > 0;
    QString sql =
        QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    if (systemFlag)
        sql += QStringLiteral(" AND COALESCE(MON$SYSTEM_FLAG, 0) = 0");
    return connection.ExecSQLScalar(sql).ToInteger();
}

void UpgradeRun::RefuseUncarriedFolder() {
    const ClientInfo info = InfoOf(ClientLibrary::Load(), serverPlatform_);
    RefuseUncarried(QStringLiteral("A pasta de backup de CONFIGURAR (PASTA_BACKUP)"), PastaBackup, false,
                    QStringLiteral("Nada foi alterado."), {info.ServiceNames()});
}

void UpgradeRun::RefuseUncarriedDatabase(const QString& consequence) {
    const ClientInfo info = InfoOf(ClientLibrary::Load(), serverPlatform_);
    RefuseUncarried(QStringLiteral("O campo Banco Dados"), BancoDados, false, consequence,
                    {info.DatabaseText(), info.ServiceNames()});
}

void UpgradeRun::aAtualizarExecute() {
    RunRequest request;
    if (AskLogin(request.Login))
        Proceed(request);
}

bool UpgradeRun::AskLogin(LoginValues& login) {
    VersaoBancoDadosAtual = TargetVersion();
    login = DefaultLogin();
    return LoginDialog && LoginDialog(login);
}

void UpgradeRun::Proceed(const RunRequest& request) {
    try {
        ProceedUnguarded(request);
    } catch (...) {
        // Whatever ended the run once a stop was asked for (a cancelled statement too) ended it for the stop.
        if (stop_.Requested())
            host_.Append(Pane::Atualizar, QStringLiteral("Atualização interrompida."));
        // Every way out leaves the database open to its users again.
        if (sqlcPrincipal.Connected())
            try {
                sqlcPrincipal.CloseWithoutCommit();
            } catch (...) {
                sqlcPrincipal.Disconnect();
            }
        const QString stillShut = LeaveMaintenance();
        if (!stillShut.isEmpty())
            host_.Append(Pane::Atualizar, stillShut);
        throw;
    }
}

void UpgradeRun::TakeLogin(const LoginValues& login) {
    VersaoBancoDadosAtual = TargetVersion();
    phase_ = RunPhase::Preparing;
    sqlcPrincipal.SetParam(QStringLiteral("Server"), login.Servidor);
    sqlcPrincipal.SetParam(QStringLiteral("Database"), login.BancoDados);
    sqlcPrincipal.SetParam(QStringLiteral("User_Name"), login.Usuario);
    sqlcPrincipal.SetParam(QStringLiteral("Password"), login.Senha);
    // What a rehearsal set for its reading of the live database never carries over to a run.
    sqlcPrincipal.SetParam(QStringLiteral("NoGarbageCollect"), QString());
    sqlcPrincipal.ReadOnly = false;
    Servidor = login.Servidor;
    BancoDados = login.BancoDados;
    failedCommands_ = 0;
    // Learnt anew from each run's server.
    serverPlatform_ = ServerPlatform::Unknown;
    serverVersion_ = 0;
    ParallelWorkers = 0;
    sqlcPrincipal.Platform = serverPlatform_;
    Usuario = Locale.toUpper(login.Usuario);
    Senha = login.Senha;

    // A name that the client library would change on the way (or replace) is refused before anything is done.
    // The database's name waits for the server's system, which the first service query tells.
    const QString nothingDone = QStringLiteral("Nada foi feito.");
    const ClientInfo info = InfoOf(ClientLibrary::Load());
    const auto credentials = {info.DatabaseText(), info.ServiceText()};
    RefuseUncarried(QStringLiteral("O campo Servidor"), login.Servidor, false, nothingDone, credentials);
    RefuseUncarried(QStringLiteral("O campo Usuário"), login.Usuario, false, nothingDone, credentials);
    RefuseUncarried(QStringLiteral("O campo Usuário"), Usuario, false, nothingDone, credentials);
    RefuseUncarried(QStringLiteral("O campo Senha"), login.Senha, true, nothingDone, credentials);
    ServiceSettings probe = StageSettings();
    probe.Database.clear();
    std::lock_guard lock(namesMutex_);
    probeSettings_ = probe;
}

void UpgradeRun::ProceedUnguarded(const RunRequest& request) {
    TakeLogin(request.Login);
    progress_ = RunProgress();
    progress_.Plan(RunProgress::PlanFor(false, request.Backup, request.Compactar,
                                        static_cast<int>(UpgradeSteps().size())),
                   1);
    progressSent_ = -1;
    runClock_.start();

    {
        StageScope stage(*this, RunStage::Of(RunStage::Kind::Count));
        stage.ThrowIfRefused();
        const int attached = ContarConexoes();
        if (attached >= 1) {
            host_.Information(AttachedText(attached));
            sqlcPrincipal.Close();
            return;
        }
        ThrowIfStopped();
        RefuseUncarriedDatabase(QStringLiteral("Nada foi feito."));

        sqlcPrincipal.Open();
        // The service manager of a Classic server sees none of the others: the database itself is asked.
        int others = ContarOutrasConexoes();
        if (others < 1) {
            // The shutdown needs the database to itself: the run's own attachment goes first, and comes back
            // once nobody else can. SYSDBA or the owner may still have come in between: asked again.
            sqlcPrincipal.CloseWithoutCommit();
            ThrowIfStopped();
            if (!EnterMaintenance())
                return;
            sqlcPrincipal.Open();
            others = ContarOutrasConexoes();
        }
        if (others >= 1) {
            // Only read: nothing to keep.
            sqlcPrincipal.CloseWithoutCommit();
            const QString stillShut = LeaveMaintenance();
            if (!stillShut.isEmpty())
                throw Failure(stillShut);
            host_.Information(AttachedText(others));
            return;
        }
        ThrowIfStopped();
        host_.HideUpdateCommand();
        host_.Append(Pane::Atualizar, QStringLiteral("-----------------"));
        ReadConfiguration();
        PlanProgress(false, request.Backup, request.Compactar);
        // The queries' transaction ends here, so that every version step runs in a transaction of its own
        // whose commit is a real one: a success line never stands for work that a later close might fail to
        // commit.
        if (sqlcPrincipal.InTransaction())
            sqlcPrincipal.Commit();
    }
    if (ReportVersion()) {
        // The connection stays open until the program ends; the others may come in again.
        const QString stillShut = LeaveMaintenance();
        if (!stillShut.isEmpty())
            throw Failure(stillShut);
        return;
    }

    if (request.Backup || request.Compactar)
        RefuseUncarriedFolder();
    ThrowIfStopped();
    if (request.Backup) {
        const QString line = QStringLiteral("Backup versão ") + QString::number(VersaoBancoDados);
        host_.Append(Pane::Atualizar, QString());
        host_.Append(Pane::Atualizar, line);
        host_.Append(Pane::Backup, line);
        phase_ = RunPhase::Backup;
        aBackupExecute();
    }
    ThrowIfStopped();
    phase_ = RunPhase::Steps;
    host_.Append(Pane::Atualizar, QString());
    for (std::size_t i = 0; i < sVersao.size(); ++i)
        AtualizarVersao(VersaoBancoDados, UpgradeSteps()[i].Version, *sVersao[i]);
    if (request.Compactar) {
        ThrowIfStopped();
        host_.Append(Pane::Atualizar, QString());
        host_.Append(Pane::Atualizar, QStringLiteral("Compactar"));
        phase_ = RunPhase::Compaction;
        aCompactarExecute();
    }
    sqlcPrincipal.Close();
    // Never "Concluído" for a database that the others still cannot enter.
    const QString stillShut = LeaveMaintenance();
    if (!stillShut.isEmpty())
        throw Failure(stillShut);
    phase_ = RunPhase::Done;
    FinishProgress();
    host_.SetStatus(QStringLiteral("Concluído."));
    host_.Concluded();
}

namespace {
// The server's refusals of a properties request: somebody is still attached (no shutdown), and a mode that
// the database is in already (a shutdown of a database shut down, the return of one online).
constexpr std::int32_t kShutdownFailed = 335544557;
constexpr std::int32_t kModeInvalid = 335544835;

QString StillShutText(const QString& database, const QString& why) {
    return QStringLiteral(
               "ATENÇÃO: o banco de dados %1 ficou em manutenção (shutdown), fechado para os outros "
               "usuários: o servidor não o colocou on-line (%2). Execute este programa de novo quando "
               "o servidor responder, ou coloque-o on-line no servidor: gfix -online %1")
        .arg(database, why);
}

std::int32_t ErrorCodeOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError& e) {
        return e.ErrorCode();
    } catch (...) {
        return 0;
    }
}
} // namespace

bool UpgradeRun::EnterMaintenance() {
    ServiceSettings settings = StageSettings();
    const auto setMode = [&](DatabaseMode mode) {
        ServiceClient client;
        client.SetMode(settings, mode);
    };
    const bool previouslyOurs = Maintenance.Holds(Servidor, BancoDados);
    for (int attempt = 0;; ++attempt) {
        // Written before the shutdown: a run that never gets to lift it leaves the line for the next one.
        Maintenance.Add(Servidor, BancoDados);
        std::exception_ptr refused;
        try {
            setMode(DatabaseMode::Maintenance);
            maintenance_ = true;
            return true;
        } catch (const DatabaseError&) {
            refused = std::current_exception();
        }
        const std::int32_t code = ErrorCodeOf(refused);
        if (code == kShutdownFailed) {
            Maintenance.Remove(Servidor, BancoDados);
            // Somebody is attached whom the service manager did not count (each attachment of a Classic
            // server is a process of its own): the database says how many.
            int others = 1;
            try {
                sqlcPrincipal.Open();
                others = std::max(1, ContarOutrasConexoes());
                sqlcPrincipal.CloseWithoutCommit();
            } catch (const AccessError&) {
                sqlcPrincipal.Disconnect();
            }
            host_.Information(AttachedText(others));
            return false;
        }
        if (code == kModeInvalid && attempt == 0 && previouslyOurs) {
            // A run of this program shut it down and could not bring it online (the server was lost, the
            // program was killed): it is brought online now, and shut down again for this run.
            setMode(DatabaseMode::Online);
            host_.Append(Pane::Atualizar,
                         QStringLiteral("O banco de dados tinha ficado em manutenção desde uma execução "
                                        "anterior deste programa; foi colocado on-line de novo."));
            continue;
        }
        Maintenance.Remove(Servidor, BancoDados);
        if (code == kModeInvalid)
            host_.Information(
                QStringLiteral(
                    "O banco de dados %1 está em manutenção (shutdown), feita por outro programa ou "
                    "pelo administrador, e este programa não desfaz o que não fez. Quando for a hora, "
                    "coloque-o on-line no servidor (gfix -online) e atualize de novo.\n\nNada foi "
                    "feito.")
                    .arg(BancoDados));
        else
            host_.Information(
                QStringLiteral("O servidor não colocou o banco de dados em manutenção (%1). Sem isso, outros "
                               "usuários poderiam entrar durante a atualização e perder o que gravassem.\n\n"
                               "Nada foi feito.")
                    .arg(ErrorBoxText(refused)));
        return false;
    }
}

QString UpgradeRun::LeaveMaintenance() noexcept {
    if (!maintenance_)
        return {};
    const QString stillShut = OnlineAgainAside()();
    if (stillShut.isEmpty())
        maintenance_ = false;
    return stillShut;
}

void UpgradeRun::ReadConfiguration() {
    PastaBackup =
        sqlcPrincipal.ExecSQLScalar(QStringLiteral("SELECT PASTA_BACKUP FROM CONFIGURAR WHERE ID = 1"))
            .ToText();
    VersaoBancoDados = sqlcPrincipal.ExecSQLScalar(kVersionRow1).ToInteger();
    ParallelWorkers = ReadParallelWorkers();
}

int UpgradeRun::ReadParallelWorkers() {
    // From Firebird 5 on a backup or a restore may use parallel workers, as many as the server's
    // MaxParallelWorkers allows (1 unless its administrator raised it); older servers know no such request.
    if (serverVersion_ < 500000000)
        return 0;
    try {
        const Value allowed = sqlcPrincipal.ExecSQLScalar(QStringLiteral(
            "SELECT RDB$CONFIG_VALUE FROM RDB$CONFIG WHERE RDB$CONFIG_NAME = 'MaxParallelWorkers'"));
        bool ok = false;
        const int workers = allowed.ToText().trimmed().toInt(&ok);
        return ok && workers > 0 ? workers : 0;
    } catch (const AccessError&) {
        // Not to be read: the server's own default, one worker.
        return 0;
    }
}

bool UpgradeRun::ReportVersion() {
    host_.Append(Pane::Atualizar, QStringLiteral("Banco dados versão ") + QString::number(VersaoBancoDados));
    if (VersaoBancoDados < VersaoBancoDadosAtual)
        return false;
    host_.Append(Pane::Atualizar, QString());
    host_.Append(Pane::Atualizar, QStringLiteral("Banco dados já esta atualizado."));
    phase_ = RunPhase::Done;
    FinishProgress();
    return true;
}

void UpgradeRun::AtualizarVersao(int current, int step, ScriptRunner& script) {
    if (current >= step)
        return;
    StageScope stage(*this, RunStage::OfStep(step, rehearsing_), &script);
    stage.ThrowIfRefused();
    stepFirstError_.clear();
    stepFailedCommands_ = 0;
    stepCommands_ = script.EchoedCommands();
    sqlcPrincipal.StartTransaction();
    {
        // What a look from elsewhere needs to tell whether this attachment still works at the server.
        std::lock_guard lock(namesMutex_);
        stepAttachment_ = {sqlcPrincipal.Params(), serverPlatform_, sqlcPrincipal.AttachmentId()};
    }
    struct Unpublish {
        UpgradeRun& run;
        ~Unpublish() {
            std::lock_guard lock(run.namesMutex_);
            run.stepAttachment_.Id = 0;
        }
    } unpublish{*this};
    try {
        script.ValidateAll();
        ThrowIfStopped();
        script.ExecuteAll();
        // A stop that came while the script ran has skipped its remaining statements: nothing is committed.
        ThrowIfStopped();
        // When the connection was lost in the middle of the script, this commit fails: the connection keeps
        // the step's transaction as lost until it is rolled back below.
        sqlcPrincipal.Commit();
        host_.Append(Pane::Atualizar, StepNumber(step) + QStringLiteral(" versão atualizada com sucesso."));
        // The step's failing commands were reported and skipped, and the rest committed: said, never hidden
        // behind the success line.
        stepFailedCommands_ = script.TotalErrors();
        if (stepFailedCommands_ > 0) {
            failedCommands_ += stepFailedCommands_;
            host_.Append(
                Pane::Atualizar,
                QStringLiteral("Atenção: %1 e não %2 na versão %3; veja as linhas ERROR no painel SQL.")
                    .arg(Commands(stepFailedCommands_, QStringLiteral("falhou"), QStringLiteral("falharam")),
                         stepFailedCommands_ == 1 ? QStringLiteral("foi aplicado")
                                                  : QStringLiteral("foram aplicados"))
                    .arg(step));
        }
    } catch (...) {
        host_.Append(Pane::Atualizar, StepNumber(step) + QStringLiteral(" Erro: versão não foi atualizada."));
        sqlcPrincipal.Rollback();
        throw;
    }
    sqlcPrincipal.Close();
    sqlcPrincipal.Open();
}

void UpgradeRun::aBackupExecute() {
    StageScope stage(*this, RunStage::Of(RunStage::Kind::Backup));
    stage.ThrowIfRefused();
    const QDateTime t0 = Now();
    const QString file = BackupStageFileName(PastaBackup, BancoDados, t0, VersaoBancoDados);
    AppendOpening(Pane::Backup, QStringLiteral("Backup:"), file, t0);
    Busy busy(host_);
    const QStringList serverLines = BackupToFile(Pane::Backup, file, 0);
    const QDateTime t1 = Now();
    AppendTimes(Pane::Backup, t0, t1);
    ThrowOnServerError(serverLines, QStringLiteral("Erro Backup"));
}

void UpgradeRun::RunService(Pane pane, QStringList& lines,
                            const std::function<void(ServiceClient&, int workers)>& operation) {
    int workers = ParallelWorkers;
    if (workers > 0)
        host_.Append(
            pane,
            QStringLiteral("Trabalhadores paralelos: %1 (MaxParallelWorkers do servidor).").arg(workers));
    for (;;) {
        ServiceClient client;
        client.OnProgress = [&](ServiceClient&, const QString& line) {
            lines << line;
            host_.Append(pane, line);
            ServerLineProgress(line);
        };
        try {
            operation(client, workers);
            return;
        } catch (const DatabaseError&) {
            // Refused before the server did anything (no line of its report): the same request without them.
            if (workers == 0 || !lines.isEmpty())
                throw;
            host_.Append(pane,
                         QStringLiteral("O servidor recusou os trabalhadores paralelos (%1); segue com um.")
                             .arg(ErrorBoxText(std::current_exception())));
            workers = 0;
            ParallelWorkers = 0;
        }
    }
}

void UpgradeRun::PlanProgress(bool rehearsal, bool backup, bool compaction) {
    const int steps = static_cast<int>(
        std::count_if(UpgradeSteps().begin(), UpgradeSteps().end(),
                      [this](const UpgradeStep& step) { return step.Version > VersaoBancoDados; }));
    int tables = 1;
    try {
        tables = sqlcPrincipal
                     .ExecSQLScalar(
                         QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, "
                                        "0) = 0 AND RDB$VIEW_BLR IS NULL"))
                     .ToInteger();
    } catch (const AccessError&) {
        // The progress counts tables only for its own estimate: without them it counts stages.
    }
    progress_.Plan(RunProgress::PlanFor(rehearsal, backup, compaction, steps), tables);
    progress_.Enter(rehearsal ? RunStage::Kind::Reading : RunStage::Kind::Count);
}

void UpgradeRun::EnterProgress(const RunStage& stage) {
    progress_.Enter(stage.What);
    progress_.StageName = stage.Rehearsal ? stage.Name() + QStringLiteral(" (cópia)") : stage.Name();
    stepEchoes_ = 0;
    ShowProgress(true);
}

void UpgradeRun::FinishProgress() {
    progress_.Finish();
    progress_.StageName = QStringLiteral("fim");
    ShowProgress(true);
}

void UpgradeRun::ServerLineProgress(const QString& line) {
    progress_.ServerLine(line);
    ShowProgress();
}

void UpgradeRun::ShowProgress(bool force) {
    const int permille = progress_.Permille();
    const qint64 now = runClock_.isValid() ? runClock_.elapsed() : 0;
    if (!force && (permille == progressSent_ ? now - progressSentAt_ < 1000 : now - progressSentAt_ < 200))
        return;
    progressSent_ = permille;
    progressSentAt_ = now;
    const std::optional<qint64> left = progress_.RemainingMs(now);
    host_.Show(RunEvent::Progress(permille, progress_.StageName, left ? *left : -1));
}

QStringList UpgradeRun::BackupToFile(Pane pane, const QString& file, BackupOptions options) {
    BackupRequest request;
    request.BackupFiles = {file};
    request.Verbose = true;
    request.Options = options;
    QStringList lines;
    RunService(pane, lines, [&](ServiceClient& c, int workers) {
        request.ParallelWorkers = workers;
        c.Backup(StageSettings(), request);
    });
    return lines;
}

QStringList UpgradeRun::RestoreInPlace(const QString& file) {
    RestoreRequest request;
    request.BackupFiles = {file};
    request.Verbose = true;
    request.Options = roReplace;
    QStringList lines;
    RunService(Pane::Compactar, lines, [&](ServiceClient& c, int workers) {
        request.ParallelWorkers = workers;
        c.Restore(StageSettings(), request);
    });
    return lines;
}

void UpgradeRun::ThrowOnServerError(const QStringList& lines, const QString& failure) {
    if (HasErrorMarker(lines))
        throw Failure(failure);
}

RunStage UpgradeRun::CurrentStage() const {
    std::lock_guard lock(namesMutex_);
    return stageName_;
}

ServiceSettings UpgradeRun::ProbeSettings() const {
    std::lock_guard lock(namesMutex_);
    return probeSettings_;
}

UpgradeRun::StepAttachment UpgradeRun::CurrentStepAttachment() const {
    std::lock_guard lock(namesMutex_);
    return stepAttachment_;
}

std::function<std::optional<QString>()> UpgradeRun::VersionReaderAside() const {
    return [where = CurrentStepAttachment()]() -> std::optional<QString> {
        try {
            DatabaseConnection c(QStringLiteral("versao"), where.Settings);
            c.AutoReconnect = false;
            c.Platform = where.Platform;
            const std::optional<QString> version = VersionOfRow1(c.ExecSQLScalar(kVersionRow1));
            c.CloseWithoutCommit();
            return version;
        } catch (...) {
            return std::nullopt;
        }
    };
}

std::function<QString()> UpgradeRun::OnlineAgainAside() const {
    if (!maintenance_)
        return [] { return QString(); };
    return [settings = StageSettings(), record = Maintenance, server = Servidor,
            database = BancoDados]() mutable {
        try {
            try {
                ServiceClient client;
                client.SetMode(settings, DatabaseMode::Online);
            } catch (const DatabaseError&) {
                // A database that the restore replaced comes back online by itself.
                if (ErrorCodeOf(std::current_exception()) != kModeInvalid)
                    throw;
            }
            record.Remove(server, database);
            return QString();
        } catch (...) {
            return StillShutText(database, ErrorBoxText(std::current_exception()));
        }
    };
}

QString UpgradeRun::CompactionFile() const {
    std::lock_guard lock(namesMutex_);
    return compactionFile_;
}

void UpgradeRun::AppendOpening(Pane pane, const QString& caption, const QString& file, const QDateTime& t0) {
    if (!caption.isEmpty())
        host_.Append(pane, caption);
    host_.Append(pane, file);
    host_.Append(pane, LogStamp(t0, Locale) + QStringLiteral(" Início"));
    host_.Append(pane, QString());
}

void UpgradeRun::AppendTimes(Pane pane, const QDateTime& t0, const QDateTime& t1) {
    host_.Append(pane, QString());
    host_.Append(pane, LogStamp(t0, Locale) + QStringLiteral(" Início"));
    host_.Append(pane, LogStamp(t1, Locale) + QStringLiteral(" Fim"));
    host_.Append(pane, DurationStamp(t0.msecsTo(t1)) + QStringLiteral(" Tempo"));
}

} // namespace abd
