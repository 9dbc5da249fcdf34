#pragma once

#include "upgrade/UpgradeRun.h"

#include <QObject>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace abd {

/// The run's host on a terminal: every line the four panes and the status bar would show goes to standard
/// output once, as the panes show it, after the name of its pane ("[atualizar] Banco dados versão 1"); the
/// boxes' texts go there too, under "[mensagem]". Used on the program's main thread.
///
/// The lines are written by a thread of their own, in order: a reader that does not read (a pager left
/// unscrolled) delays them, never the main thread, which goes on serving the stop signals and the timers.
///
/// The progress line goes to standard error when that is a terminal. When standard output is the same
/// terminal, the writer draws it too, in the stream's order: it clears it, writes a pane line, and draws it
/// again below, so that no pane line ever starts on the progress line; a stage's progress shows only after
/// that stage's first line.
class ConsoleHost : public UpgradeHost {
public:
    /// `shared`: standard output and standard error are one terminal (unset: as the system says).
    explicit ConsoleHost(std::FILE* out = stdout, std::optional<bool> shared = std::nullopt);
    /// Leaves the writer to itself if it still waits on a reader (FinishOutput has bounded that wait).
    ~ConsoleHost() override;
    ConsoleHost(const ConsoleHost&) = delete;
    ConsoleHost& operator=(const ConsoleHost&) = delete;

    /// The refusal box was shown: others are attached.
    bool Refused() const { return refused_; }

    /// Called once, on the main thread, when a write to the output fails (a pipe whose reader has gone, a
    /// closed terminal): the person has left. Nothing more is written there.
    std::function<void()> OnOutputGone;
    /// Called when the run has ended, with what ended it (null when it ended normally).
    std::function<void(std::exception_ptr error)> OnEnded;

    /// Every line and box under its tag, as the record writes it; the record's own problem on standard error,
    /// which the person reads even when the output goes to a file.
    void Show(const RunEvent& event) override;

    /// Waits until every line has been written, at most `bound`; false when lines were still held for a
    /// reader that does not read, and are given up (the record has them all).
    bool FinishOutput(std::chrono::milliseconds bound);

private:
    void Print(const QString& tag, const QString& text);
    /// Hands a pane line, or a progress line of a shared terminal, to the writer (`kind`: Writer::Item's).
    void Queue(int kind, QByteArray bytes);
    /// On a terminal's standard error, one line that rewrites itself; nothing elsewhere.
    void ShowProgress(const RunEvent& event);

    struct Writer;
    std::shared_ptr<Writer> writer_;
    QObject context_; // the main thread's, for the writer's word that the output is gone
    std::thread thread_;
    bool refused_ = false;
    bool progressShown_ = false;
    bool shared_ = false;   // the writer draws the progress line, between the pane lines
    QString progressStage_; // the stage of the last progress line
};

} // namespace abd
