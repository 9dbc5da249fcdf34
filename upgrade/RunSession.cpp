#include "upgrade/RunSession.h"

#include "firebird/Errors.h"
#include "firebird/ServerWait.h"
#include "firebird/ServiceClient.h"
#include "startup/Process.h"
#include "upgrade/BackupNames.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>

namespace abd {

namespace {
/// How often the session looks at the server's silence.
constexpr int kWatchIntervalMs = 500;
/// After the silence limit, what a stop request still gives the run to end in order.
constexpr int kAbandonGraceMs = 5000;
/// A call that waits this long has the server asked on a second channel (or half the silence limit, if less).
constexpr std::chrono::milliseconds kProbeAfter{5000};

std::chrono::seconds SilenceLimitFromEnvironment() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("ABD_SILENCIO_MAXIMO", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 60);
}
} // namespace

RunSession::RunSession(UpgradeHost& host, QObject* parent)
    : QObject(parent), host_(host), queued_(host, this), recorder_(queued_, log_),
      run_(std::make_unique<UpgradeRun>(recorder_)) {
    silenceLimit_ = SilenceLimitFromEnvironment();
    watch_.setInterval(kWatchIntervalMs);
    connect(&watch_, &QTimer::timeout, this, &RunSession::Watch);
}

RunSession::~RunSession() {
    if (!workerDone_)
        run_->RequestStop();
    AwaitBounded([this] { return workerDone_.load() && stopperDone_.load(); });
    if (stopper_.joinable())
        stopper_.join();
    if (worker_.joinable())
        worker_.join();
    EndProbe();
}

void RunSession::AwaitBounded(const std::function<bool()>& done) {
    while (!done()) {
        if (ServerWait::Silence() >= silenceLimit_)
            Abandon();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void RunSession::EndProbe() {
    if (!prober_.joinable())
        return;
    QElapsedTimer waited;
    waited.start();
    while (probe_->running && waited.elapsed() < std::chrono::milliseconds(silenceLimit_).count())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard lock(probe_->mutex);
        if (probe_->running) {
            // Its answer never came: the process ends around it.
            probe_->left = true;
            prober_.detach();
            return;
        }
    }
    if (prober_.joinable())
        prober_.join();
}

void RunSession::Start(const RunRequest& request) {
    if (running_)
        return;
    const LoginValues& login = request.Login;
    log_.Close();
    // A record that cannot be written is said once; the run goes on without it.
    log_.OnWriteFailure = [this](const QString& text) { queued_.RecordProblem(text); };
    if (!log_.Open(QDateTime::currentDateTime(), login.BancoDados))
        host_.RecordProblem(log_.Problem());
    if (request.Kind == RunKind::Rehearsal)
        log_.Write(RecordTag::Run, QStringLiteral("Ensaio. Servidor: %1; banco de dados: %2; usuário: %3")
                                       .arg(login.Servidor, login.BancoDados, login.Usuario));
    else
        log_.Write(RecordTag::Run,
                   QStringLiteral("Servidor: %1; banco de dados: %2; usuário: %3; backup: %4; compactar: %5")
                       .arg(login.Servidor, login.BancoDados, login.Usuario,
                            request.Backup ? QStringLiteral("sim") : QStringLiteral("não"),
                            request.Compactar ? QStringLiteral("sim") : QStringLiteral("não")));
    running_ = true;
    workerDone_ = false;
    silent_ = silenceSaid_ = abandonArmed_ = false;
    stepOutcome_.reset();
    workingSaidFor_.clear();
    watch_.start();
    worker_ = std::thread([this, request] {
        std::exception_ptr error;
        try {
            if (request.Kind == RunKind::Rehearsal)
                run_->Rehearse(request.Login);
            else
                run_->Proceed(request);
        } catch (...) {
            error = std::current_exception();
        }
        if (run_->StopRequested())
            EndConnection();
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const RunStopped&) {
                // Its line in the Atualizar pane says it.
            } catch (...) {
                log_.Write(RecordTag::Error, ErrorBoxText(error));
            }
        }
        log_.Write(RecordTag::Run, QStringLiteral("Fim da execução."));
        queued_.Post([this, error] { Finish(error); });
        workerDone_ = true;
    });
}

void RunSession::Finish(std::exception_ptr error) {
    // The worker has posted this as its last act. The stopper may still be in its cancel call at the server:
    // it is joined once the program is done with the server (CloseConnection), never here.
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    watch_.stop();
    // The host learns of the end the way it learns of everything else, after the last event the run made.
    host_.Show(RunEvent::End(error));
}

void RunSession::RequestStop(const QString& reason) {
    const bool again = !run_->Stop().Request();
    if (running_) {
        log_.Write(RecordTag::Run,
                   (again ? QStringLiteral("Novo pedido de encerramento (%1): o programa termina "
                                           "assim que a atualização parar.")
                          : QStringLiteral("Pedido de encerramento (%1)."))
                       .arg(reason));
        // Cancelling the running statement goes over the network: not from this (the window's) thread. The
        // run has its request after the first one; a repeated request has nothing more to ask of it.
        if (!again) {
            stopperDone_ = false;
            stopper_ = std::thread([this] {
                run_->RequestStop();
                stopperDone_ = true;
            });
        }
        if (silent_)
            ArmAbandon();
    }
}

