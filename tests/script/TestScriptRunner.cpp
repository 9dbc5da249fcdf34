/*
 * Runs ScriptRunner against throwaway Firebird databases and checks what it echoes, what it
 * reports, what it leaves in the database and how it ends. Most tests build a database from
 * kSchema, open a DatabaseConnection on it and attach a ScriptRunner whose console output is
 * recorded by Console. Each test fills SQLScripts, usually starts the caller's transaction, then
 * calls ValidateAll or ExecuteAll. It then compares the recorded messages and kinds, Status and
 * TotalErrors, and queries the data. Elapsed times in messages are replaced by Untimed so whole
 * lines can be compared. The stop and abort tests drive the runner from a callback or from a
 * second thread.
 */
#include "firebird/DatabaseConnection.h"
#include "firebird/Errors.h"
#include "firebird/Failure.h"
#include "script/ScriptRunner.h"
#include "tests/support/TestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace abd;
using namespace abd::test;

namespace {
// Later tests depend on this data: CONFIGURAR has one row with ID 1, VERSAO_BANCO_DADOS 1 and
// EXPURGO 'N', and CLIENTE has one row, so a count of 1 means nothing was added. The trigger on
// MOVIMENTO exists only so that scripts have something to ALTER.
const char* kSchema = R"(
CREATE TABLE CONFIGURAR (ID INTEGER NOT NULL PRIMARY KEY, VERSAO_BANCO_DADOS INTEGER, EXPURGO CHAR(1));
INSERT INTO CONFIGURAR VALUES (1, 1, 'N');
CREATE TABLE CLIENTE (ID INTEGER NOT NULL PRIMARY KEY, SALDO NUMERIC(15,2));
INSERT INTO CLIENTE VALUES (1, 100);
CREATE TABLE MOVIMENTO (ID INTEGER NOT NULL PRIMARY KEY, CLIENTE_ID INTEGER, VALOR NUMERIC(15,2));
SET TERM ^ ;
CREATE TRIGGER TR_MOV FOR MOVIMENTO AFTER DELETE AS BEGIN END^
SET TERM ; ^
)";

// Keeps messages and kinds as parallel lists in call order, so index i of each belongs to the same
// console call.
struct Console {
    QStringList messages;
    QList<ConsoleKind> kinds;
    void Attach(ScriptRunner& r) {
        // The lambda captures this, so the Console must stay alive as long as the runner may write
        // to the console. Attaching replaces any handler set before.
        r.OnConsolePut = [this](ScriptRunner&, const QString& m, ConsoleKind k) {
            messages << m;
            kinds << k;
        };
    }
};

// Matches a bracketed time with two digits each for hours, minutes and seconds and three for
// milliseconds, e.g. [00:00:01.234].
const QRegularExpression kTime(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]"));

/// Replaces every elapsed time with [T], so that lines can be compared whole.
QStringList Untimed(const QStringList& lines) {
    QStringList out;
    // l is a copy, so replace leaves the input list untouched; "Ok [00:00:00.015]." becomes "Ok
    // [T].".
    for (QString l : lines)
        out << l.replace(kTime, QStringLiteral("[T]"));
    return out;
}

/// A database of its own with the schema, a connection to it and a runner whose console is recorded.
struct Setup {
    // Members are built in declaration order, so the database exists before the connection takes
    // its path, and the connection exists before the runner takes its address. The console is
    // attached only once the runner is built.
    Setup() : db(kSchema), c("lortu", SettingsFor(db.Path())), r("s", &c) { console.Attach(r); }
    TempDatabase db;
    DatabaseConnection c;
    ScriptRunner r;
    Console console;
};

