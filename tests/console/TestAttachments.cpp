// Who else is attached, as the run counts them before it changes anything. Run against each server that the
// project starts: the SuperServers, whose service manager counts every attachment and whose database lists
// the server's own (garbage collector, cache writer), and the Classic server (ABD_TEST_SERVER_MODE=Classic),
// whose attachments are processes of their own that its service manager never sees.
#include "console/ConsoleProgram.h"
#include "firebird/DatabaseConnection.h"
#include "tests/upgrade/LortuFixture.h"
#include "upgrade/UpgradeRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace abd;
using namespace abd::test;

namespace {
/// What the run shows that matters here: its boxes and whether it went past the count.
class Shown : public UpgradeHost {
public:
    QStringList information;
    bool hidden = false;
    void Show(const RunEvent& e) override {
        if (e.What == RunEvent::Kind::Information)
            information << e.Text;
        if (e.What == RunEvent::Kind::HideUpdateCommand)
            hidden = true;
    }
};

bool Classic() {
    return qEnvironmentVariable("ABD_TEST_SERVER_MODE") == QLatin1String("Classic");
}

/// The terminal program on the tests' server; its exit status and standard output.
QPair<int, QString> RunConsole(const QString& database) {
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("ISC_PASSWORD", Password());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ABD_CONSOLE), {"--servidor", Host(), "--banco-dados", database});
    if (!p.waitForStarted() || !p.waitForFinished(300000))
        qFatal("the console program did not run to its end");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput())};
}

QString Version(const Lortu& l) {
    return l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;");
}
} // namespace

class TestAttachments : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void anAttachmentHeldOpenRefusesTheRun() {
        Lortu l;
        DatabaseConnection other(QStringLiteral("outro"), SettingsFor(l.db.Path()));
        other.Open();

        // The run in this process: the box, the connection closed, the update button still there.
        Shown shown;
        {
            UpgradeRun run(shown);
            run.Proceed(
                {{Host(), l.db.Path(), QStringLiteral("SYSDBA"), Password()}, true, true, RunKind::Upgrade});
            QVERIFY(!run.sqlcPrincipal.Connected());
        }
        QCOMPARE(shown.information, QStringList{QStringLiteral("Usuário conectado: 1\n\nSair todos.")});
        QVERIFY(!shown.hidden);

        // The terminal program, in a process of its own.
        const auto [status, out] = RunConsole(l.db.Path());
        QCOMPARE(status, int(kStatusRefused));
        QVERIFY2(out.contains(QStringLiteral("Usuário conectado: 1")), qPrintable(out));
        other.Close();

        QCOMPARE(Version(l), QStringLiteral("1"));
        QVERIFY(l.BackupFiles().isEmpty());
    }

    void withNobodyAttachedTheWholeRunGoesThrough() {
        Lortu l;
        const auto [status, out] = RunConsole(l.db.Path());
        QVERIFY2(status == kStatusConcluded, qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Concluído.")));
        QCOMPARE(Version(l), QStringLiteral("5"));
        QCOMPARE(l.BackupFiles().size(), 2);
    }

    void theServersOwnAttachmentsAreNeverCounted() {
        Lortu l;
        Shown shown;
        UpgradeRun run(shown);
        for (const auto& [name, value] : {std::pair{"Server", Host()},
                                          {"Database", l.db.Path()},
                                          {"User_Name", QStringLiteral("SYSDBA")},
                                          {"Password", Password()}})
            run.sqlcPrincipal.SetParam(QString::fromLatin1(name), value);
        run.sqlcPrincipal.Open();
        // A SuperServer lists its garbage collector and cache writer among the database's attachments once
        // the database is open; a Classic server lists none of its own.
        const int system =
            run.sqlcPrincipal.ExecSQLScalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 1")
                .ToInteger();
        QVERIFY2(Classic() ? system == 0 : system >= 1, qPrintable(QString::number(system)));
        QCOMPARE(run.ContarOutrasConexoes(), 0);

        DatabaseConnection other(QStringLiteral("outro"), SettingsFor(l.db.Path()));
        other.Open();
        run.sqlcPrincipal.Commit(); // a new look at the monitoring tables
        QCOMPARE(run.ContarOutrasConexoes(), 1);
        other.Close();
        run.sqlcPrincipal.Commit();
        QCOMPARE(run.ContarOutrasConexoes(), 0);
        run.sqlcPrincipal.Close();
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "TestAttachments.moc"
