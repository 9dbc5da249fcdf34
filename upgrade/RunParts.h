#pragma once
// What the run's files share inside the upgrade library: the hourglass, the stage's scope, the guard of a
// scratch database and the small texts and checks that more than one stage uses. Not for the layers above.

#include "firebird/Encoding.h"
#include "firebird/Errors.h"
#include "firebird/Value.h"
#include "upgrade/UpgradeRun.h"

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

namespace abd {

/// The hourglass from construction to every way out.
class Busy {
public:
    explicit Busy(UpgradeHost& host) : host_(host) { host_.SetBusy(true); }
    ~Busy() { host_.SetBusy(false); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    UpgradeHost& host_;
};

/// "005": a step's number as its lines write it.
QString StepNumber(int step);

/// "1 comando falhou", "2 comandos falharam", in the tense given by the two verb forms.
QString Commands(int count, const QString& one, const QString& many);

/// Refuses a text that would not reach the server exactly as it stands in any of `encodings`, naming where
/// it comes from; the character itself is not shown for a password.
void RefuseUncarried(const QString& where, const QString& text, bool secret, const QString& consequence,
                     std::initializer_list<TextEncoding> encodings);

/// The version in row 1 of CONFIGURAR.
extern const QString kVersionRow1;
/// The version in row 1 as words: its number, or that there is no row 1; none when it cannot be read (NULL,
/// not a number).
std::optional<QString> VersionOfRow1(const Value& v);

/// "Drop only what this restore created": a scratch database is dropped on every way out of its scope, by
/// `drop`, and only once a restore of this run is known to have created it. A drop that fails on the way out
/// is said through `left`, with what kept it there.
class ScratchDrop {
public:
    ScratchDrop(std::function<void()> drop, std::function<void(const QString&)> left)
        : drop_(std::move(drop)), left_(std::move(left)) {}
    ~ScratchDrop() {
        const QString why = Now();
        if (!why.isEmpty())
            left_(why);
    }
    ScratchDrop(const ScratchDrop&) = delete;
    ScratchDrop& operator=(const ScratchDrop&) = delete;

    void Created() { created_ = true; }
    /// Drops it now, if it was created and not dropped yet; what kept it there, empty when it went.
    QString Now() noexcept {
        if (!created_)
            return {};
        created_ = false;
        try {
            drop_();
            return {};
        } catch (...) {
            return ErrorBoxText(std::current_exception());
        }
    }

private:
    std::function<void()> drop_;
    std::function<void(const QString&)> left_;
    bool created_ = false;
};

/// The stage in work for the time of one scope, as a stop request sees it. Entering it and a stop request
/// take the same lock: a stop asked for before the entry refuses the stage (it never starts), one asked for
/// after it finds the stage running and acts on it.
class UpgradeRun::StageScope {
public:
    StageScope(UpgradeRun& run, const RunStage& name, ScriptRunner* script = nullptr) : run_(run) {
        if (run_.OnStageEntry)
            run_.OnStageEntry(name.Name());
        {
            std::lock_guard lock(run_.stageMutex_);
            refused_ = run_.stop_.Requested();
            if (refused_)
                return;
            previous_ = run_.stageKind_;
            run_.stageKind_ = name.What;
            run_.script_ = script;
            std::lock_guard names(run_.namesMutex_);
            previousName_ = run_.stageName_;
            run_.stageName_ = name;
        }
        run_.EnterProgress(name);
    }
    ~StageScope() {
        if (refused_)
            return;
        std::lock_guard lock(run_.stageMutex_);
        run_.stageKind_ = previous_;
        run_.script_ = nullptr;
        std::lock_guard names(run_.namesMutex_);
        run_.stageName_ = previousName_;
    }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

    /// A stop came first: the stage must not start.
    bool Refused() const { return refused_; }
    /// Ends the run for the stop when the stage was refused.
    void ThrowIfRefused() const {
        if (refused_)
            run_.ThrowIfStopped();
    }

private:
    UpgradeRun& run_;
    RunStage::Kind previous_ = RunStage::Kind::None;
    RunStage previousName_;
    bool refused_ = false;
};

} // namespace abd