QString RunSession::StageText() const {
    const QString stage = run_->CurrentStage().Name();
    if (!stage.isEmpty())
        return stage;
    switch (run_->Phase()) {
    case RunPhase::Backup:
        return QStringLiteral("backup");
    case RunPhase::Steps:
        return QStringLiteral("versões");
    case RunPhase::Compaction:
        return QStringLiteral("compactação");
    case RunPhase::Done:
        return QStringLiteral("fechamento da conexão");
    default:
        return QStringLiteral("preparação");
    }
}

void RunSession::Watch() {
    const std::chrono::milliseconds silence = ServerWait::Silence();
    if (silence >= std::min<std::chrono::milliseconds>(kProbeAfter, silenceLimit_ / 2) && !probe_->running)
        Probe();
    if (silence < silenceLimit_) {
        // The server answered again: a stop waits for it as before.
        silent_ = false;
        return;
    }
    if (!silent_) {
        silent_ = true;
        if (!silenceSaid_) {
            silenceSaid_ = true;
            // Through the record's host: on the status bar or the terminal, and in the record.
            recorder_.SetStatus(
                QStringLiteral("O servidor não responde há %1 s (etapa: %2). Fechar o programa "
                               "agora o encerra sem esperar pelo servidor.")
                    .arg(silenceLimit_.count())
                    .arg(StageText()));
        }
    }
    if (run_->StopRequested())
        ArmAbandon();
}

void RunSession::Probe() {
    // The last question has been answered (or refused): its thread ends at once.
    if (prober_.joinable())
        prober_.join();
    probe_->running = true;
    const QString stage = StageText();
    prober_ = std::thread([this, state = probe_, settings = run_->ProbeSettings(),
                           attachment = run_->CurrentStepAttachment(), stage] {
        bool alive = false;
        {
            const ServerWait::Aside aside;
            try {
                if (attachment.Id != 0) {
                    // A step waits on the run's own attachment: the server answering proves nothing about
                    // that attachment's flow (a firewall may have dropped it while the server went on). Only
                    // the server's word that the attachment is still at work counts as an answer.
                    DatabaseConnection look(QStringLiteral("sonda"), attachment.Settings);
                    look.AutoReconnect = false;
                    look.Platform = attachment.Platform;
                    alive = look.ExecSQLScalar(QStringLiteral("SELECT MON$STATE FROM MON$ATTACHMENTS "
                                                              "WHERE MON$ATTACHMENT_ID = %1")
                                                   .arg(attachment.Id))
                                .ToText()
                                .trimmed() == QStringLiteral("1");
                    look.CloseWithoutCommit();
                } else {
                    // The service manager answers while the database's attachment works: a new attachment of
                    // its own, a version query, a detach.
                    GetUsage(settings);
                    alive = true;
                }
            } catch (...) {
                // No answer: the silence goes on.
            }
        }
        std::lock_guard lock(state->mutex);
        if (alive && !state->left) {
            ServerWait::Heard();
            QMetaObject::invokeMethod(
                this, [this, stage] { SayWorking(stage); }, Qt::QueuedConnection);
        }
        state->running = false;
    });
}

void RunSession::SayWorking(const QString& stage) {
    // Once a stage, while the run still waits on it.
    if (!running_ || !ServerWait::Waiting() || stage == workingSaidFor_)
        return;
    workingSaidFor_ = stage;
    recorder_.SetStatus(
        QStringLiteral("O servidor está trabalhando (etapa: %1); o programa espera por ele.").arg(stage));
}

void RunSession::ArmAbandon() {
    if (abandonArmed_)
        return;
    abandonArmed_ = true;
    AskStepOutcome();
    QTimer::singleShot(kAbandonGraceMs, this, [this] {
        if (running_ && ServerWait::Silence() >= silenceLimit_)
            Abandon();
        abandonArmed_ = false;
        // The server answered within the grace: the run ends in order; a new silence arms again.
    });
}