// Writes each cursor call as text, so the order of show and hide calls can be compared as a list.
class RecordingCursor : public WaitCursor {
public:
    QStringList calls;
    void Show() override { calls << "show"; }
    void HideAfter(int ms) override { calls << QStringLiteral("hide %1").arg(ms); }
};
} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the test of the same
// name, which reads them with QFETCH.
class TestScriptRunner : public QObject {
    Q_OBJECT
private slots:
    void triggerScriptGivesFourMessages() {
        TempDatabase db(kSchema);
        DatabaseConnection c("lortu", SettingsFor(db.Path()));
        ScriptRunner r("sVersao2", &c);
        Console console;
        console.Attach(r);
        RecordingCursor cursor;
        r.Cursor = &cursor;
        // The script has an empty name, so the four messages checked below contain no start or end
        // banner. The SET TERM lines give no messages of their own.
        r.SQLScripts = {
            {QString(),
             {"SET TERM ^ ;", "", "ALTER TRIGGER TR_MOV", "AS", "DECLARE VARIABLE C_X CHAR(1);", "BEGIN",
              "  SELECT EXPURGO FROM CONFIGURAR WHERE ID = 1 INTO :C_X;", "END", "^", "", "SET TERM ; ^", "",
              "UPDATE CONFIGURAR", "SET VERSAO_BANCO_DADOS = 2", "WHERE ID = 1;"}}};
        c.Open();
        c.StartTransaction();
        // Validation succeeds and writes nothing to the console.
        QVERIFY(r.ValidateAll());
        QVERIFY(console.messages.isEmpty());
        QVERIFY(r.ExecuteAll());
        // Each echo is cut to its first 50 characters, with every line break counted as two, and
        // then " ..." is added. Example: "\r\nALTER TRIGGER TR_MOV\r\nAS\r\nDECLARE VARIABLE C_X
        // C" is exactly 50 characters. The leading "\r\n" comes from the blank line kept after SET
        // TERM.
        QCOMPARE(Untimed(console.messages),
                 (QStringList{"\r\nALTER TRIGGER TR_MOV\r\nAS\r\nDECLARE VARIABLE C_X C ...", "Ok [T].",
                              "\r\nUPDATE CONFIGURAR\r\nSET VERSAO_BANCO_DADOS = 2\r\nW ...",
                              "1 row processed [T]."}));
        // Each statement sent gives an echo followed by its outcome line.
        QCOMPARE(console.kinds, (QList<ConsoleKind>{soEcho, soCommand, soEcho, soCommand}));
        QCOMPARE(r.Status(), ssFinishSuccess);
        QCOMPARE(r.Options.ActualCommandSeparator,
                 QStringLiteral(";")); // the script's SET TERM ended with the pass
        // The cursor is shown for each statement that is sent and then hidden after 50 ms. This
        // happens twice here, so the SET TERM lines do not touch it.
        QCOMPARE(cursor.calls, (QStringList{"show", "hide 50", "show", "hide 50"}));
        // The runner neither commits nor rolls back: the statements wait in the caller's transaction.
        QCOMPARE(db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
        // Only after the caller commits does db.Scalar see the update.
        c.Commit();
        QCOMPARE(db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("2"));
    }

    void failingStatement_data() {
        QTest::addColumn<bool>("breakOnError");
        QTest::newRow("carry on") << false;
        QTest::newRow("break") << true;
    }
    // Runs once with BreakOnError off and once with it on.
    void failingStatement() {
        QFETCH(bool, breakOnError);
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.Options.BreakOnError = breakOnError;
        r.Options.Timing = false;
        // The first statement fails because the trigger does not exist. The second changes the one
        // row. The third matches no row.
        r.SQLScripts = {{QString(),
                         {"ALTER TRIGGER NAO_EXISTE INACTIVE;", "UPDATE CONFIGURAR SET EXPURGO = 'S';",
                          "UPDATE CONFIGURAR SET EXPURGO = 'X' WHERE ID = 9;"}}};
        c.StartTransaction();
        bool raised = false;
        bool result = true;
        // With BreakOnError on, the failure escapes as a DatabaseError. With it off, ExecuteAll
        // returns false instead.
        try {
            result = r.ExecuteAll();
        } catch (const DatabaseError& e) {
            raised = true;
            QCOMPARE(e.Kind(), ekObjNotExists);
        }
        QCOMPARE(raised, breakOnError);
        // In both cases exactly one error is counted and the status is ssFinishWithErrors, even
        // when the call threw.
        QCOMPARE(r.TotalErrors(), 1);
        QCOMPARE(r.Status(), ssFinishWithErrors);
        // Unlike a script's own SET BAIL, which ends with the pass, this option is left as the
        // caller set it.
        QCOMPARE(r.Options.BreakOnError, breakOnError);
        // With Timing off, outcome lines carry no time. An echo of a line that is not the script's
        // last keeps its trailing "\r", which the last statement's echo lacks.
        QCOMPARE(console.messages[0], QStringLiteral("ALTER TRIGGER NAO_EXISTE INACTIVE;\r"));
        QVERIFY(console.messages[1].startsWith(
            "ERROR: unsuccessful metadata update\r\nALTER TRIGGER NAO_EXISTE failed"));
        QCOMPARE(console.kinds[1], soError);
        if (breakOnError) {
            QCOMPARE(console.messages.size(), 2);
        } else {
            QVERIFY(!result);
            QCOMPARE(
                console.messages.mid(2),
                (QStringList{"UPDATE CONFIGURAR SET EXPURGO = 'S';\r", "1 row processed.",
                             "UPDATE CONFIGURAR SET EXPURGO = 'X' WHERE ID = 9;", "no rows processed."}));
        }
        // Discards the update, which the runner left in the caller's transaction.
        c.Rollback();
    }

    // A named script is framed by a "Running script" banner and a closing summary followed by an
    // empty separator line.
    void dropsNamedScriptsAndQueries() {
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.SQLScripts = {{"versao.sql", {"DROP TABLE NAO_EXISTE;", "SELECT ID, EXPURGO FROM CONFIGURAR;"}}};
        QVERIFY(r.ExecuteAll());
        const QStringList lines = Untimed(console.messages);
        QCOMPARE(lines.first(), QStringLiteral("Running script [versao.sql] ..."));
        // Dropping what is not there is said, then has its outcome line like any other command.
        const qsizetype dropped = lines.indexOf("[NAO_EXISTE] does not exists.");
        // Dropping a missing table is reported as information, not counted as an error, as
        // TotalErrors 0 below confirms.
        QVERIFY(dropped > 0);
        QCOMPARE(lines[dropped + 1], QStringLiteral("Ok [T]."));
        QVERIFY(lines.contains("1 row selected."));
        QVERIFY(lines.contains("ID EXPURGO"));
        // Each value is padded to its column header's width, and columns are joined by one space.
        // "1" becomes "1 " for ID, and "N" becomes "N" followed by six spaces for EXPURGO.
        QVERIFY(lines.contains("1  N      "));
        QCOMPARE(lines.mid(lines.size() - 2),
                 (QStringList{"Script [versao.sql] finished without errors [T].", ""}));
        QCOMPARE(console.kinds.last(), soSeparator);
        QCOMPARE(r.TotalErrors(), 0);
    }

    // Validation stops at the bad SET ECHO argument. The UPDATE before it is not run and the
    // connection stays closed.
    void validationSendsNothing() {
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.SQLScripts = {
            {QString(), {"UPDATE CONFIGURAR SET EXPURGO = 'Z';", "SET ECHO MAYBE;", "DELETE FROM CLIENTE;"}}};
        QVERIFY(!r.ValidateAll());
        QCOMPARE(console.messages,
                 QStringList{"ERROR: [Dravix][Comp][Script]-803. Invalid SET command argument"});
        QVERIFY(!c.Connected()); // the pass never opened the connection
        QCOMPARE(db.Scalar("SELECT EXPURGO FROM CONFIGURAR;"), QStringLiteral("N"));
    }

    // EXIT ends the pass by committing and QUIT by rolling back. In both cases the DELETE after it
    // is never read.
    void exitCommitsAndQuitRollsBack_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expurgo");
        QTest::newRow("exit") << "EXIT;"
                              << "S";
        QTest::newRow("quit") << "QUIT;"
                              << "N";
    }
    void exitCommitsAndQuitRollsBack() {
        QFETCH(QString, command);
        QFETCH(QString, expurgo);
        TempDatabase db(kSchema);
        DatabaseConnection c("lortu", SettingsFor(db.Path()));
        ScriptRunner r("s", &c);
        // Feedback lines are turned off, so each statement that is read gives only its echo.
        r.Options.FeedbackCommands = false;
        Console console;
        console.Attach(r);
        r.SQLScripts = {
            {QString(), {"UPDATE CONFIGURAR SET EXPURGO = 'S';", command, "DELETE FROM CLIENTE;"}}};
        c.StartTransaction();
        QVERIFY(r.ExecuteAll());
        // Either command ends the caller's transaction, not only EXIT.
        QVERIFY(!c.InTransaction());
        QCOMPARE(console.messages.size(), 1); // only the first echo: the statement after it is never read
        QCOMPARE(db.Scalar("SELECT EXPURGO FROM CONFIGURAR;"), expurgo);
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM CLIENTE;"), QStringLiteral("1"));
    }

