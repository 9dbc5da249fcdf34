// The run's session without a window: one request in, one stream of events out, on the session's thread, and
// the stop as a request; against the real server.
#include "tests/upgrade/LortuFixture.h"
#include "upgrade/RunLog.h"
#include "upgrade/RunSession.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>
#include <atomic>

using namespace abd;
using namespace abd::test;

namespace {
/// Keeps every event as "kind|pane|text", and whether each came on the thread it was made for.
class EventLog : public UpgradeHost {
public:
    QStringList events;
    bool offThread = false;
    void Show(const RunEvent& e) override {
        offThread = offThread || QThread::currentThread() != qApp->thread();
        static const char* kinds[] = {"line", "status",  "console", "information", "concluded", "hide",
                                      "busy", "sqlwait", "problem", "progress",    "ended"};
        static const char* panes[] = {"atualizar", "backup", "compactar", "sql"};
        events << QStringLiteral("%1|%2|%3")
                      .arg(kinds[int(e.What)], e.What == RunEvent::Kind::Line ? panes[int(e.Where)] : "",
                           e.What == RunEvent::Kind::Busy || e.What == RunEvent::Kind::SqlWait
                               ? (e.On ? "on" : "off")
                               : e.Text);
        recorded << e;
        if (e.What == RunEvent::Kind::Ended) {
            ended = true;
            error = e.Error;
        }
    }
    QList<RunEvent> recorded;
    bool ended = false;
    std::exception_ptr error;
    /// The Atualizar pane's lines, in order.
    QStringList Atualizar() const {
        return events.filter(QRegularExpression("^line\\|atualizar\\|"))
            .replaceInStrings("line|atualizar|", "");
    }
};

RunRequest RequestFor(const Lortu& l, bool backup = true, bool compactar = true) {
    return {{Host(), l.db.Path(), QStringLiteral("SYSDBA"), Password()}, backup, compactar, RunKind::Upgrade};
}

/// Runs the session to its end, calling `meanwhile` on this thread once it has started; answers what ended
/// the run.
std::exception_ptr RunToEnd(RunSession& session, EventLog& log, const RunRequest& request,
                            const std::function<void()>& meanwhile = {}) {
    session.Start(request);
    if (meanwhile)
        meanwhile();
    if (!QTest::qWaitFor([&] { return log.ended; }, 120000))
        qFatal("the run did not end");
    session.CloseConnection();
    // Every thread of the run has been joined: whatever it still queued is delivered now.
    QCoreApplication::sendPostedEvents();
    // The end comes after every other event, and nothing after it.
    if (log.events.count("ended||") != 1 || log.events.last() != "ended||")
        qFatal("the end was not the last event");
    return log.error;
}

bool IsStopped(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RunStopped&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

class TestRunSession : public QObject {
    Q_OBJECT
private slots:
    void aWholeRunIsOneStreamInOrder() {
        Lortu l;
        EventLog log;
        RunSession session(log);
        QVERIFY(!RunToEnd(session, log, RequestFor(l)));
        QVERIFY(!log.offThread);
        QCOMPARE(log.events.at(log.events.size() - 2), QStringLiteral("concluded||"));
        QCOMPARE(log.events.at(log.events.size() - 3), QStringLiteral("status||Concluído."));

        const QStringList atualizar = log.Atualizar();
        QStringList landmarks;
        for (const QString& line : atualizar)
            if (line.startsWith("Banco dados versão") || line.startsWith("Backup versão") ||
                line == "Compactar" || line.contains("versão atualizada com sucesso"))
                landmarks << line;
        QCOMPARE(landmarks.size(), 7);
        QCOMPARE(landmarks.first(), QStringLiteral("Banco dados versão 1"));
        QCOMPARE(landmarks.at(1), QStringLiteral("Backup versão 1"));
        for (int step = 2; step <= 5; ++step)
            QVERIFY2(landmarks.at(step).contains("atualizada com sucesso") &&
                         landmarks.at(step).contains(QString::number(step)),
                     qPrintable(landmarks.at(step)));
        QCOMPARE(landmarks.last(), QStringLiteral("Compactar"));
        // The update command goes before the first step; every hourglass is put back.
        QVERIFY(log.events.indexOf("hide||") <
                log.events.indexOf(QRegularExpression(".*versão atualizada.*")));
        QCOMPARE(log.events.count("busy||on"), log.events.count("busy||off"));
        QVERIFY(log.events.count("busy||on") > 0);
        // Each step's two passes show the SQL-wait cursor and take it down after.
        QCOMPARE(log.events.count("sqlwait||on"), 8);
        QCOMPARE(log.events.count("sqlwait||off"), 8);
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));

        // The record is the same stream, written as the terminal writes it.
        QStringList expected;
        for (const RunEvent& e : log.recorded) {
            QString tag, text;
            if (RecordedAs(e, tag, text))
                expected << TaggedLines(tag, text);
        }
        QStringList record = RecordLines(session.LogFileName());
        record.erase(
            std::remove_if(record.begin(), record.end(),
                           [](const QString& line) { return line.startsWith("[" + RecordTag::Run + "]"); }),
            record.end());
        QCOMPARE(record, expected);
    }

