// The terminal program run as a process against the local server, as an administrator over SSH would run it.
#include "app/TfPrincipal.h"
#include "firebird/DatabaseConnection.h"
#include "tests/support/Relay.h"
#include "tests/support/TestServer.h"
#include "tests/upgrade/WindowDriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace abd;
using namespace abd::test;

namespace {
struct Result {
    int status = -1;
    QStringList out;
    QString errors;
    QStringList record; // the record of the run, from the program's data folder
};

/// The program, detached from any terminal (a session of its own), with the password in the environment
/// unless `password` is empty.
class Console {
public:
    Result Run(const QStringList& args, const QString& password = Password(),
               const std::function<void(QProcess&)>& during = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? data_.path() : dataHome);
        env.remove("ISC_PASSWORD");
        if (!password.isEmpty())
            env.insert("ISC_PASSWORD", password);
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        const bool closed = closedOutput;
        // A pipe whose reader stays but never reads, as a pager left unscrolled.
        int stalled[2] = {-1, -1};
        if (stalledOutput && ::pipe(stalled) != 0)
            qFatal("no pipe");
        const int stalledWriteEnd = stalled[1];
        p.setChildProcessModifier([closed, stalledWriteEnd] {
            ::setsid();
            if (stalledWriteEnd >= 0)
                ::dup2(stalledWriteEnd, 1);
            if (closed) {
                // Standard output is a pipe whose reader has gone, as after "| head -1".
                int fds[2];
                if (::pipe(fds) == 0) {
                    ::close(fds[0]);
                    ::dup2(fds[1], 1);
                    ::close(fds[1]);
                }
            }
        });
        p.start(QStringLiteral(ABD_CONSOLE), args);
        if (!p.waitForStarted())
            qFatal("the console program did not start");
        if (stalledWriteEnd >= 0)
            ::close(stalledWriteEnd);
        stalledReadEnd = stalled[0];
        if (during)
            during(p);
        if (p.state() != QProcess::NotRunning && !p.waitForFinished(300000))
            qFatal("the console program did not end");
        if (stalledReadEnd >= 0)
            ::close(stalledReadEnd);
        Result r;
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        r.errors = QString::fromUtf8(p.readAllStandardError());
        const QDir folder(data_.path() + "/atualizar-banco-dados");
        const QStringList logs = folder.entryList({"*.log"}, QDir::Files, QDir::Time);
        if (!logs.isEmpty())
            r.record = RecordLines(folder.filePath(logs.first()));
        return r;
    }

    /// The program's standard output is a pipe that nobody reads.
    bool closedOutput = false;
    /// The program's standard output is a pipe whose reader never reads; its read end, while the program
    /// runs.
    bool stalledOutput = false;
    int stalledReadEnd = -1;
    /// Another data folder than the test's own.
    QString dataHome;
    /// More variables for the program's environment.
    QMap<QString, QString> environment;

private:
    QTemporaryDir data_;
};

/// The lines of one pane in the program's output.
QStringList Printed(const QStringList& out, const QString& tag) {
    // Standard output holds exactly the lines a record holds, without the times.
    return RecordOf(out, tag);
}

/// What differs between two runs of the same upgrade on two databases: times, dates and names.
/// The program run by `script`, which gives it a terminal, with `arguments` (and redirections) as a shell
/// takes them; its records go to `data`. Answers what the terminal received.
QString OnTerminal(const QTemporaryDir& data, const QString& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_PASSWORD", Password());
    env.insert("XDG_DATA_HOME", data.path());
    p.setProcessEnvironment(env);
    p.start("script", {"-qec", QStringLiteral(ABD_CONSOLE) + " " + arguments, "/dev/null"});
    if (!p.waitForFinished(300000))
        qFatal("the program on a terminal did not end");
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList Comparable(QStringList lines, const QString& database, const QString& folder) {
    static const QRegularExpression digits(QStringLiteral("\\d"));
    for (QString& l : lines) {
        l.replace(database, "<db>")
            .replace(folder, "<folder>")
            .replace(QFileInfo(database).fileName(), "<file>");
        l.replace(digits, "#");
    }
    return lines;
}
} // namespace

