// How far a run is and how long it still takes, fed by hand: the stages, gbak's lines and the statements.
#include "upgrade/RunProgress.h"

#include <QtTest>

using namespace abd;
using K = RunStage::Kind;

class TestRunProgress : public QObject {
    Q_OBJECT
private slots:
    // Drives a run by hand through every planned stage and samples the permille after each call.
    // The bar must never fall, must stay below 1000 until Finish, and must reach 1000 exactly
    // once, at the last sample.
    void aWholeRunGoesUpToExactly1000AtItsEnd() {
        RunProgress p;
        p.Plan(RunProgress::PlanFor(false, true, true, 4), 2);
        QList<int> seen;
        const auto look = [&] { seen << p.Permille(); };
        // The comma runs look() after each call, so seen holds one sample per call.
        p.Enter(K::Count), look();
        p.Enter(K::Backup), look();
        // The first backup counts tables (2), and the records of each for the stages after it; the lines are
        // as Firebird 3's gbak writes them.
        for (const char* line : {"gbak:    writing data for table A ", "gbak:300 records written ",
                                 "gbak:    writing data for table B ", "gbak:100 records written "})
            p.ServerLine(line), look();
        for (int step = 0; step < 4; ++step) {
            p.Enter(K::Step), look();
            for (int done = 1; done <= 3; ++done)
                p.Statements(done, 3), look();
        }
        p.Enter(K::Compaction), look();
        const int compactionStart = p.Permille();
        p.ServerLine("gbak:    writing data for table A "), look();
        QCOMPARE(p.Permille(), compactionStart); // A has only begun
        // A holds three quarters of the records: past it, three quarters of the stage are done.
        p.ServerLine("gbak:    writing data for table B "), look();
        // A second RunProgress with the same plan, entered at Verification, shows where the
        // compaction stage ends. Its difference from compactionStart is that stage's width.
        RunProgress reference;
        reference.Plan(RunProgress::PlanFor(false, true, true, 4), 2);
        reference.Enter(K::Verification);
        const int stageWidth = reference.Permille() - compactionStart;
        // Table A holds 300 of the 400 counted records, which puts the bar at three quarters of
        // the width. The tolerance of 1 allows for integer rounding.
        QVERIFY2(std::abs(p.Permille() - (compactionStart + stageWidth * 3 / 4)) <= 1,
                 qPrintable(QStringLiteral("%1 in %2..%3")
                                .arg(p.Permille())
                                .arg(compactionStart)
                                .arg(reference.Permille())));
        p.Enter(K::Verification), look();
        p.Enter(K::Restore), look();
        p.ServerLine("gbak:restoring data for table A "), look();
        p.ServerLine("gbak:restoring data for table B "), look();
        // The bar stays short of 1000 even after the last table's restore has begun; only Finish
        // reaches it.
        QVERIFY(p.Permille() < 1000);
        p.Finish(), look();
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] >= seen[i - 1],
                     qPrintable(QStringLiteral("%1 after %2").arg(seen[i]).arg(seen[i - 1])));
        QCOMPARE(seen.count(1000), 1);
        QCOMPARE(seen.last(), 1000);
    }

    void itNeverGoesBack() {
        RunProgress p;
        p.Plan(RunProgress::PlanFor(false, true, false, 1), 4);
        p.Enter(K::Backup);
        p.ServerLine("gbak:writing data for table A");
        p.ServerLine("gbak:writing data for table B");
        p.ServerLine("gbak:writing data for table C");
        const int before = p.Permille();
        // A stage the plan does not have, a plan made again with what the run now knows, fewer statements
        // than before: nothing moves back.
        p.Enter(K::RehearsalRestore);
        p.Plan(RunProgress::PlanFor(false, true, false, 4), 40);
        // Count comes before Backup in the run above, so entering it now would move the bar back;
        // it stays at before.
        p.Enter(K::Count);
        QCOMPARE(p.Permille(), before);
        p.Enter(K::Step);
        p.Statements(5, 10);
        const int half = p.Permille();
        // Going from 5 of 10 statements back to 1 of 10 keeps the half-way value.
        p.Statements(1, 10);
        QCOMPARE(p.Permille(), half);
    }

    void timeLeft_data() {
        QTest::addColumn<int>("permille");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("remainingMs"); // -1: not yet measurable
        // The rows follow remaining = elapsed × (1000 − permille) / permille. For example, 100 at
        // 5 s gives 5000 × 900 / 100 = 45000. Yet 50 at 5 s gives no estimate while 40 at 20 s
        // does, so permille alone does not decide.
        QTest::newRow("too early") << 50 << qint64(5000) << qint64(-1);
        QTest::newRow("a tenth") << 100 << qint64(5000) << qint64(45000);
        QTest::newRow("twenty seconds") << 40 << qint64(20000) << qint64(480000);
        QTest::newRow("half") << 500 << qint64(600000) << qint64(600000);
    }
    void timeLeft() {
        QFETCH(int, permille);
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, remainingMs);
        RunProgress p;
        // A plan holding only the Step stage makes Statements(permille, 1000) land exactly on
        // permille.
        p.Plan({{K::Step, 1}}, 1);
        p.Enter(K::Step);
        p.Statements(permille, 1000);
        QCOMPARE(p.Permille(), permille);
        // An empty optional, meaning no estimate yet, is compared as -1.
        const std::optional<qint64> left = p.RemainingMs(elapsedMs);
        QCOMPARE(left ? *left : -1, remainingMs);
    }

    void timeLeftAsPeopleSayIt_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // Under a minute is said as "less than one". Longer spans round: 12 and 43 minutes become
        // 10 and 45, and 2 h 17 min becomes 2 h 20 min.
        QTest::newRow("seconds") << qint64(20000) << "falta menos de 1 min";
        QTest::newRow("a minute") << qint64(75000) << "faltam cerca de 1 min";
        QTest::newRow("minutes") << qint64(7 * 60000 + 20000) << "faltam cerca de 7 min";
        QTest::newRow("to five") << qint64(12 * 60000) << "faltam cerca de 10 min";
        QTest::newRow("up to five") << qint64(43 * 60000) << "faltam cerca de 45 min";
        QTest::newRow("an hour") << qint64(62 * 60000) << "faltam cerca de 1 h";
        QTest::newRow("hours") << qint64(137 * 60000) << "faltam cerca de 2 h 20 min";
    }
    void timeLeftAsPeopleSayIt() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(RunProgress::RemainingText(ms), text);
        // The label and the text are joined with " · ", and -1 leaves the label alone.
        QCOMPARE(ProgressText("versão 3", ms), "versão 3 · " + text);
        QCOMPARE(ProgressText("versão 3", -1), QStringLiteral("versão 3"));
    }
};

QTEST_GUILESS_MAIN(TestRunProgress)
#include "TestRunProgress.moc"
