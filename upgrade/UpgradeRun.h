#pragma once

#include "firebird/DatabaseConnection.h"
#include "firebird/Failure.h"
#include "firebird/ServiceSettings.h"
#include "firebird/StopToken.h"
#include "script/ScriptRunner.h"
#include "upgrade/Maintenance.h"
#include "upgrade/RunEvent.h"
#include "upgrade/RunProgress.h"
#include "upgrade/RunStage.h"
#include "upgrade/UpgradeHost.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace abd {

class ServiceClient;

struct LoginValues {
    QString Servidor;
    QString BancoDados;
    QString Usuario;
    QString Senha;
};

/// What a session runs after the login: the upgrade, or its rehearsal on a copy of the database.
enum class RunKind { Upgrade, Rehearsal };

/// One run, as it is asked for: the login, the menu's two marks (the rehearsal reads neither) and its kind.
struct RunRequest {
    LoginValues Login;
    bool Backup = true;
    bool Compactar = true;
    RunKind Kind = RunKind::Upgrade;
};

/// A run that ended early because the program was asked to end; the work it skipped was never started and
/// nothing half-done was committed.
class RunStopped : public Failure {
public:
    using Failure::Failure;
};

/// How far a run came: when a failure ends it, the phase says which part failed.
enum class RunPhase { Login, Preparing, Backup, Steps, Compaction, Done };

/// The upgrade run behind the update button: login, attachment count, version steps, backup and compaction.
/// Owns the program's one connection and its four upgrade scripts.
class UpgradeRun {
public:
    explicit UpgradeRun(UpgradeHost& host);
    /// The connection and the scripts outlive the stop and the cursor they were lent: they forget both first.
    ~UpgradeRun();

    /// The login dialog's defaults.
    static LoginValues DefaultLogin();
    /// The status text while the program waits for the server's backup or restore before it ends.
    static QString WaitingForServerText();

    /// The whole run on the caller's thread, the login first, with both marks set; failures leave it as
    /// exceptions. The window and the terminal start their runs through a RunSession instead.
    void aAtualizarExecute();
    /// The run up to the login: false when the login did not end with OK.
    bool AskLogin(LoginValues& login);
    /// Shows a new login dialog filled with `values`; false when it did not end with OK. Unset, every login
    /// ends as cancelled.
    std::function<bool(LoginValues& values)> LoginDialog;
    /// The run after the login: attachment count, version, backup (when marked), steps, compaction (when
    /// marked).
    void Proceed(const RunRequest& request);

    /// The rehearsal: the whole upgrade on a scratch copy of the database, while others may still be
    /// attached. The live database is only read (its configuration, and an online backup without garbage
    /// collection); the steps run on a restore of that backup, which is dropped on every way out. Ends with a
    /// summary of what each step would do and how long the real run would take; raises when a step would
    /// fail.
    void Rehearse(const LoginValues& login);

    /// Asks the run to end in order, from any thread: a version step is rolled back (its running statement
    /// cancelled), a backup or restore the server is doing is waited for, and no later stage starts.
    void RequestStop();
    bool StopRequested() const { return stop_.Requested(); }
    /// The run's stop, which its scripts look at; a request through it reaches the run at its next stage or
    /// statement, and RequestStop then cancels what waits at the server.
    StopToken& Stop() { return stop_; }
    /// The stop is what ended the run: it refused a stage, or cancelled what the server was doing for the
    /// run. A failure that a stage met on its own while a stop waited for it (a restore that failed) is not.
    bool StopActed() const { return stopActed_.load(); }
    /// How many commands of the steps failed and were skipped (their steps committed the rest).
    int FailedCommands() const { return failedCommands_.load(); }
    /// The part of the run in progress, or where it ended.
    RunPhase Phase() const { return phase_.load(); }
    /// The stage in work (its Name() is the one OnStageEntry gives); None between stages.
    RunStage CurrentStage() const;
    /// The service settings of this run's server, for a second channel to it: known once the login is taken.
    ServiceSettings ProbeSettings() const;
    /// The run's own attachment while a version step works on it: how to reach its database, and its number
    /// at the server; a zero number outside the steps.
    struct StepAttachment {
        ConnectionSettings Settings;
        ServerPlatform Platform = ServerPlatform::Unknown;
        std::int64_t Id = 0;
    };
    StepAttachment CurrentStepAttachment() const;
    /// The database is shut down for maintenance by this run, and not online again yet.
    bool InMaintenance() const { return maintenance_.load(); }
    /// For the program's end without the run, on a thread that may outlive it: what reads the version in row
    /// 1 on a new attachment (as words; none when it could not be read), and what brings the database online
    /// after the run's maintenance (the text that says it could not; empty when it is online). Both work on
    /// copies of what they need.
    std::function<std::optional<QString>()> VersionReaderAside() const;
    std::function<QString()> OnlineAgainAside() const;