void RunSession::Abandon() {
    const RunStage where = run_->CurrentStage();
    const QString stage = StageText();
    QString text =
        QStringLiteral("O programa terminou sem esperar pelo servidor, que não responde há mais de %1 s "
                       "(etapa: %2).")
            .arg(silenceLimit_.count())
            .arg(stage);
    using K = RunStage::Kind;
    if (where.What == K::Restore)
        text += QStringLiteral(
                    " A restauração da compactação pode não ter terminado: se o banco de dados não abrir, "
                    "restaure-o do backup %1.")
                    .arg(run_->CompactionFile());
    else if (where.What == K::Verification)
        text += QStringLiteral(
                    " O banco de dados não foi alterado pela compactação; o banco de verificação %1 pode "
                    "ter ficado no servidor.")
                    .arg(VerificationFileName(run_->CompactionFile()));
    else if (where.What == K::Compaction)
        text += QStringLiteral(" O banco de dados não foi alterado pela compactação; o backup %1 pode estar "
                               "incompleto.")
                    .arg(run_->CompactionFile());
    else if (where.What == K::Step && where.Rehearsal)
        text += QStringLiteral(
            " Só a cópia do ensaio foi alterada, não o banco de dados; a cópia pode ter ficado no "
            "servidor.");
    else if (where.What == K::Step)
        text += StepLeftText(where);
    else if (run_->InMaintenance())
        text +=
            QStringLiteral(" O banco de dados ficou em manutenção (shutdown): execute o programa de novo, "
                           "que o coloca on-line, ou no servidor: gfix -online %1")
                .arg(run_->BancoDados);
    log_.Write(RecordTag::Error, text);
    if (running_)
        log_.Write(RecordTag::Run, QStringLiteral("Fim da execução."));
    int status = 1;
    if (OnAbandon) {
        status = OnAbandon(text);
    } else {
        std::fprintf(stderr, "%s\n", os::TerminalText(text).constData());
        std::fflush(stderr);
    }
    // The threads that wait on the server cannot be joined: the process ends around them.
    std::_Exit(status);
}

void RunSession::AskStepOutcome() {
    // Whether the server committed the step or not, only the server knows: asked on a new attachment, on a
    // thread of its own, while the run has its last seconds; the database is brought online again too (the
    // step's own attachment, if it still works there, keeps its locks).
    const RunStage where = run_->CurrentStage();
    if (stepOutcome_ || where.What != RunStage::Kind::Step || where.Rehearsal)
        return;
    stepOutcome_ = std::make_shared<StepOutcome>();
    std::thread([readVersion = run_->VersionReaderAside(), onlineAgain = run_->OnlineAgainAside(),
                 outcome = stepOutcome_] {
        const ServerWait::Aside aside;
        std::optional<QString> version = readVersion();
        QString stillShut = onlineAgain();
        std::lock_guard lock(outcome->mutex);
        outcome->version = version;
        outcome->stillShut = stillShut;
        outcome->finished = true;
    }).detach();
}

QString RunSession::StepLeftText(const RunStage& where) {
    // Asked when the stop gave the run its last seconds; else now, for what the end can still wait.
    const bool askedBefore = stepOutcome_ != nullptr;
    AskStepOutcome();
    QElapsedTimer waited;
    waited.start();
    const auto finished = [&] {
        std::lock_guard lock(stepOutcome_->mutex);
        return stepOutcome_->finished;
    };
    while (!askedBefore && !finished() && waited.elapsed() < kAbandonGraceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(stepOutcome_->mutex);
    QString text =
        QStringLiteral(" O resultado da etapa %1 não é conhecido: o servidor pode tê-la gravado ou "
                       "desfeito.")
            .arg(where.Name());
    if (stepOutcome_->finished && stepOutcome_->version)
        text += QStringLiteral(" O banco de dados está na versão %1, como o servidor informou agora.")
                    .arg(*stepOutcome_->version);
    else
        text += QStringLiteral(" Confira a versão do banco de dados antes de executar de novo.");
    if (!stepOutcome_->finished)
        text +=
            QStringLiteral(" O banco de dados pode ter ficado em manutenção (shutdown): execute o programa "
                           "de novo, que o coloca on-line, ou no servidor: gfix -online %1")
                .arg(run_->BancoDados);
    else if (!stepOutcome_->stillShut.isEmpty())
        text += QLatin1Char(' ') + stepOutcome_->stillShut;
    return text;
}

void RunSession::EndConnection() {
    try {
        ReleaseConnection(run_->sqlcPrincipal);
    } catch (...) {
        log_.Write(RecordTag::Error, ErrorBoxText(std::current_exception()));
    }
}

void RunSession::ReleaseConnection(DatabaseConnection& c) {
    // Nothing still active at the end is to be kept: the queries' transaction ends before the steps and every
    // step commits its own work, so what is left is a failed or stopped step's.
    c.CloseWithoutCommit();
}

void RunSession::CloseConnection() {
    watch_.stop();
    // The caller's thread never waits on the server for longer than the silence limit: past it, the program
    // ends without the close (the server drops the attachment, and rolls back what it held, when it notices).
    struct Closing {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    };
    auto closing = std::make_shared<Closing>();
    std::thread closer([this, closing] {
        std::exception_ptr error;
        try {
            if (stopper_.joinable())
                stopper_.join();
            if (worker_.joinable())
                worker_.join();
            ReleaseConnection(run_->sqlcPrincipal);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(closing->mutex);
        closing->error = error;
        closing->finished = true;
        closing->done.notify_all();
    });
    {
        std::unique_lock lock(closing->mutex);
        while (!closing->done.wait_for(lock, std::chrono::milliseconds(kWatchIntervalMs),
                                       [&] { return closing->finished; }))
            if (ServerWait::Silence() >= silenceLimit_)
                Abandon();
    }
    closer.join();
    // The second channel's question is not the connection's: it never keeps the program past the limit.
    EndProbe();
    if (closing->error)
        std::rethrow_exception(closing->error);
}

} // namespace abd
