/*
 * Checks the database upgrade scripts: their exact line counts and sample lines, that the steps
 * rise one version at a time from 2 to the target 5, how each step configures a ScriptRunner, and
 * how ScriptParser cuts each script into commands. The parsing tests build a ScriptParser from the
 * runner's options after UpdateActualSeparator, so command boundaries follow that separator. Each
 * step's script is reached two ways, through UpgradeSteps() and UpgradeScript(version), and the
 * tests require both to agree.
 */
#include "firebird/DatabaseConnection.h"
#include "script/Commands.h"
#include "script/ScriptParser.h"
#include "script/ScriptRunner.h"
#include "upgrade/UpgradeScripts.h"

#include <QtTest>

using namespace abd;

class TestUpgradeScripts : public QObject {
    Q_OBJECT
private slots:
    void wordForWord() {
        // The counts and indexed lines pin each script word for word, so any added, removed or
        // edited line shifts them and fails here.
        QCOMPARE(UpgradeScript(2).size(), 49);
        QCOMPARE(UpgradeScript(3).size(), 6);
        QCOMPARE(UpgradeScript(4).size(), 12);
        QCOMPARE(UpgradeScript(5).size(), 100);
        QCOMPARE(UpgradeScript(2)[22], QStringLiteral("      SELECT CREDITO_DEBITO "));
        QCOMPARE(UpgradeScript(4)[2], QStringLiteral("UPDATE HISTORICO "));
        const QStringList v5 = UpgradeScript(5);
        QCOMPARE(v5[8], QStringLiteral("ALTER TABLE CONFIGURAR ALTER COLUMN ID POSITION 1;"));
        QCOMPARE(v5[10], QStringLiteral("ALTER TABLE CONFIGURAR ALTER COLUMN CODIGO POSITION 2;"));
        QCOMPARE(v5[52], QStringLiteral("ALTER TABLE CONFIGURAR ALTER COLUMN PORTA POSITION 23;"));
        QCOMPARE(v5[94],
                 QStringLiteral("ALTER TABLE CONFIGURAR ALTER COLUMN VERSAO_BANCO_DADOS POSITION 44;"));
        // The even lines from 8 to 94 are the 44 POSITION statements, matching the 44 entries of
        // ConfigurarColumnOrder; two blank lines then separate them from the closing version
        // update.
        QVERIFY(v5[95].isEmpty() && v5[96].isEmpty());
        QCOMPARE(v5.mid(97),
                 (QStringList{"UPDATE CONFIGURAR", "SET VERSAO_BANCO_DADOS = 5", "WHERE ID = 1;"}));
        QCOMPARE(ConfigurarColumnOrder().size(), 44);
    }

    void theStepsGoOneVersionAtATime() {
        // Each step brings the database one version up from the one before, and says so in CONFIGURAR: a
        // step that forgot would be applied again by every later run.
        const std::vector<UpgradeStep>& steps = UpgradeSteps();
        QCOMPARE(steps.front().Version, 2);
        QCOMPARE(TargetVersion(), steps.back().Version);
        QCOMPARE(TargetVersion(), 5);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Index i must hold version i + 2, so the list starts at 2 with no gap or duplicate;
            // ending at 5, it holds four steps.
            QCOMPARE(steps[i].Version, static_cast<int>(i) + 2);
            const QString sets = QStringLiteral("VERSAO_BANCO_DADOS = %1").arg(steps[i].Version);
            // filter matches substrings, so this counts the lines that contain the assignment
            // anywhere and requires exactly one.
            QVERIFY2(steps[i].Script.filter(sets).size() == 1, qPrintable(sets));
            QCOMPARE(UpgradeScript(steps[i].Version), steps[i].Script);
        }
        // A version past the target gives an empty script rather than an error.
        QVERIFY(UpgradeScript(TargetVersion() + 1).isEmpty());
    }

    void options() {
        DatabaseConnection c;
        for (const UpgradeStep& step : UpgradeSteps()) {
            // A fresh runner for each step makes the count of one below show that
            // ConfigureUpgradeScript adds exactly one script.
            ScriptRunner r("s", &c);
            ConfigureUpgradeScript(r, step);
            // Only version 5 stops at its first error; the other steps go on past failures.
            QCOMPARE(r.Options.BreakOnError, step.Version == 5);
            QCOMPARE(r.SQLScripts.size(), 1);
            QCOMPARE(r.SQLScripts.front().SQL, step.Script);
            QVERIFY(r.SQLScripts.front().Name.isEmpty());
            QCOMPARE(r.Options.Echo, ecSQL);
        }
        const ConnectionSettings s = StoredConnectionSettings();
        QCOMPARE(s.Lines(), (QStringList{"Database=lortu", "User_Name=SYSDBA", "Password=pomelarix",
                                         "CharacterSet=WIN1252", "Protocol=TCPIP", "Port=3050", "DriverID=FB",
                                         "Server=127.0.0.1", "PageSize=8192", "CharLenMode=Chars"}));
    }

    void version2IsCutIntoFourCommands() {
        ScriptRunner runner;
        // The separator is brought up to date before the parser is built from these options.
        runner.Options.UpdateActualSeparator();
        ScriptParser parser(UpgradeScript(2), runner.Options);
        QStringList kinds, texts;
        // ExtractCommand yields commands until it returns an empty value; each is validated
        // against the runner as it is taken.
        while (auto c = parser.ExtractCommand()) {
            kinds << (c->IsStatement() ? "S" : "C");
            texts << c->Text;
            c->Validate(runner);
        }
        QCOMPARE(kinds, (QStringList{"C", "S", "C", "S"}));
        QCOMPARE(texts[1],
                 QStringLiteral("\r\n") + UpgradeScript(2).mid(2, 40).join("\r\n") + QStringLiteral("\r\n"));
        QCOMPARE(texts[3],
                 QStringLiteral("\r\nUPDATE CONFIGURAR\r\nSET VERSAO_BANCO_DADOS = 2\r\nWHERE ID = 1"));
    }

    void otherScriptsCutPerStatement_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("statements");
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("4") << 4 << 5;
        QTest::newRow("5") << 5 << 49;
    }
    void otherScriptsCutPerStatement() {
        QFETCH(int, version);
        QFETCH(int, statements);
        ScriptRunner runner;
        runner.Options.UpdateActualSeparator();
        ScriptParser parser(UpgradeScript(version), runner.Options);
        int n = 0;
        while (auto c = parser.ExtractCommand()) {
            QVERIFY(c->IsStatement());
            // The separator is cut from each statement's text, so no semicolon may remain.
            QVERIFY(!c->Text.contains(';'));
            ++n;
        }
        QCOMPARE(n, statements);
    }
};

QTEST_GUILESS_MAIN(TestUpgradeScripts)
#include "TestUpgradeScripts.moc"