    /// The compaction's backup file, once the compaction has named it; empty before.
    QString CompactionFile() const;
    /// The backup before the version steps.
    void aBackupExecute();
    /// Backup without garbage collection and restore in place.
    void aCompactarExecute();
    /// The server's attachments, as its service manager counts them; learns the server's system on the way.
    int ContarConexoes();
    /// The other attachments to the open database, as the database's monitoring tables list them: the
    /// server's own left out.
    int ContarOutrasConexoes();
    /// The same count over any attachment to the database.
    static int OtherAttachments(DatabaseConnection& connection);
    void AtualizarVersao(int current, int step, ScriptRunner& script);

    DatabaseConnection sqlcPrincipal;
    /// The upgrade scripts sVersao2 onwards, one per step of UpgradeSteps() and in its order, all on
    /// sqlcPrincipal.
    std::vector<std::unique_ptr<ScriptRunner>> sVersao;

    /// How many parallel workers the backups and restores ask for: as many as the server allows, read with
    /// the configuration; 0 where the server has none to give (before Firebird 5).
    int ParallelWorkers = 0;
    std::int32_t VersaoBancoDados = 0;
    std::int32_t VersaoBancoDadosAtual = 0;
    QString Servidor;
    QString BancoDados;
    QString Usuario;
    QString Senha;
    QString PastaBackup;

    /// Called on the run's thread right before each stage starts ("contagem", "backup", "versão 2" to "versão
    /// 5", "compactação", "restauração"), outside every lock: tests stop the run exactly there.
    std::function<void(const QString& stage)> OnStageEntry;

    /// The databases this program shut down and has not brought online yet.
    MaintenanceRecord Maintenance;

    /// The local clock; tests pin it.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    /// The system's locale: its upper-case rules for the user name, its separators for the time stamps.
    QLocale Locale = QLocale::system();

private:
    class StageScope;
    /// Ends the run with RunStopped once a stop was asked for.
    void ThrowIfStopped();
    void ProceedUnguarded(const RunRequest& request);
    void RehearseUnguarded(const LoginValues& login);
    /// Takes the login into the run's fields and the connection; refuses a text that cannot reach the server.
    void TakeLogin(const LoginValues& login);
    /// Refuse, before anything is done, a database name or a backup folder that the server would not get
    /// in its system's bytes; known once the count has told the server's system.
    void RefuseUncarriedDatabase(const QString& consequence);
    void RefuseUncarriedFolder();

    /// Shuts the database down for maintenance, so that from here to the run's end nobody but SYSDBA and
    /// the owner can attach; false when the run must not go on (the refusal has been shown). Lifts first a
    /// shutdown that an earlier run of this program left behind.
    bool EnterMaintenance();
    /// Brings the database online again after the run's maintenance; the text that says it could not (and
    /// what the administrator must run), empty when it is online.
    QString LeaveMaintenance() noexcept;
    std::atomic<bool> maintenance_{false};
    /// What the compaction holds against the restore that replaces the database: an attachment of its own,
    /// kept from before the compaction's backup to right before the restore, and the database's next
    /// transaction when the backup was about to start.
    struct KeepOutWatch;
    /// Raises, with the reason, when since the watch began anybody else wrote to the database or is attached
    /// to it: the restore would throw their work away.
    void ThrowIfOthersWrote(KeepOutWatch& watch, const QDateTime& t0);