    void progressThroughAWholeRun_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("fails");
        QTest::newRow("whole run") << "" << false;
        QTest::newRow("step 5 fails") << "CREATE DOMAIN DM_CHAR_01 AS CHAR(1);" << true;
    }
    void progressThroughAWholeRun() {
        // Version 4's DELETE takes a little while, so that the time left can be measured before the end.
        QFETCH(QString, variant);
        QFETCH(bool, fails);
        Lortu l(SlowDeletes(3000) + "\n" + variant);
        EventLog log;
        RunSession session(log);
        const bool failed = bool(RunToEnd(session, log, RequestFor(l)));
        QCOMPARE(failed, fails);
        QList<RunEvent> progress;
        for (const RunEvent& e : log.recorded)
            if (e.What == RunEvent::Kind::Progress)
                progress << e;
        QVERIFY(progress.size() > 5);
        QStringList stages;
        for (int i = 0; i < progress.size(); ++i) {
            // The message is made whatever the check says: the first event has nothing before it.
            if (i > 0)
                QVERIFY2(progress[i].Permille >= progress[i - 1].Permille,
                         qPrintable(QStringLiteral("%1 after %2")
                                        .arg(progress[i].Permille)
                                        .arg(progress[i - 1].Permille)));
            if (!stages.contains(progress[i].Text))
                stages << progress[i].Text;
        }
        QStringList expected{"contagem", "backup", "versão 2", "versão 3", "versão 4", "versão 5"};
        if (!fails)
            expected << "compactação"
                     << "verificação"
                     << "restauração"
                     << "fim";
        QCOMPARE(stages, expected);
        // A time left once measurable (when is the pure test's to say: on a slow machine it may come early).
        QVERIFY(std::any_of(progress.cbegin(), progress.cend(),
                            [](const RunEvent& e) { return e.RemainingMs >= 0; }));
        if (fails) {
            // The bar stays where the failing step left it.
            QVERIFY(progress.last().Permille < 1000);
            QCOMPARE(progress.last().Text, QStringLiteral("versão 5"));
        } else {
            // Exactly 100% at the end, with "Concluído." right after it, and never before.
            QCOMPARE(progress.last().Permille, 1000);
            QCOMPARE(std::count_if(progress.cbegin(), progress.cend(),
                                   [](const RunEvent& e) { return e.Permille == 1000; }),
                     1);
            const qsizetype last = log.events.lastIndexOf(QRegularExpression("progress\\|.*"));
            QCOMPARE(log.events.value(last + 1), QStringLiteral("status||Concluído."));
        }
        // The record carries no progress.
        QVERIFY(RecordLines(session.LogFileName()).filter("%").isEmpty());
    }

    void aStopEndsTheRunInOrder_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("version");
        QTest::newRow("before a step") << "versão 3" << 1 << "2";
        QTest::newRow("asked twice") << "versão 4" << 2 << "3";
        QTest::newRow("before the backup") << "backup" << 1 << "1";
    }
    void aStopEndsTheRunInOrder() {
        QFETCH(QString, stage);
        QFETCH(int, requests);
        QFETCH(QString, version);
        Lortu l;
        EventLog log;
        RunSession session(log);
        // The request lands right before the stage's entry, and has reached the run when the entry comes.
        // This runs on the run's thread: what it saw is checked on the test's.
        std::atomic<bool> reached = false;
        session.Run().OnStageEntry = [&](const QString& entering) {
            if (entering != stage)
                return;
            QMetaObject::invokeMethod(&session, [&] {
                for (int i = 0; i < requests; ++i)
                    session.RequestStop("teste");
            });
            reached = QTest::qWaitFor([&] { return session.Run().StopRequested(); }, 10000);
        };
        QVERIFY(IsStopped(RunToEnd(session, log, RequestFor(l))));
        QVERIFY(reached);
        QCOMPARE(log.Atualizar().last(), QStringLiteral("Atualização interrompida."));
        QVERIFY(!log.events.contains("concluded||"));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), version);
        const QStringList run = RecordOf(RecordLines(session.LogFileName()), RecordTag::Run);
        QCOMPARE(run.filter("Pedido de encerramento (teste)").size(), 1);
        QCOMPARE(run.filter("Novo pedido de encerramento (teste)").size(), requests - 1);
        QCOMPARE(run.last(), QStringLiteral("Fim da execução."));
    }

    // A stop while version 4's DELETE works at the server cancels it, and the step is rolled back whole.
    void aStopDuringAStepRollsItBack() {
        Lortu l(SlowDeletes(4000));
        const QString rows = l.db.Scalar("SELECT COUNT(*) FROM MOVIMENTO;");
        EventLog log;
        RunSession session(log);
        bool opened = false, running = false;
        const std::exception_ptr error = RunToEnd(session, log, RequestFor(l, false, false), [&] {
            // The server's list of statements is read through an attachment of its own: only once the run has
            // counted the attachments and opened the database, or it would count that one and refuse.
            opened = QTest::qWaitFor([&] { return log.events.contains("hide||"); }, 60000);
            running = opened && WaitForRunningStatement(l.db.Remote(), "DELETE FROM MOVIMENTO");
            session.RequestStop("teste");
        });
        QVERIFY(opened);
        QVERIFY(running);
        QVERIFY(IsStopped(error));
        QCOMPARE(log.Atualizar().last(), QStringLiteral("Atualização interrompida."));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("3"));
        QCOMPARE(l.db.Scalar("SELECT COUNT(*) FROM MOVIMENTO;"), rows);
    }
};

QTEST_GUILESS_MAIN(TestRunSession)
#include "TestRunSession.moc"
