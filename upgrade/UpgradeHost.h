#pragma once

#include "script/ScriptRunner.h"
#include "upgrade/RunEvent.h"

#include <QString>

namespace abd {

/// Where the run shows what it does (the window, the terminal, the record): one stream of events, and nothing
/// the run asks back; the login is asked for before the run starts.
class UpgradeHost {
public:
    virtual ~UpgradeHost() = default;
    /// Everything the run shows, one event at a time, in the order it shows it.
    virtual void Show(const RunEvent& event) = 0;

    // The run's words for its events.
    void Information(const QString& text) { Show(RunEvent::Of(RunEvent::Kind::Information, text)); }
    void Concluded() { Show(RunEvent::Of(RunEvent::Kind::Concluded)); }
    void Append(Pane pane, const QString& line) { Show(RunEvent::Line(pane, line)); }
    void SetStatus(const QString& text) { Show(RunEvent::Of(RunEvent::Kind::Status, text)); }
    void ConsolePut(const QString& message) { Show(RunEvent::Of(RunEvent::Kind::Console, message)); }
    /// The server's report lines of the backup stage and of the compaction.
    void ProgressBackup(const QString& line) { Append(Pane::Backup, line); }
    void ProgressCompactar(const QString& line) { Append(Pane::Compactar, line); }
    void HideUpdateCommand() { Show(RunEvent::Of(RunEvent::Kind::HideUpdateCommand)); }
    void SetBusy(bool busy) { Show(RunEvent::Busy(busy)); }
    /// The scripts' SQL-wait cursor, as events of the run.
    class SqlWaitEvents : public WaitCursor {
    public:
        explicit SqlWaitEvents(UpgradeHost& host) : host_(host) {}
        void Show() override { host_.Show(RunEvent::SqlWait(true)); }
        void HideAfter(int milliseconds) override { host_.Show(RunEvent::SqlWait(false, milliseconds)); }

    private:
        UpgradeHost& host_;
    };
    /// Said once, in the status bar and the Atualizar pane unless the host says it elsewhere (the terminal,
    /// on standard error).
    void RecordProblem(const QString& text) { Show(RunEvent::Of(RunEvent::Kind::RecordProblem, text)); }
};

} // namespace abd
