#pragma once
// How far a run is and how long it still takes; a pure function of what the run tells it and of the clock
// readings it is given.

#include "upgrade/RunStage.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace abd {

/// The stages a run has ahead, weighed, and the work done within the one in progress. Its value never goes
/// back and is exactly 1000 (per mille) only once Finish is called.
class RunProgress {
public:
    /// The stages ahead, in order, each with its weight (relative work).
    struct Planned {
        RunStage::Kind What;
        double Weight;
    };
    /// What the run knows before its first service job: the user tables of the database.
    void Plan(std::vector<Planned> stages, int userTables);
    /// The weights the stages of a run have, for a database of `userTables` tables (the backups count 1 per
    /// table and the restores more, since they also rebuild the indexes; the steps less). `steps` is the
    /// number of version steps ahead.
    static std::vector<Planned> PlanFor(bool rehearsal, bool backup, bool compaction, int steps);

    /// A stage begins: the ones before it count whole. A stage the plan does not have changes nothing.
    void Enter(RunStage::Kind stage);
    /// A line of a backup or a restore (gbak's verbose lines): tables and records done within the stage.
    void ServerLine(const QString& line);
    /// Within a step: `done` of `total` statements.
    void Statements(int done, int total);
    /// The run has come to its end.
    void Finish();

    /// 0 to 1000; never less than before.
    int Permille() const { return permille_; }
    /// The stage in work, for people ("backup", "versão 3", ...), set by the run.
    QString StageName;

    /// The time still to go, from the time spent so far; none until there is enough to measure (20 s, or a
    /// tenth of the work).
    std::optional<qint64> RemainingMs(qint64 elapsedMs) const;
    /// How people say it: "faltam cerca de 12 min", "falta menos de 1 min", "faltam cerca de 1 h 20 min".
    static QString RemainingText(qint64 milliseconds);

private:
    void Update(double fractionOfStage);

    std::vector<Planned> stages_;
    double total_ = 0;
    int current_ = -1;
    double within_ = 0;
    int permille_ = 0;
    int userTables_ = 0;
    // Of the stage in work: the tables whose data it has gone past, and the records they hold.
    int tablesDone_ = 0;
    qint64 recordsDone_ = 0;
    QString table_;
    // Records per table, as the first backup counted them; the later stages count against them.
    QHash<QString, qint64> records_;
    qint64 recordsTotal_ = 0;
    bool countingRecords_ = false;
};

/// A progress event as people read it: "versão 3 · faltam cerca de 12 min", or the stage alone while the time
/// left cannot be measured yet.
QString ProgressText(const QString& stage, qint64 remainingMs);

} // namespace abd
