#pragma once

#include "upgrade/UpgradeRun.h"

#include <cstdio>
#include <functional>

namespace abd {

/// The run's host on a terminal: every line the four panes and the status bar would show goes to standard
/// output once, as the panes show it, after the name of its pane ("[atualizar] Banco dados versão 1"); the
/// boxes' texts go there too, under "[mensagem]". Used on the program's main thread.
class ConsoleHost : public UpgradeHost {
public:
    explicit ConsoleHost(std::FILE* out = stdout) : out_(out) {}

    /// The refusal box was shown: others are attached.
    bool Refused() const { return refused_; }

    /// Called once when a write to the output fails (a pipe whose reader has gone, a closed terminal): the
    /// person has left. Nothing more is written there.
    std::function<void()> OnOutputGone;
    /// Called when the run has ended, with what ended it (null when it ended normally).
    std::function<void(std::exception_ptr error)> OnEnded;
    bool OutputGone() const { return gone_; }

    /// Every line and box under its tag, as the record writes it; the record's own problem on standard error,
    /// which the person reads even when the output goes to a file.
    void Show(const RunEvent& event) override;

private:
    void Print(const QString& tag, const QString& text);

    std::FILE* out_;
    bool refused_ = false;
    bool gone_ = false;
};

} // namespace abd