class TestConsole : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fullRunShowsWhatTheWindowShows() {
        Lortu console;
        Console c;
        const Result r = c.Run({"--servidor", Host(), "--banco-dados", console.db.Path()});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.errors.isEmpty(), qPrintable(r.errors));
        QCOMPARE(console.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
        QCOMPARE(console.BackupFiles().size(), 2);

        // The same run through the window, on a database of its own.
        Lortu window;
        TfPrincipal w;
        Prepare(w);
        Driver driver(window.db.Path());
        Click(w);
        const QString cdb = console.db.Path(), wdb = window.db.Path();
        QCOMPARE(Printed(r.out, "atualizar"), Added(w.mAtualizar, 7));
        QCOMPARE(Comparable(Printed(r.out, "backup"), cdb, console.backupFolder),
                 Comparable(Lines(w.mBackup).mid(1), wdb, window.backupFolder));
        QCOMPARE(Comparable(Printed(r.out, "compactar"), cdb, console.backupFolder),
                 Comparable(Lines(w.mCompactar).mid(1), wdb, window.backupFolder));
        QCOMPARE(Comparable(Printed(r.out, "sql"), cdb, console.backupFolder),
                 Comparable(Lines(w.mSQL).mid(1), wdb, window.backupFolder));
        QCOMPARE(Printed(r.out, "status"), QStringList{"Concluído."});
        QCOMPARE(Printed(r.out, "mensagem"), QStringList{"Concluído"});
        // Each line once, and the record of the run holds the same lines.
        QCOMPARE(RecordOf(r.record, "sql"), Printed(r.out, "sql"));
        QCOMPARE(RecordOf(r.record, "atualizar"), Printed(r.out, "atualizar"));
        QVERIFY(!r.out.join('\n').contains(Password()));
    }

    void outcomes_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("attachOther");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("errorStart");
        QTest::addColumn<QString>("version");
        QTest::newRow("up to date") << "UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 5;" << Password() << false
                                    << 0 << "[atualizar] Banco dados já esta atualizado."
                                    << ""
                                    << "5";
        QTest::newRow("refused") << "" << Password() << true << 3 << "[mensagem] Sair todos."
                                 << ""
                                 << "1";
        QTest::newRow("version 5 fails")
            << "UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 4;\nCREATE DOMAIN DM_CHAR_01 AS CHAR(1);"
            << Password() << false << 4 << "[atualizar] 005 Erro: versão não foi atualizada."
            << "[Dravix][Phys][FB]unsuccessful metadata update"
            << "4";
        QTest::newRow("wrong password") << ""
                                        << "errada" << false << 1 << ""
                                        << "[Dravix][Phys][FB]Your user name and password are not defined."
                                        << "1";
    }
    void outcomes() {
        QFETCH(QString, variant);
        QFETCH(QString, password);
        QFETCH(bool, attachOther);
        QFETCH(int, status);
        QFETCH(QString, lastLine);
        QFETCH(QString, errorStart);
        QFETCH(QString, version);
        Lortu l(variant);
        DatabaseConnection other("x", SettingsFor(l.db.Path()));
        if (attachOther)
            other.Open();
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path(), "--sem-backup", "--sem-compactar"}, password);
        other.Close();
        QCOMPARE(r.status, status);
        QCOMPARE(r.out.value(r.out.size() - 1), lastLine);
        QVERIFY2(errorStart.isEmpty() ? r.errors.isEmpty() : r.errors.startsWith(errorStart),
                 qPrintable(r.errors));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), version);
        QVERIFY(!(r.out.join('\n') + r.errors).contains(Password()));
    }

    void progressOnATerminalOnly() {
        // On a terminal, standard error carries one line that rewrites itself; standard output is the same
        // whatever standard error is.
        Lortu onTerminal, elsewhere;
        QTemporaryDir dir;
        const QString out = dir.filePath("saida.txt");
        // Its standard output goes to a file.
        const QString terminal =
            OnTerminal(dir, QStringLiteral("--banco-dados %1 --sem-backup --sem-compactar >%2")
                                .arg(onTerminal.db.Path(), out));
        QVERIFY2(terminal.contains("\r\x1b[K[  0%] contagem"), qPrintable(terminal));
        QVERIFY2(terminal.contains("\r\x1b[K[100%] fim"), qPrintable(terminal));
        QVERIFY(terminal.contains("] versão 5"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList printed = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!printed.join('\n').contains("%]"));

        Console c;
        const Result r = c.Run({"--banco-dados", elsewhere.db.Path(), "--sem-backup", "--sem-compactar"});
        QCOMPARE(r.status, 0);
        QVERIFY2(!r.errors.contains("%]"), qPrintable(r.errors));
        QCOMPARE(Comparable(printed, onTerminal.db.Path(), onTerminal.backupFolder),
                 Comparable(r.out, elsewhere.db.Path(), elsewhere.backupFolder));
    }

    void oneTerminalStaysLegible() {
        // Standard output and standard error on one terminal, as a person runs it: every pane line stands on
        // a row of its own, never after a progress line, and a stage's progress comes after its first line.
        Lortu onTerminal, elsewhere;
        QTemporaryDir dir;
        const QString terminal =
            OnTerminal(dir, "--banco-dados " + onTerminal.db.Path() + " --sem-compactar");
        // What each row shows in the end: what was written after the last clearing of that row.
        QStringList paneRows;
        for (QString row : terminal.split('\n')) {
            row.remove('\r');
            const qsizetype cleared = row.lastIndexOf("\x1b[K");
            const QString shown = cleared < 0 ? row : row.mid(cleared + 3);
            static const QRegularExpression runTogether(
                "%\\] .*\\[(atualizar|backup|compactar|sql|status)\\]");
            QVERIFY2(!runTogether.match(shown).hasMatch(), qPrintable(shown));
            if (shown.startsWith('[') && !shown.contains("%] "))
                paneRows << shown;
        }
        const qsizetype firstCountLine = terminal.indexOf("[atualizar] -----------------");
        QVERIFY(firstCountLine >= 0);
        QVERIFY2(terminal.indexOf("%] contagem") > firstCountLine, qPrintable(terminal));
        const qsizetype firstBackupLine = terminal.indexOf("[backup] Backup:");
        QVERIFY(firstBackupLine >= 0);
        QVERIFY2(terminal.indexOf("%] backup") > firstBackupLine, qPrintable(terminal));
        QVERIFY(terminal.contains("[100%] fim"));

        // The same pane lines, in the same order, as a run whose output goes to a pipe.
        Console c;
        const Result r = c.Run({"--banco-dados", elsewhere.db.Path(), "--sem-compactar"});
        QCOMPARE(r.status, 0);
        QCOMPARE(Comparable(paneRows, onTerminal.db.Path(), onTerminal.backupFolder),
                 Comparable(r.out, elsewhere.db.Path(), elsewhere.backupFolder));
    }

    void refusedWithoutAPassword() {
        // No ISC_PASSWORD and no terminal to ask on: nothing is tried.
        Lortu l;
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path()}, QString());
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.errors.startsWith("Nenhuma senha: defina a variável de ambiente ISC_PASSWORD"),
                 qPrintable(r.errors));
        QVERIFY(r.record.isEmpty());
    }

    void options_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << "  4  uma versão falhou: o banco ficou na versão anterior";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "atualizar-banco-dados-console 1.0";
        QTest::newRow("unknown option") << QStringList{"--senha", "x"} << 2 << "--help";
        QTest::newRow("argument") << QStringList{"LORTU"} << 2 << "Argumento desconhecido: LORTU";
        QTest::newRow("too long") << QStringList{"--usuario", QString(32, 'u')} << 2
                                  << "--usuario aceita no máximo 31 caracteres.";
        QTest::newRow("empty") << QStringList{"--servidor="} << 2 << "--servidor não pode ficar vazio.";
    }
    void options() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, text);
        Console c;
        const Result r = c.Run(args);
        QCOMPARE(r.status, status);
        QVERIFY2((r.out.join('\n') + r.errors).contains(text), qPrintable(r.out.join('\n') + r.errors));
    }

    void sigtermDuringAStep() {
        Lortu l(SlowDeletes(60000));
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path(), "--sem-backup", "--sem-compactar"}, Password(),
                               [&](QProcess& p) {
                                   // Once version 4's DELETE is at the server, held there by its trigger.
                                   QString seen;
                                   while (!seen.contains("DELETE FROM MOVIMENTO")) {
                                       if (!p.waitForReadyRead(60000))
                                           qFatal("no DELETE");
                                       seen += QString::fromUtf8(p.peek(1 << 20));
                                   }
                                   if (!WaitForRunningStatement(l.db.Remote(), "DELETE FROM MOVIMENTO"))
                                       qFatal("the DELETE never ran at the server");
                                   ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
                               });
        QCOMPARE(r.status, 128 + SIGTERM);
        QCOMPARE(Printed(r.out, "atualizar").mid(Printed(r.out, "atualizar").size() - 2),
                 (QStringList{"004 Erro: versão não foi atualizada.", "Atualização interrompida."}));
        QVERIFY2(r.errors.contains("SIGTERM recebido"), qPrintable(r.errors));
        QVERIFY(r.record.contains("[execução] Pedido de encerramento (sinal SIGTERM)."));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS || EXPURGO FROM CONFIGURAR;"), QStringLiteral("3S"));
    }

    void aLongCommitAtALiveServerIsWaitedFor() {
        // Version 5's commit keeps the server busy for 8 s (as an index built at commit on a large table
        // does), four times the silence limit; the server answers on the second channel all along.
        Lortu l(
            "SET TERM ^;\nCREATE TRIGGER TR_COMMIT_LENTO ON TRANSACTION COMMIT AS DECLARE FIM TIMESTAMP; "
            "BEGIN "
            "IF (RDB$GET_CONTEXT('SYSTEM', 'CLIENT_PROCESS') CONTAINING 'atualizar-banco-dados' AND EXISTS "
            "(SELECT 1 FROM CONFIGURAR WHERE ID = 1 AND VERSAO_BANCO_DADOS = 5)) THEN BEGIN FIM = DATEADD(8 "
            "SECOND TO CAST('NOW' AS TIMESTAMP)); WHILE (CAST('NOW' AS TIMESTAMP) < FIM) DO FIM = FIM; END "
            "END^\nSET TERM ;^");
        Console c;
        c.environment.insert("ABD_SILENCIO_MAXIMO", "2");
        const Result r = c.Run(
            {"--banco-dados", l.db.Path(), "--sem-backup", "--sem-compactar"}, Password(), [&](QProcess& p) {
                // Once the status says the server is working on version 5, the program is asked to end.
                QString seen;
                while (!seen.contains("[status] O servidor está trabalhando (etapa: versão 5)")) {
                    if (!p.waitForReadyRead(60000))
                        qFatal("no word of a working server: %s", qPrintable(seen));
                    seen = QString::fromUtf8(p.peek(1 << 20));
                }
                ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
            });
        // The commit went through, and its success line with it; the program did not leave without the
        // server.
        QVERIFY2(r.status == 0, qPrintable(r.out.join('\n') + r.errors));
        QVERIFY(Printed(r.out, "atualizar").contains("005 versão atualizada com sucesso."));
        QVERIFY2(!r.errors.contains("sem esperar pelo servidor"), qPrintable(r.errors));
        QVERIFY(Printed(r.out, "status").filter("não responde").isEmpty());
        QCOMPARE(Printed(r.out, "status").last(), QStringLiteral("Concluído."));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
    }

    void aStalledReaderNeverHoldsAStop() {
        // Hundreds of tables: the backup's lines fill the pipe to a reader that never reads (64 KB). Version
        // 4's DELETE then keeps the server busy for a minute, unless it is cancelled.
        QString tables = SlowDeletes(60000) + "\n";
        for (int i = 0; i < 600; ++i)
            tables += QStringLiteral("CREATE TABLE TABELA_DE_TESTE_NUMERO_%1 (ID INTEGER);\n")
                          .arg(i, 3, 10, QChar('0'));
        Lortu l(tables);
        Console c;
        c.stalledOutput = true;
        QElapsedTimer sent;
        const Result r =
            c.Run({"--banco-dados", l.db.Path(), "--sem-compactar"}, Password(), [&](QProcess& p) {
                // Once the pipe is full (a line that does not fit whole waits), and stays so for a moment.
                const int capacity = ::fcntl(c.stalledReadEnd, F_GETPIPE_SZ);
                int held = 0, before = -1;
                QElapsedTimer waited;
                waited.start();
                while (p.state() == QProcess::Running) {
                    if (::ioctl(c.stalledReadEnd, FIONREAD, &held) == 0 && held > capacity - 4096 &&
                        held == before)
                        break;
                    before = held;
                    if (waited.elapsed() > 120000)
                        qFatal("the pipe never filled: %d of %d bytes", held, capacity);
                    QTest::qWait(500);
                }
                ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
                sent.start();
                // The program ends within the usual bounds while nobody reads: a backup in work goes to its
                // end, a statement is cancelled, then the output's bound.
                if (!p.waitForFinished(120000))
                    qFatal("the program did not end with its output held");
            });
        QVERIFY2(sent.isValid(), "the program ended before its output filled the pipe");
        QVERIFY2(sent.elapsed() < 60000, qPrintable(QString::number(sent.elapsed())));
        QVERIFY2(r.status == 128 + SIGTERM, qPrintable(r.errors));
        QVERIFY2(r.errors.contains("SIGTERM recebido"), qPrintable(r.errors));
        QVERIFY2(r.errors.contains("A saída padrão não foi lida até o fim"), qPrintable(r.errors));
        // It stopped in order, wherever it was (the backup, a step): version 4 never committed, and the
        // record has what the pipe held.
        QVERIFY(
            QStringList({"1", "2", "3"}).contains(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;")));
        QVERIFY(r.record.contains("[execução] Pedido de encerramento (sinal SIGTERM)."));
        QCOMPARE(RecordOf(r.record, "atualizar").last(), QStringLiteral("Atualização interrompida."));
    }

    void theRecordIsNeverSilentlyMissing() {
        Lortu l("UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 5;");
        // A data folder that cannot be made: the run goes on, and says so once, naming the folder.
        Console blocked;
        blocked.dataHome = "/dev/null/dados";
        const Result r = blocked.Run({"--banco-dados", l.db.Path()});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.errors.count("O registro desta execução não pôde ser criado na pasta "
                                "/dev/null/dados/atualizar-banco-dados"),
                 1);
        QVERIFY(Printed(r.out, "atualizar").contains("Banco dados já esta atualizado."));
        // A record is its owner's alone.
        QTemporaryDir home;
        Console c;
        c.dataHome = home.path();
        QCOMPARE(c.Run({"--banco-dados", l.db.Path()}).status, 0);
        const QString folder = home.path() + "/atualizar-banco-dados";
        const QStringList logs = QDir(folder).entryList({"*.log"}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const auto mode = [](const QString& path) {
            struct stat st {};
            return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(folder + "/" + logs.first()), 0600);
        QCOMPARE(mode(folder), 0700);
    }

    void aBackupThatDoesNotRestoreLeavesTheDatabaseOnline() {
        // The steps commit and the compaction's backup is written, but it does not restore: the database is
        // never replaced, and the run ends with the compaction's status.
        Lortu l(IndexThatFailsOnRestore());
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path(), "--sem-backup"});
        QCOMPARE(r.status, 5);
        const QString file = Printed(r.out, "compactar").value(1);
        QVERIFY2(r.errors.contains(
                     "A compactação não foi feita: o backup " + file +
                     " não pôde ser restaurado. O banco de dados continua como estava, já na versão 5."),
                 qPrintable(r.errors));
        QVERIFY(!Printed(r.out, "compactar").filter("ERROR:attempt to store duplicate value").isEmpty());
        QCOMPARE(
            l.db.Scalar("SELECT MON$SHUTDOWN_MODE || '/' || (SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR) FROM "
                        "MON$DATABASE;"),
            QStringLiteral("0/5"));
        QCOMPARE(l.BackupFiles(), QStringList{QFileInfo(file).fileName()});
    }

    void aRehearsalLeavesTheLiveDatabaseAsItWas_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("status");
        QTest::newRow("every step would succeed") << QString() << 0;
        // A domain that version 5 creates is already there.
        QTest::newRow("version 5 would fail") << "CREATE DOMAIN DM_CHAR_01 AS CHAR(1);" << 4;
    }
    void aRehearsalLeavesTheLiveDatabaseAsItWas() {
        QFETCH(QString, variant);
        QFETCH(int, status);
        Lortu l(variant);
        const QString before = LiveState(l);
        // Somebody works in the database all along: the rehearsal neither refuses nor disturbs them.
        DatabaseConnection other("x", SettingsFor(l.db.Path()));
        other.Open();
        QCOMPARE(other.ExecSQLScalar("SELECT COUNT(*) FROM MOVIMENTO").ToInteger(), 5);
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path(), "--ensaio"});
        QCOMPARE(other.ExecSQLScalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR").ToInteger(), 1);
        other.Close();
        QVERIFY2(r.status == status, qPrintable(r.out.join('\n') + r.errors));
        const QStringList atualizar = Printed(r.out, "atualizar");
        QVERIFY(atualizar.contains("Resumo do ensaio:"));
        QCOMPARE(
            atualizar.filter(QRegularExpression("^Versão [234]: seria aplicada \\(\\d\\d:\\d\\d:")).size(),
            3);
        QCOMPARE(
            atualizar.filter(QRegularExpression("^Estimativa da atualização neste banco de dados: \\d\\d:"))
                .size(),
            1);
        if (status == 0) {
            QVERIFY(atualizar.contains("005 versão atualizada com sucesso."));
            QCOMPARE(atualizar.last(),
                     QStringLiteral("Ensaio concluído: todas as versões seriam aplicadas."));
        } else {
            QVERIFY(atualizar.contains("005 Erro: versão não foi atualizada."));
            const QStringList five = atualizar.filter("Versão 5: falharia");
            QCOMPARE(five.size(), 1);
            QVERIFY2(five[0].contains("unsuccessful metadata update"), qPrintable(five[0]));
            QVERIFY2(r.errors.contains("Ensaio: a versão 5 falharia. O banco de dados não foi alterado."),
                     qPrintable(r.errors));
        }
        QCOMPARE(LiveState(l), before);
        // Its own backup is all it leaves: the copy was dropped.
        QCOMPARE(l.BackupFiles().size(), 1);
        QVERIFY2(l.BackupFiles()[0].endsWith(".ensaio.fbk"), qPrintable(l.BackupFiles()[0]));
    }

    void failedCommandsAreSaid_data() {
        QTest::addColumn<bool>("rehearsal");
        QTest::newRow("run") << false;
        QTest::newRow("rehearsal") << true;
    }
    void failedCommandsAreSaid() {
        // Versions 3 and 4 turn this trigger off and on again: without it, one command of each fails, is
        // reported and skipped, and the step commits the rest.
        QFETCH(bool, rehearsal);
        Lortu l("DROP TRIGGER TR_CREDITO_DEBITO_UPDATE;");
        Console c;
        QStringList args{"--banco-dados", l.db.Path(), "--sem-backup", "--sem-compactar"};
        if (rehearsal)
            args << "--ensaio";
        const Result r = c.Run(args);
        QVERIFY2(r.status == 6, qPrintable(r.out.join('\n') + r.errors));
        QCOMPARE(
            Printed(r.out, "sql").filter(QRegularExpression("^ERROR: unsuccessful metadata update")).size(),
            2);
        const QStringList atualizar = Printed(r.out, "atualizar");
        if (rehearsal) {
            for (int step : {3, 4}) {
                const QStringList line = atualizar.filter(QStringLiteral("Versão %1: ").arg(step));
                QCOMPARE(line.size(), 1);
                QVERIFY2(line[0].contains(", mas 1 comando falharia (") &&
                             line[0].endsWith("; o primeiro erro: unsuccessful metadata update"),
                         qPrintable(line[0]));
            }
            QCOMPARE(atualizar.last(),
                     QStringLiteral("Ensaio concluído: as versões seriam aplicadas, mas 2 comandos "
                                    "falhariam; veja as linhas ERROR no painel SQL."));
            QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
        } else {
            // Each success line is followed by what did not apply, in the panes and in the record.
            for (int step : {3, 4}) {
                const qsizetype at =
                    atualizar.indexOf(QStringLiteral("00%1 versão atualizada com sucesso.").arg(step));
                QVERIFY(at >= 0);
                QCOMPARE(atualizar.value(at + 1),
                         QStringLiteral("Atenção: 1 comando falhou e não foi aplicado na "
                                        "versão %1; veja as linhas ERROR no painel SQL.")
                             .arg(step));
            }
            QCOMPARE(RecordOf(r.record, "atualizar"), atualizar);
            QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
        }
    }

    void theVerificationReadsRow1_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // No row 1: the steps change nothing there, the folder is empty (the server's own folder), and the
        // restored database has no row 1 either, as the live one.
        QTest::newRow("no row 1") << "UPDATE CONFIGURAR SET ID = 2;" << 0 << "";
        // The live database's version reads NULL after the steps: nothing to hold the restored one against.
        QTest::newRow("null version")
            << "SET TERM ^;\nCREATE TRIGGER TR_VERSAO_NULA FOR CONFIGURAR BEFORE UPDATE AS BEGIN IF "
               "(NEW.VERSAO_BANCO_DADOS = 5) THEN NEW.VERSAO_BANCO_DADOS = NULL; END^\nSET TERM ;^"
            << 5 << "a versão (CONFIGURAR, linha 1) do banco restaurado do backup";
    }
    void theVerificationReadsRow1() {
        QFETCH(QString, variant);
        QFETCH(int, status);
        QFETCH(QString, error);
        Lortu l(variant);
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path(), "--sem-backup"});
        // Backups without a folder land in the server's own folder: found by the names the pane gives.
        const QString server = qEnvironmentVariable("ABD_FIREBIRD");
        const QString serverFolder = server == "4"
                                         ? "/var/lib/atualizar-banco-dados/firebird4/var/lib/firebird/4.0/"
                                     : server == "5" ? "/var/lib/atualizar-banco-dados/firebird5/"
                                                     : "/var/lib/firebird/3.0/";
        for (const QString& line : Printed(r.out, "compactar"))
            if (line.endsWith(".fbk") && !line.contains('/'))
                QFile::remove(serverFolder + line);
        QVERIFY2(r.status == status, qPrintable(r.out.join('\n') + r.errors));
        const QStringList compactar = Printed(r.out, "compactar");
        if (error.isEmpty()) {
            QVERIFY(compactar.contains("Backup verificado: o banco restaurado abriu e foi apagado."));
        } else {
            QVERIFY2(r.errors.contains(error), qPrintable(r.errors));
            QVERIFY(r.errors.contains("O banco de dados continua como estava, já na versão 5."));
        }
        // The scratch database went, whatever the outcome.
        QCOMPARE(l.BackupFiles().filter(".verificacao.").size(), 0);
        const QStringList scratch =
            compactar.filter(QRegularExpression("^Verificação do backup: restauração em "));
        QCOMPARE(scratch.size(), 1);
        const QString scratchFile = scratch[0].section(" em ", 1);
        QVERIFY2(!QFile::exists(scratchFile.startsWith('/') ? scratchFile : serverFolder + scratchFile),
                 qPrintable(scratchFile));
    }

    void aStopDuringTheRehearsalsRestore() {
        // The restore into the copy is waited for, then the copy is dropped and no step runs.
        Lortu l;
        const QString before = LiveState(l);
        Console c;
        const Result r = c.Run({"--banco-dados", l.db.Path(), "--ensaio"}, Password(), [](QProcess& p) {
            while (!QString::fromUtf8(p.peek(1 << 22)).contains("gbak:created database"))
                if (!p.waitForReadyRead(60000))
                    qFatal("no restore");
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        });
        QCOMPARE(r.status, 128 + SIGTERM);
        QCOMPARE(Printed(r.out, "atualizar").last(), QStringLiteral("Ensaio interrompido."));
        QVERIFY(Printed(r.out, "sql").filter("UPDATE CONFIGURAR").isEmpty());
        QCOMPARE(LiveState(l), before);
        QCOMPARE(l.BackupFiles().size(), 1);
    }

    void aServerThatStopsAnsweringDuringTheRestore() {
        // The network to the server goes silent while the compaction's restore replaces the database. The
        // program says so once the limit has passed; a SIGTERM then ends it within seconds, naming the backup
        // to restore from, instead of waiting for an answer that never comes.
        Lortu l;
        auto relay = std::make_unique<Relay>(3062, 0);
        Console c;
        c.environment["ABD_SILENCIO_MAXIMO"] = "8";
        qint64 ended = -1;
        const Result r = c.Run({"--servidor", "127.0.0.1/3062", "--banco-dados", l.db.Path(), "--sem-backup"},
                               Password(), [&](QProcess& p) {
                                   const auto waitFor = [&](const QString& text, int times = 1) {
                                       while (QString::fromUtf8(p.peek(1 << 22)).count(text) < times)
                                           if (!p.waitForReadyRead(60000))
                                               qFatal("not seen: %s", qPrintable(text));
                                   };
                                   // The verification's restore, then the one that replaces the database.
                                   waitFor("gbak:created database", 2);
                                   relay->Freeze();
                                   waitFor("O servidor não responde há 8 s (etapa: restauração).");
                                   QElapsedTimer t;
                                   t.start();
                                   ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
                                   if (p.waitForFinished(30000))
                                       ended = t.elapsed();
                               });
        QVERIFY2(ended >= 0 && ended < 8000, qPrintable(QString::number(ended)));
        QCOMPARE(r.status, 128 + SIGTERM);
        const QString file = Printed(r.out, "compactar").value(1);
        QVERIFY2(file.endsWith(".fbk"), qPrintable(file));
        QVERIFY2(r.errors.contains("restaure-o do backup " + file + "."), qPrintable(r.errors));
        QCOMPARE(RecordOf(r.record, "status").filter("O servidor não responde há 8 s").size(), 1);
        QVERIFY(r.record.contains("[erro] " + r.errors.section('\n', -2, -2)));
        // With the connection cut, the server still finishes the restore on its own: the database is whole.
        relay.reset();
        QString version;
        for (int waited = 0; waited < 120000 && version != "5"; waited += 500) {
            bool online = false; // the database stays shut down until the restore ends
            const QString out = RunIsql(
                l.db.Remote(), "SET HEADING OFF;\nSELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;\n", &online);
            version = online ? out.trimmed() : QString();
            if (version != "5")
                QTest::qWait(500);
        }
        QCOMPARE(version, QStringLiteral("5"));
    }

    void aQuestionThatIsNeverAnsweredNeverHoldsTheEnd() {
        // While version 4's DELETE keeps the server busy, the second channel asks the server, on a flow that
        // a firewall drops; the run's own attachment goes on and the run ends. The program's end waits for
        // that question only up to the silence limit, then leaves it: its calls do not count as waiting on
        // the server, so nothing else would end the wait. The relay holds the question at its attach request,
        // the fourth packet the client sends to a Firebird 3 server; other servers' handshakes differ. The
        // question is the first new connection after the DELETE has started.
        if (!qEnvironmentVariable("ABD_FIREBIRD", "3").startsWith(QLatin1Char('3')))
            QSKIP("the relay knows where a Firebird 3 server's attach stands");
        Lortu l(SlowDeletes(6000));
        auto relay = std::make_unique<Relay>(3065, 0);
        Console c;
        c.environment["ABD_SILENCIO_MAXIMO"] = "4";
        bool ended = false;
        const Result r = c.Run(
            {"--servidor", "127.0.0.1/3065", "--banco-dados", l.db.Path(), "--sem-backup", "--sem-compactar"},
            Password(), [&](QProcess& p) {
                const auto waitFor = [&](const QString& text) {
                    while (!QString::fromUtf8(p.peek(1 << 22)).contains(text))
                        if (!p.waitForReadyRead(60000))
                            qFatal("not seen: %s\n%s", qPrintable(text),
                                   p.readAllStandardError().constData());
                };
                waitFor("DELETE FROM MOVIMENTO");
                relay->HoldNewConnections(1);
                waitFor("[status] Concluído.");
                ended = p.waitForFinished(60000);
            });
        QVERIFY2(
            relay->Held() == 1,
            qPrintable((Printed(r.out, "status") + Printed(r.out, "atualizar")).join(QLatin1Char('\n'))));
        QVERIFY2(ended, "the program did not end after its run");
        QVERIFY2(r.status == 0, qPrintable(QString::number(r.status) + r.errors));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
    }

    void aStopOnAStepWhoseFlowIsDeadEndsWithinTheLimit() {
        // Step 2's commit keeps the server busy for 12 s (a commit trigger); meanwhile the run's own
        // attachment loses its flow (a firewall dropped it), while new attachments still get through. The
        // second channel's answers prove the server alive, not that attachment: once the server no longer
        // shows the attachment at work, the wait counts as silence, and a stop ends the program within the
        // limit, saying that the step's outcome is not known and which version the server reports now.
        Lortu l(SlowCommitOfVersion2(12000));
        auto relay = std::make_unique<Relay>(3066, 0);
        Console c;
        c.environment["ABD_SILENCIO_MAXIMO"] = "6";
        qint64 ended = -1;
        const Result r = c.Run(
            {"--servidor", "127.0.0.1/3066", "--banco-dados", l.db.Path(), "--sem-backup", "--sem-compactar"},
            Password(), [&](QProcess& p) {
                while (!QString::fromUtf8(p.peek(1 << 22)).contains("SET VERSAO_BANCO_DADOS = 2"))
                    if (!p.waitForReadyRead(60000))
                        qFatal("step 2's last statement not seen");
                // The statement runs in milliseconds; then the commit keeps the server busy.
                QThread::msleep(1500);
                relay->FreezeExisting();
                QThread::msleep(2000);
                QElapsedTimer t;
                t.start();
                ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
                if (p.waitForFinished(60000))
                    ended = t.elapsed();
            });
        QVERIFY2(ended >= 0, "the program did not end after the stop");
        QCOMPARE(r.status, 128 + SIGTERM);
        QVERIFY2(r.errors.contains("O resultado da etapa versão 2 não é conhecido"), qPrintable(r.errors));
        relay.reset();
        // What the program said is what the database holds: the server committed the step on its own.
        const QString version = l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;");
        QCOMPARE(version, QStringLiteral("2"));
        QVERIFY2(r.errors.contains("O banco de dados está na versão 2, como o servidor informou agora."),
                 qPrintable(r.errors));
        // And it is online again for its users.
        QCOMPARE(l.db.Scalar("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;"), QStringLiteral("0"));
    }

    void aRehearsalLeftWithoutTheServerSpeaksOfItsCopy() {
        // The network goes silent while a rehearsal's step works on its copy: the program that ends without
        // the server says that only the copy was touched, not the live database.
        Lortu l(SlowDeletes(20000));
        auto relay = std::make_unique<Relay>(3064, 0);
        Console c;
        c.environment["ABD_SILENCIO_MAXIMO"] = "3";
        const Result r = c.Run({"--servidor", "127.0.0.1/3064", "--banco-dados", l.db.Path(), "--ensaio"},
                               Password(), [&](QProcess& p) {
                                   const auto waitFor = [&](const QString& text) {
                                       while (!QString::fromUtf8(p.peek(1 << 22)).contains(text))
                                           if (!p.waitForReadyRead(60000))
                                               qFatal("not seen: %s", qPrintable(text));
                                   };
                                   waitFor("DELETE FROM MOVIMENTO");
                                   relay->Freeze();
                                   waitFor("O servidor não responde há 3 s (etapa: versão 4).");
                                   ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
                                   p.waitForFinished(30000);
                               });
        QCOMPARE(r.status, 128 + SIGTERM);
        QVERIFY2(
            r.errors.contains("(etapa: versão 4). Só a cópia do ensaio foi alterada, não o banco de dados"),
            qPrintable(r.errors));
        QVERIFY2(!r.errors.contains("Confira a versão do banco de dados"), qPrintable(r.errors));
        relay.reset();
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
        // The copy the program could not drop is the test's to remove.
        for (const QString& line : Printed(r.out, "compactar").filter("Restauração do ensaio em "))
            QFile::remove(line.section(" em ", 1));
    }

    void closedOutputEndsAsForAHangUp() {
        // Nobody reads the output (a pager quit at once, a dropped SSH session): the first failed write ends
        // the run in order, as SIGHUP does, instead of a SIGPIPE that kills it half-way.
        Lortu l;
        Console c;
        c.closedOutput = true;
        const Result r = c.Run({"--banco-dados", l.db.Path()});
        QCOMPARE(r.status, 128 + SIGHUP);
        QVERIFY2(r.errors.contains("A saída padrão foi fechada"), qPrintable(r.errors));
        QVERIFY(r.record.contains("[execução] Pedido de encerramento (saída padrão fechada)."));
        QCOMPARE(RecordOf(r.record, "atualizar").last(), QStringLiteral("Atualização interrompida."));
        QCOMPARE(r.record.last(), QStringLiteral("[execução] Fim da execução."));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
        QVERIFY(l.BackupFiles().isEmpty());
    }
};

QTEST_MAIN(TestConsole)
#include "TestConsole.moc"
