#pragma once

#include "upgrade/QueuedHost.h"
#include "upgrade/RunLog.h"
#include "upgrade/UpgradeRun.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace abd {

/// The upgrade run hosted so that its host's thread never waits on the server: it starts from a request whose
/// login the host has asked for, and runs on a thread of its own, every line recorded in the run's log file.
/// A stop is a request that the run honours in order (UpgradeRun::RequestStop), never a killed thread.
class RunSession : public QObject {
    Q_OBJECT
public:
    /// `host` is the window (or the terminal), used on this object's thread.
    explicit RunSession(UpgradeHost& host, QObject* parent = nullptr);
    /// Waits for a run in progress, which it asks to stop, as long as the server answers: past the silence
    /// limit the program ends without it. A second channel's question that the server never answers is left
    /// to itself.
    ~RunSession() override;

    UpgradeRun& Run() { return *run_; }

    /// Starts the run that the request asks for, after its login; the record of the run is opened first.
    void Start(const RunRequest& request);
    bool Running() const { return running_; }
    /// What the program shows where the system lists what holds the user's session from ending, while a run
    /// works.
    static QString HoldsSessionText() {
        return QStringLiteral(
            "O banco de dados do Lortu está sendo atualizado: espere o fim da atualização.");
    }

    /// Asks for the program's end: the run in progress ends in order; `reason` goes into the record. Returns
    /// at once: the request is the run's stop token, which its next stage or statement sees; what waits at
    /// the server is cancelled from a thread of its own. A later request is only recorded. A stopped run
    /// stays stopped.
    void RequestStop(const QString& reason);
    bool StopRequested() const { return run_->StopRequested(); }

    /// The program is done with the server: on a thread of its own, rolls back what a failed or stopped step
    /// may have left active and closes the connection, and waits. Raises what the rollback or the close
    /// raises.
    void CloseConnection();

    /// The process ends without waiting for the server: `text` says what is known (the stage; for the
    /// compaction's restore, the backup file to restore from) and is in the record already. Called on this
    /// thread; returns the exit status. Unset, the text goes to standard error and the status is 1.
    std::function<int(const QString& text)> OnAbandon;

    /// The record of the last run; empty when none was written.
    QString LogFileName() const { return log_.FileName(); }

    /// Every pane line as the run writes it, on the run's thread, before the host shows it.
    void SetLineTap(std::function<void(Pane pane, const QString& line)> tap) {
        recorder_.LineTap = std::move(tap);
    }

private:
    void Finish(std::exception_ptr error);
    /// Looks at the server's silence while the run waits on it.
    void Watch();
    /// Asks the server on a second channel whether it is alive, from a thread of its own; an answer counts as
    /// heard, and the status bar says the server is working.
    void Probe();
    void SayWorking(const QString& stage);
    /// A stop after the limit: the run has a few seconds to end in order, then the program ends without it.
    void ArmAbandon();
    [[noreturn]] void Abandon();
    QString StageText() const;
    /// What the end without the server says of a step of the run: its outcome unknown, the version the
    /// server reports now on a new attachment, and whether the database is online again.
    QString StepLeftText(const RunStage& where);
    /// Starts asking the server, on a thread of its own, for what the end without it says of a step.
    void AskStepOutcome();
    struct StepOutcome {
        std::mutex mutex;
        bool finished = false;
        std::optional<QString> version;
        QString stillShut;
    };
    std::shared_ptr<StepOutcome> stepOutcome_;
    /// Waits on this thread until `done`; a server silent for the limit ends the program without it.
    void AwaitBounded(const std::function<bool()>& done);
    /// Joins the second channel once its question is answered, or leaves it to itself after the silence
    /// limit: its own calls do not count as waiting on the server, so nothing else bounds them.
    void EndProbe();
    void EndConnection();
    static void ReleaseConnection(DatabaseConnection& connection);

    UpgradeHost& host_;
    QueuedHost queued_;
    RunLog log_;
    RecordingHost recorder_;
    std::unique_ptr<UpgradeRun> run_;
    std::thread worker_;
    std::thread stopper_; // carries a stop request to the run, which may cancel at the server
    std::thread prober_;  // the second channel's question, while a call waits long
    /// What the question's thread shares with the session; once the session has left it, the thread touches
    /// nothing of the session.
    struct ProbeState {
        std::mutex mutex;
        bool left = false;
        std::atomic<bool> running{false};
    };
    std::shared_ptr<ProbeState> probe_ = std::make_shared<ProbeState>();
    std::atomic<bool> workerDone_{true};
    std::atomic<bool> stopperDone_{true};
    QString workingSaidFor_; // the stage for which the status bar said the server is working
    bool running_ = false;
    /// A wait on the server longer than this is said once (status bar, terminal, record); from then on a stop
    /// request ends the program within seconds, without waiting for the server. 60 s, unless the environment
    /// variable ABD_SILENCIO_MAXIMO gives another number of seconds.
    std::chrono::seconds silenceLimit_{60};
    QTimer watch_;
    /// The server has not answered for the limit, and still has not.
    bool silent_ = false;
    bool silenceSaid_ = false;
    bool abandonArmed_ = false;
};

} // namespace abd