    // stopAtEcho is the number of the echo at which the stop is requested, with 0 meaning before
    // the pass. clientes is the expected CLIENTE count: the seed row plus each insert that was
    // sent.
    void theCallersStopEndsThePass_data() {
        QTest::addColumn<int>("stopAtEcho");
        QTest::addColumn<int>("clientes");
        // Decided before the pass started: nothing is sent.
        QTest::newRow("before the pass") << 0 << 1;
        // Decided at the second statement's echo: the first is sent, the second and third are not.
        QTest::newRow("between statements") << 2 << 2;
    }
    // The stop is checked before each statement is sent. A request made during the second echo
    // prevents that statement, so the count is 1 + 1 = 2.
    void theCallersStopEndsThePass() {
        QFETCH(int, stopAtEcho);
        QFETCH(int, clientes);
        Setup setup;
        auto& [db, c, r, console] = setup;
        StopToken stop;
        if (stopAtEcho == 0)
            stop.Request();
        int echoes = 0;
        // This handler replaces the one Setup attached, so setup.console records nothing in this
        // test.
        r.OnConsolePut = [&](ScriptRunner&, const QString&, ConsoleKind kind) {
            if (kind == soEcho && ++echoes == stopAtEcho)
                stop.Request();
        };
        r.Stop = &stop;
        r.SQLScripts = {{QString(),
                         {"INSERT INTO CLIENTE VALUES (2, 5);", "INSERT INTO CLIENTE VALUES (3, 5);",
                          "INSERT INTO CLIENTE VALUES (4, 5);"}}};
        c.StartTransaction();
        // Only Status is checked, so the return value is ignored.
        r.ExecuteAll();
        QCOMPARE(r.Status(), ssAborted);
        QCOMPARE(echoes, stopAtEcho);
        QCOMPARE(c.ExecSQLScalar("SELECT COUNT(*) FROM CLIENTE").ToInteger(), clientes);
        c.Rollback();
    }

