/*
 * Turns a run's stage changes, gbak's verbose lines and statement counts into a per-mille figure
 * and an estimate of the time left. PlanFor builds the weighted stage list, and Plan sums it and
 * resets the position. Enter moves to the next planned stage of a kind, while ServerLine and
 * Statements give Update a fraction within that stage. Update only ever raises the figure. A
 * backup stage that finds no counts yet records each table's records in records_, and later server
 * stages measure against those counts.
 */
#include "upgrade/RunProgress.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace abd {

namespace {
using K = RunStage::Kind;

// The only stages whose record lines may fill records_, and only while it is still empty.
bool IsBackup(K k) {
    return k == K::Backup || k == K::Compaction || k == K::RehearsalBackup;
}
} // namespace

std::vector<RunProgress::Planned> RunProgress::PlanFor(bool rehearsal, bool backup, bool compaction,
                                                       int steps) {
    // Starting weights, which the run's own lines then refine within each stage: a restore also rebuilds the
    // indexes that a backup only reads; the steps are short scripts.
    constexpr double kBackup = 10, kRestore = 15, kStep = 1, kCount = 0.3;
    std::vector<Planned> plan;
    if (rehearsal) {
        plan = {{K::Reading, kCount}, {K::RehearsalBackup, kBackup}, {K::RehearsalRestore, kRestore}};
    } else {
        plan = {{K::Count, kCount}};
        if (backup)
            plan.push_back({K::Backup, kBackup});
    }
    for (int i = 0; i < steps; ++i)
        plan.push_back({K::Step, kStep});
    if (!rehearsal && compaction) {
        plan.push_back({K::Compaction, kBackup});
        plan.push_back({K::Verification, kRestore});
        plan.push_back({K::Restore, kRestore});
    }
    return plan;
}

void RunProgress::Plan(std::vector<Planned> stages, int userTables) {
    stages_ = std::move(stages);
    // At least 1, so the table fraction never divides by zero; 0 tables becomes 1.
    userTables_ = std::max(1, userTables);
    total_ = 0;
    for (const Planned& p : stages_)
        total_ += p.Weight;
    // -1 means no stage has been entered yet, so ServerLine and Statements ignore input until the
    // first Enter.
    current_ = -1;
    within_ = 0;
}

void RunProgress::Enter(RunStage::Kind stage) {
    // The next planned stage of that kind (the steps are several of one kind).
    for (int i = current_ + 1; i < int(stages_.size()); ++i) {
        if (stages_[i].What != stage)
            continue;
        current_ = i;
        within_ = 0;
        tablesDone_ = 0;
        recordsDone_ = 0;
        table_.clear();
        // Only the first backup counts records; a later backup, a restore or the verification
        // measures progress against them.
        countingRecords_ = IsBackup(stage) && records_.isEmpty();
        Update(0);
        return;
    }
}

void RunProgress::ServerLine(const QString& line) {
    if (current_ < 0 || !RunStage::IsServerJob(stages_[current_].What))
        return;
    static const QRegularExpression table(QStringLiteral("(?:writing|restoring) data for table (\\S+)"));
    static const QRegularExpression records(
        QStringLiteral("^\\s*(?:gbak:)?\\s*(\\d+) records? (?:written|restored)"));
    if (const auto m = table.match(line); m.hasMatch()) {
        // A new table: the one before it is done, with its records.
        if (!table_.isEmpty()) {
            ++tablesDone_;
            // A table with no counted records adds 0.
            recordsDone_ += records_.value(table_, 0);
        }
        table_ = m.captured(1);
    } else if (const auto r = records.match(line); r.hasMatch() && !table_.isEmpty()) {
        if (countingRecords_) {
            const qint64 n = r.captured(1).toLongLong();
            records_[table_] = n;
            recordsTotal_ += n;
        }
    } else {
        return;
    }
    // Against the records the first backup counted, where it did; by tables before that.
    const double fraction = recordsTotal_ > 0 && !countingRecords_
                                ? double(recordsDone_) / double(recordsTotal_)
                                : double(tablesDone_) / double(userTables_);
    // Capped at 0.99, so a stage counts whole only once the next one is entered.
    Update(std::min(fraction, 0.99));
}

void RunProgress::Statements(int done, int total) {
    if (current_ < 0 || stages_[current_].What != K::Step || total <= 0)
        return;
    Update(std::min(0.99, double(done) / double(total)));
}

void RunProgress::Finish() {
    permille_ = 1000;
}

void RunProgress::Update(double fractionOfStage) {
    // A smaller fraction, such as a table-based one after a record-based one, never moves the
    // figure back.
    within_ = std::max(within_, fractionOfStage);
    if (current_ < 0 || total_ <= 0)
        return;
    double done = 0;
    for (int i = 0; i < current_; ++i)
        done += stages_[i].Weight;
    done += stages_[current_].Weight * within_;
    // Only Finish reaches 1000: the run's end is more than its last stage's last line.
    const int value = std::min(999, int(std::floor(1000.0 * done / total_)));
    permille_ = std::max(permille_, value);
}

std::optional<qint64> RunProgress::RemainingMs(qint64 elapsedMs) const {
    if (permille_ <= 0 || permille_ >= 1000)
        return std::nullopt;
    // Before 20 s, an estimate is given only once a tenth of the work (100 per mille) is done.
    if (elapsedMs < 20000 && permille_ < 100)
        return std::nullopt;
    // The estimate is linear: 30 s at 250 per mille gives 30000 × 750 / 250 = 90000 ms.
    return qint64(double(elapsedMs) * double(1000 - permille_) / double(permille_));
}

QString RunProgress::RemainingText(qint64 ms) {
    // Rounded to the nearest minute, so 89 s gives 1.
    const qint64 minutes = (ms + 30000) / 60000;
    if (minutes < 1)
        return QStringLiteral("falta menos de 1 min");
    if (minutes < 10)
        return QStringLiteral("faltam cerca de %1 min").arg(minutes);
    // Rounded to the nearest 5 minutes: 22 gives 20, and 23 gives 25.
    if (minutes < 60)
        return QStringLiteral("faltam cerca de %1 min").arg((minutes + 2) / 5 * 5);
    // Rounded to the nearest 10 minutes: 83 gives 80, which reads as 1 h 20 min.
    const qint64 tens = (minutes + 5) / 10 * 10;
    const qint64 h = tens / 60, m = tens % 60;
    return m == 0 ? QStringLiteral("faltam cerca de %1 h").arg(h)
                  : QStringLiteral("faltam cerca de %1 h %2 min").arg(h).arg(m);
}

QString ProgressText(const QString& stage, qint64 remainingMs) {
    // A negative value means the time left is unknown, so only the stage is shown.
    return remainingMs < 0 ? stage : stage + QStringLiteral(" · ") + RunProgress::RemainingText(remainingMs);
}

} // namespace abd