    /// The service settings of the attachment count and of both stages.
    ServiceSettings StageSettings() const;
    /// A backup of the database into `file` (verbose, with `options`), or the restore of `file` in place of
    /// the database, through the service manager; the server's lines go to `pane` as they come, and are
    /// returned.
    QStringList BackupToFile(Pane pane, const QString& file, BackupOptions options);
    /// Runs one service operation on a client of its own, each line of its report to the pane as it comes
    /// and into `lines`. The operation is given the parallel workers to ask for; a server that refuses them
    /// at the start is said in the pane, and the operation runs again with none.
    void RunService(Pane pane, QStringList& lines,
                    const std::function<void(ServiceClient&, int workers)>& operation);
    QStringList RestoreInPlace(const QString& file);
    /// Raises `failure` ("Erro Backup", "Erro Restaurar") when the server's lines report an error.
    static void ThrowOnServerError(const QStringList& lines, const QString& failure);
    /// What a restore into a scratch database reported.
    struct ScratchRestore {
        QStringList Lines;    // the server's lines
        QString ServiceError; // the service's own refusal, as the error box would word it; empty when none
        bool Created = false; // the restore created the database: only then is it ever dropped
        /// The lines or the refusal carry `text` (the server's own English words), in any case.
        bool Says(const QString& text) const;
        bool Failed() const;
    };
    /// Restores `file` into the new database `scratch` (never replacing a file that is there), the server's
    /// lines going to the Compactar pane; a refusal of the service is reported, not raised.
    ScratchRestore RestoreIntoScratch(const QString& file, const QString& scratch);
    /// Reads PASTA_BACKUP and the version from CONFIGURAR over the open connection.
    void ReadConfiguration();
    /// Writes the version line; at version 5 or above also that the database is up to date, and returns true.
    bool ReportVersion();
    /// Restores the compaction's backup into a scratch database beside it, opens it and drops it: raises,
    /// with what went wrong, unless the backup has proved it can replace the database.
    /// `live` is row 1's version of the live database after the steps, as words; none when it could not be
    /// read.
    void VerifyBackup(const QString& file, const QDateTime& t0, const std::optional<QString>& live);
    /// A service stage's opening lines in its pane: its caption where it has one, its file, its start.
    void AppendOpening(Pane pane, const QString& caption, const QString& file, const QDateTime& t0);
    /// A stage's closing lines: an empty line, its start, its end and its duration.
    void AppendTimes(Pane pane, const QDateTime& t0, const QDateTime& t1);

    UpgradeHost& host_;
    UpgradeHost::SqlWaitEvents sqlWait_{host_};
    StopToken stop_;
    std::atomic<bool> stopActed_{false};
    std::atomic<RunPhase> phase_{RunPhase::Login};
    std::mutex stageMutex_; // the stage and the script in work, as RequestStop sees them
    RunStage::Kind stageKind_ = RunStage::Kind::None;
    /// The names of the stage and of the compaction's file, as another thread reads them: never behind a stop
    /// request, which may wait on the server under stageMutex_.
    mutable std::mutex namesMutex_;
    RunStage stageName_;
    QString compactionFile_;
    StepAttachment stepAttachment_;
    ServiceSettings probeSettings_;
    ScriptRunner* script_ = nullptr;
    std::atomic<int> failedCommands_{0};
    /// The step in work: its failed commands and the first error's first line, as its console said them.
    int stepFailedCommands_ = 0;
    QString stepFirstError_;
    // How far the run is: planned once the version is known, told each stage's start and work, shown as
    // events at most a few times a second.
    RunProgress progress_;
    QElapsedTimer runClock_;
    int progressSent_ = -1;
    qint64 progressSentAt_ = 0;
    int stepEchoes_ = 0;
    int stepCommands_ = 0;
    /// Plans the stages ahead from the request, the version read and the database's user tables.
    void PlanProgress(bool rehearsal, bool backup, bool compaction);
    void EnterProgress(const RunStage& stage);
    void FinishProgress();
    /// A progress event, when the value moved or a second has passed (always when `force`).
    void ShowProgress(bool force = false);
    /// A line of a backup or a restore, for the progress.
    void ServerLineProgress(const QString& line);
    /// The server's system and version, from its version text (the count asks for it).
    ServerPlatform serverPlatform_ = ServerPlatform::Unknown;
    int serverVersion_ = 0;
    int ReadParallelWorkers();
    bool rehearsing_ = false; // the steps run on the rehearsal's copy
};

} // namespace abd