    // AbortJob is called from the test thread while ExecuteAll blocks in another. The call must
    // cancel the statement on the server, not wait for it to end.
    void abortJobCancelsTheRunningStatement() {
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.Options.Timing = false;
        // The block keeps the server busy for 60 seconds unless it is cancelled.
        r.SQLScripts = {
            {QString(),
             {"INSERT INTO CLIENTE VALUES (2, 5);", "SET TERM ^ ;",
              "EXECUTE BLOCK AS DECLARE T0 TIMESTAMP; BEGIN T0 = CAST('NOW' AS TIMESTAMP);",
              "  WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 60000) DO T0 = T0;",
              "END^", "SET TERM ; ^", "INSERT INTO CLIENTE VALUES (3, 5);"}}};
        c.StartTransaction();
        QElapsedTimer elapsed;
        elapsed.start();
        bool result = true;
        // result is written by the worker thread and read only after join.
        std::thread pass([&] { result = r.ExecuteAll(); });
        // Polls while processing events until the third message, the block's echo, arrives after
        // the first insert's echo and outcome.
        QTRY_VERIFY(console.messages.size() >= 3); // the block's echo
        // Waits until the server shows the block running, so the abort reaches a statement that is
        // in progress.
        QVERIFY(WaitForRunningStatement(db.Remote(), "EXECUTE BLOCK"));
        r.AbortJob();
        pass.join();
        // The 20-second limit is far below the block's 60 seconds, so passing shows the statement
        // was cancelled.
        QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!result);
        QCOMPARE(r.Status(), ssAborted);
        QVERIFY2(console.messages[3].startsWith("ERROR: operation was cancelled"),
                 qPrintable(console.messages[3]));
        // The echo of the first insert, its outcome, the block's echo and the cancel error. The
        // last insert is never echoed.
        QCOMPARE(console.messages.size(), 4); // the statement after the block never ran
        // The step's transaction is still there to be rolled back.
        QVERIFY(c.InTransaction());
        c.Rollback();
        // Rolling back removes the first insert, leaving only the seed row.
        QCOMPARE(c.ExecSQLScalar("SELECT COUNT(*) FROM CLIENTE").ToInteger(), 1);
    }

    // Each row is a script, a query run afterwards on the same connection, and that query's
    // expected text.
    void scriptsNobodyHereWrote_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        QTest::newRow("multi-character terminator")
            << QStringList{"SET TERM !! ;", "CREATE PROCEDURE P1 AS DECLARE V INT; BEGIN V = 1; END !!",
                           "SET TERM ; !!", "SELECT 1 FROM RDB$DATABASE;"}
            << "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P1'"
            << "1";
        // The procedure body contains semicolons while the terminator is still ';', and the insert
        // after it must still run as its own statement.
        QTest::newRow("procedure under ;") << QStringList{"create procedure p2 as declare v int; begin v = "
                                                          "1; if (v = 1) then begin v = 2; end end;",
                                                          "insert into cliente values (7, 1);"}
                                           << "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME "
                                              "= 'P2' AND EXISTS (SELECT 1 FROM CLIENTE "
                                              "WHERE ID = 7)"
                                           << "1";
        QTest::newRow("trailing comment") << QStringList{"insert into cliente values (8, 1);", "/* end */"}
                                          << "SELECT COUNT(*) FROM CLIENTE WHERE ID = 8"
                                          << "1";
        // The result "1Q" joins the count of QUIT rows with EXPURGO. This requires the table to be
        // created rather than the pass ending, and the update to survive the COMMIT.
        QTest::newRow("table called quit")
            << QStringList{"UPDATE CONFIGURAR SET EXPURGO = 'Q';", "CREATE TABLE QUIT (ID INTEGER);",
                           "COMMIT;", "INSERT INTO QUIT VALUES (1);"}
            << "SELECT (SELECT COUNT(*) FROM QUIT) || EXPURGO FROM CONFIGURAR"
            << "1Q";
        // The second COMMIT has nothing new to commit, and it must not count as an error.
        QTest::newRow("commit twice")
            << QStringList{"insert into cliente values (9, 1);", "commit;", "commit;"}
            << "SELECT COUNT(*) FROM CLIENTE WHERE ID = 9"
            << "1";
        QTest::newRow("procedure called help")
            << QStringList{"create procedure help as begin update configurar set expurgo = 'H'; end;",
                           "EXECUTE PROCEDURE HELP;"}
            << "SELECT EXPURGO FROM CONFIGURAR"
            << "H";
    }
    // The check runs before the rollback, on the same connection, so rows the script left
    // uncommitted are visible to it.
    void scriptsNobodyHereWrote() {
        QFETCH(QStringList, script);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.SQLScripts = {{QString(), script}};
        c.StartTransaction();
        QVERIFY2(r.ExecuteAll(), qPrintable(console.messages.join('\n')));
        QCOMPARE(r.TotalErrors(), 0);
        QCOMPARE(c.ExecSQLScalar(check).ToText(), expected);
        c.Rollback();
    }

    // The file uses bare LF line breaks and UTF-8 text. The checks show that the line break inside
    // the first literal reaches the server as a single "\n" and that the two bytes arrive as one
    // character.
    void aFileReachesTheServerWithItsLineBreaks() {
        TempDatabase db("CREATE TABLE NOTA (TEXTO VARCHAR(20));");
        QTemporaryDir dir;
        QFile f(dir.filePath("nota.sql"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("INSERT INTO NOTA VALUES ('a\nb');\nINSERT INTO NOTA VALUES ('c\xc3\xa7');\n");
        f.close();
        DatabaseConnection c("lortu", SettingsFor(db.Path()));
        ScriptRunner r("s", &c);
        r.SQLScripts = {ReadScriptFile(f.fileName())};
        // The script is named after the file alone, without its directory.
        QCOMPARE(r.SQLScripts.front().Name, QStringLiteral("nota.sql"));
        // No caller transaction is started here, and the pass still succeeds.
        QVERIFY(r.ExecuteAll());
        QCOMPARE(c.ExecSQLScalar("SELECT TEXTO FROM NOTA WHERE TEXTO STARTING WITH 'a'").ToText(),
                 QStringLiteral("a\nb"));
        QCOMPARE(c.ExecSQLScalar("SELECT TEXTO FROM NOTA WHERE TEXTO STARTING WITH 'c'").ToText(),
                 QStringLiteral("c\u00e7"));
        c.Close();
        // Reading a file that does not exist throws Failure.
        QVERIFY_THROWS_EXCEPTION(Failure, ReadScriptFile(dir.filePath("nao-existe.sql")));
    }

    // A final statement with no terminator is still run, after an informational message.
    void unterminatedLastStatementIsSaidAndRun() {
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.Options.Timing = false;
        r.SQLScripts = {
            {QString(), {"UPDATE CONFIGURAR SET EXPURGO = 'U';", "UPDATE CONFIGURAR SET EXPURGO = 'V'"}}};
        QVERIFY(r.ExecuteAll());
        // mid(2) skips the first statement's echo and its outcome line.
        QCOMPARE(console.messages.mid(2),
                 (QStringList{"UPDATE CONFIGURAR SET EXPURGO = 'V'",
                              "The last statement of the script has no terminator [;]; it "
                              "runs as written.",
                              "1 row processed."}));
        QCOMPARE(console.kinds[3], soInfo);
        QCOMPARE(c.ExecSQLScalar("SELECT EXPURGO FROM CONFIGURAR").ToText(), QStringLiteral("V"));
    }

    // Because BAIL makes the error throw although BreakOnError is off, the insert after the
    // failing SELECT is never reached.
    void isqlSwitches() {
        Setup setup;
        auto& [db, c, r, console] = setup;
        r.Options.Timing = false;
        // AUTODDL commits each definition; PLANONLY prepares (the server checks) and runs nothing; SHOW says
        // it is ignored; BAIL stops at the first error.
        r.SQLScripts = {
            {QString(),
             {"SET AUTODDL ON;", "CREATE TABLE NOVA (A INTEGER);", "INSERT INTO NOVA VALUES (1);",
              "SET AUTODDL OFF;", "SET PLANONLY ON;", "INSERT INTO NOVA VALUES (2);", "SET PLANONLY OFF;",
              "SHOW TABLES;", "SET BAIL ON;", "SELECT * FROM NAO_EXISTE;", "INSERT INTO NOVA VALUES (3);"}}};
        c.StartTransaction();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, r.ExecuteAll());
        QVERIFY(console.messages.contains("Ignored: SHOW TABLES"));
        QVERIFY(!console.messages.join('\n').contains("VALUES (3)")); // never reached
        QCOMPARE(r.Options.BreakOnError, false);                      // the script's SET ended with the pass
        c.Rollback();
        // The table was committed with its definition; the rows were not.
        QCOMPARE(c.ExecSQLScalar("SELECT COUNT(*) FROM NOVA").ToInteger(), 0);
    }

    // Parameters match names regardless of case ("id" fills :ID). A null QVariant and an unknown
    // name both become NULL, and the {d '...'} escape becomes a date literal.
    void paramsEscapesAndDoubledBang() {
        TempDatabase db("CREATE TABLE D (ID INTEGER, DIA DATE, NOME VARCHAR(10));");
        DatabaseConnection c("lortu", SettingsFor(db.Path()));
        ScriptRunner r("s", &c);
        Console console;
        console.Attach(r);
        r.Params.insert("id", 5);
        r.Params.insert("NOME", QVariant()); // null
        r.SQLScripts = {
            {QString(),
             {"INSERT INTO D VALUES (:ID, {d '2020-01-02'}, :NOME);",
              "INSERT INTO D VALUES (:OUTRO, NULL, 'x');", "SELECT 'a!!b' AS X FROM RDB$DATABASE;"}}};
        QVERIFY2(r.ExecuteAll(), qPrintable(console.messages.join('\n')));
        QCOMPARE(c.ExecSQLScalar(
                      "SELECT ID || ' ' || DIA || ' ' || COALESCE(NOME, '-') FROM D WHERE ID IS NOT NULL")
                     .ToText(),
                 QStringLiteral("5 2020-01-02 -"));
        QCOMPARE(c.ExecSQLScalar("SELECT COUNT(*) FROM D WHERE ID IS NULL").ToInteger(),
                 1); // a missing one is NULL
        // "!!" stands for one "!" even without macros.
        QVERIFY(console.messages.contains("a!b"));
    }

    // Checks the errors raised before any SQL is sent: a runner with no connection throws
    // AccessError -512, and one with no scripts throws 811 from ValidateAll.
    void layerErrors() {
        ScriptRunner none("sVersao9");
        none.SQLScripts = {{QString(), {"SELECT 1 FROM RDB$DATABASE;"}}};
        try {
            none.ExecuteAll();
            QFAIL("no error");
        } catch (const AccessError& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral(
                         "[Dravix][Comp][Script]-512. Connection is not defined for [sVersao9]. "
                         "Possible reason: Connection and ConnectionName property values are both empty"));
        }
        // The settings point at "x", but the script check fails before any connection is
        // attempted.
        DatabaseConnection c("lortu", SettingsFor("x"));
        ScriptRunner empty("sVersao9", &c);
        try {
            empty.ValidateAll();
            QFAIL("no error");
        } catch (const AccessError& e) {
            QCOMPARE(e.Code(), 811);
            QVERIFY(e.Message().contains("No script to execute for [sVersao9]."));
        }
    }
};

QTEST_GUILESS_MAIN(TestScriptRunner)
#include "TestScriptRunner.moc"
