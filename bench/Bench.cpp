// Benchmarks of the program against the server's own tools, and of its parts on their own.
//   abd-bench [--sizes 10,300]          all figures, as a Markdown table
//   abd-bench parser|runner|pane|startup|whole <size-mb>   one figure
//   abd-bench parallel <size-mb>        the whole run with parallel workers (a Firebird 5.0 server)
// Each ratio is measured side by side in one run on the same server; every figure is the median of three
// runs, with the lowest and highest beside it. Needs the local server (scripts/firebird-server.sh start) and
// runs as root.
#include "app/Application.h"
#include "app/TfPrincipal.h"
#include "firebird/DatabaseConnection.h"
#include "firebird/ServiceClient.h"
#include "script/ScriptParser.h"
#include "script/ScriptRunner.h"
#include "tests/upgrade/WindowDriver.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UpgradeScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

using namespace abd;

namespace {

// Loopback address of the local server; every database path, service-manager name and isql
// connection string in this program is built on it.
const QString kHost = QStringLiteral("127.0.0.1");
// The SYSDBA password passed to every isql and gbak call and returned by the headless host's
// login.
const QString kPassword = QStringLiteral("pomelarix");
// The path this program was started with, set first in main, so that each child mode can be
// launched by starting the same binary again with a mode word.
QString g_self;

/// How many times each figure is measured.
constexpr int kRuns = 3;

/// A figure's runs: the median and the spread.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

// Takes the vector by value so sorting leaves the caller's list untouched; the median is the
// middle element, index 1 of the kRuns = 3 values, so {27.9, 27.1, 27.36} sorts to 27.10, 27.36,
// 27.90 and yields median 27.36, low 27.10 and high 27.90.
Spread Of(QVector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

/// "27.36 (27.10 to 27.90)", scaled by `factor`.
QString Show(const Spread& s, int decimals, double factor = 1.0) {
    // Scales all three figures the same way, so with factor 1000 a spread of 0.0271 to 0.0279
    // seconds prints as "27.36 (27.10 to 27.90)" at two decimals.
    return QStringLiteral("%1 (%2 to %3)")
        .arg(s.median * factor, 0, 'f', decimals)
        .arg(s.low * factor, 0, 'f', decimals)
        .arg(s.high * factor, 0, 'f', decimals);
}

QString Folder() {
    // Built once on first call: a function-local static, so the directory is made and given away
    // only the first time, and every later call returns the same path.
    static const QString f = [] {
        const QString dir = QStringLiteral("/tmp/abd-bench");
        QDir().mkpath(dir);
        // Hands the folder to the firebird account so the server, which creates and restores the
        // database files here, can write into it; chown needs root, and a failure is only
        // reported, not fatal.
        if (const passwd* pw = getpwnam("firebird"))
            if (chown(dir.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
                std::perror("chown");
        return dir;
    }();
    return f;
}

/// A figure of /proc/self/status, in kB: VmHWM is the process's own peak resident set (getrusage's figure
/// survives exec from the parent), VmRSS the current one.
long StatusKb(const char* field) {
    // A file that cannot be opened reads as empty, so the loop finds nothing and the function
    // returns 0.
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').first().toLong();
    return 0;
}

// Times a child program from its start to its exit, feeding `input` on stdin; any non-zero exit
// code prints the child's output and ends the whole benchmark, so callers never see a failed
// figure.
double Run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray()) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    // Standard error is merged into the one channel so the failure report shows both streams.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin gives the child its end of input, which isql needs before it ends when reading
    // a script from stdin.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double seconds = t.elapsed() / 1000.0;
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), p.readAll().constData());
        std::exit(1);
    }
    return seconds;
}

// Feeds `sql` to isql on stdin and returns its standard output; with an empty `database` isql
// starts unconnected, which is how CreateDatabase issues CREATE DATABASE.
QString Isql(const QString& database, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"),
                                        QStringLiteral("SYSDBA"), QStringLiteral("-password"), kPassword,
                                        QStringLiteral("-ch"), QStringLiteral("UTF8"), database});
    p.waitForStarted();
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QByteArray err = p.readAllStandardError();
    // Any text on standard error counts as failure, even when isql exits with 0, since a failing
    // statement need not change its exit code.
    if (!err.trimmed().isEmpty()) {
        std::fprintf(stderr, "isql: %s\n", err.constData());
        std::exit(1);
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Adds the first eight hex digits of a fresh UUID to the stem, so repeated runs and the several
// copies of one run get distinct file names inside the bench folder.
QString NewDatabasePath(const QString& stem) {
    return Folder() + QLatin1Char('/') + stem + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".fdb");
}

// Creates the file through the server with 8 KB pages and WIN1252 as the default character set,
// then, in a second isql session connected to it, runs `sql` followed by a COMMIT.
void CreateDatabase(const QString& path, const QString& sql) {
    Isql(
        QString(),
        QStringLiteral("CREATE DATABASE '%1:%2' USER 'SYSDBA' PASSWORD '%3' PAGE_SIZE 8192 DEFAULT CHARACTER "
                       "SET WIN1252;\nCOMMIT;\n")
            .arg(kHost, path, kPassword));
    // An empty `sql` leaves just the empty database.
    if (!sql.isEmpty())
        Isql(kHost + QLatin1Char(':') + path, sql + QStringLiteral("\nCOMMIT;\n"));
}

QString DemoSql() {
    // The path is fixed at build time from the source tree; if the file cannot be opened the
    // script is empty.
    QFile f(QStringLiteral(ABD_SOURCE_DIR "/demo/lortu-v1.sql"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

/// A Lortu database at version 1 of about `megabytes`: rows in MOVIMENTO and a few hundred extra tables.
QString GenerateLortu(int megabytes) {
    // For 10 MB the file is named like "lortu10mb-<8 hex digits>.fdb" in the bench folder.
    const QString path = NewDatabasePath(QStringLiteral("lortu%1mb").arg(megabytes));
    QString sql = DemoSql();
    // Points PASTA_BACKUP of row 1 of CONFIGURAR at the bench folder, so backups written by the
    // run land where the benchmark loops delete every *.fbk afterwards.
    sql +=
        QStringLiteral("\nUPDATE CONFIGURAR SET PASTA_BACKUP = '%1/' WHERE ID = 1;\nCOMMIT;\n").arg(Folder());
    // Three hundred tables EXTRA_0 to EXTRA_299 add schema weight to each backup and restore.
    for (int t = 0; t < 300; ++t)
        sql +=
            QStringLiteral("CREATE TABLE EXTRA_%1 (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), VALOR "
                           "NUMERIC(15,2));\n")
                .arg(t);
    sql += QStringLiteral("COMMIT;\n");
    CreateDatabase(path, sql);
    // About 120 bytes a row, with its index entries.
    const long rows = static_cast<long>(megabytes) * 1024L * 1024L / 85L;
    // SET TERM switches the terminator to ^ because the block body itself holds semicolons; the
    // loop starts at 100 and runs while I < rows + 100, so exactly `rows` rows are inserted, with
    // IDs 100 up to rows + 99.
    const QString fill = QStringLiteral(
        "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE I INTEGER = 100; BEGIN\n"
        "  WHILE (I < %1) DO BEGIN\n"
        "    INSERT INTO MOVIMENTO (ID, CLIENTE_ID, HISTORICO_ID, EDICAO_ID, VALOR, QUANTIDADE)\n"
        "    VALUES (:I, MOD(:I, 3) + 1, IIF(MOD(:I, 97) = 0, 11, 1), MOD(:I, 2) + 1, MOD(:I, 1000) / 10.0, "
        "1);\n"
        "    I = I + 1;\n  END\nEND^\nSET TERM ; ^\nCOMMIT;\n");
    // The MOD expressions cycle CLIENTE_ID through 1 to 3 and EDICAO_ID through 1 to 2, set
    // HISTORICO_ID to 11 on every 97th ID and 1 otherwise, and keep VALOR between 0.0 and 99.9.
    Isql(kHost + QLatin1Char(':') + path, fill.arg(rows + 100));
    // Fills each EXTRA table with 50 rows; EXECUTE STATEMENT is needed because the table name is
    // built from T at run time.
    Isql(kHost + QLatin1Char(':') + path,
         QStringLiteral(
             "SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE T INTEGER = 0; DECLARE I INTEGER; BEGIN\n"
             "  WHILE (T < 300) DO BEGIN I = 0;\n"
             "    WHILE (I < 50) DO BEGIN\n"
             "      EXECUTE STATEMENT 'INSERT INTO EXTRA_' || T || ' VALUES (' || I || ', ''nome'', 1.5)';\n"
             "      I = I + 1; END\n    T = T + 1; END\nEND^\nSET TERM ; ^\nCOMMIT;\n"));
    return path;
}

/// A copy made by the server itself, so both sides start from the same database.
QString CopyDatabase(const QString& path) {
    // Backup then create through the service manager; either gbak failing ends the benchmark in
    // Run, and the intermediate .fbk is removed once the copy exists.
    const QString copy = NewDatabasePath(QStringLiteral("copy"));
    const QString file = copy + QStringLiteral(".fbk");
    Run(QStringLiteral("gbak"),
        {"-b", "-user", "SYSDBA", "-password", kPassword, "-se", kHost + ":service_mgr", path, file});
    Run(QStringLiteral("gbak"),
        {"-c", "-user", "SYSDBA", "-password", kPassword, "-se", kHost + ":service_mgr", file, copy});
    QFile::remove(file);
    return copy;
}

/// The run's host with no window: defaults for the login, the panes kept in memory.
class HeadlessHost : public UpgradeHost {
public:
    // The clock starts when the host is built, so the estimate below counts from just before the
    // run starts.
    explicit HeadlessHost(QString database) : database_(std::move(database)) { clock_.start(); }
    // Always accepts, filling the loopback host, the given database and SYSDBA credentials.
    bool Login(LoginValues& v) const {
        v = {kHost, database_, QStringLiteral("SYSDBA"), kPassword};
        return true;
    }
    // Information events are treated as fatal, so anything that would ask a person to read a
    // message aborts the child with that text.
    void Show(const RunEvent& event) override {
        if (event.What == RunEvent::Kind::Information)
            Fail(event.Text);
        else if (event.What == RunEvent::Kind::Concluded)
            concluded = true;
        else if (event.What == RunEvent::Kind::Line || event.What == RunEvent::Kind::Console)
            lines << event.Text;
        // The whole run's length as the estimate gives it once a quarter of the work is done.
        else if (event.What == RunEvent::Kind::Progress && estimatedTotalMs < 0 && event.Permille >= 250 &&
                 event.RemainingMs >= 0)
            estimatedTotalMs = clock_.elapsed() + event.RemainingMs;
    }
    // Writes the text to standard error and exits with 1, which the parent sees as a failed child.
    static void Fail(const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::exit(1);
    }
    QStringList lines;
    bool concluded = false;
    // Stays -1 when no qualifying progress event arrives; printed as seconds it is then -0.001,
    // which the parent's "> 0" check skips.
    qint64 estimatedTotalMs = -1;

private:
    QString database_;
    QElapsedTimer clock_;
};

/// Child process: the program's whole run, headless, through the code the button runs. `workers`, when not
/// negative, is what its backups and restores ask for in place of what the server allows.
int WholeRunChild(const QString& database, int workers = -1) {
    HeadlessHost host(database);
    UpgradeRun run(host);
    // The dialog hook is replaced by the host's login, so the run never shows a login window.
    run.LoginDialog = [&host](LoginValues& v) { return host.Login(v); };
    if (workers >= 0)
        run.OnStageEntry = [&run, workers](const QString&) { run.ParallelWorkers = workers; };
    QElapsedTimer t;
    t.start();
    // Any std::exception escaping the run ends the child through Fail, which the parent reads as a
    // failed run.
    try {
        run.aAtualizarExecute();
    } catch (const std::exception& e) {
        HeadlessHost::Fail(QString::fromUtf8(e.what()));
    }
    // A run that returns without its Concluded event also counts as failed.
    if (!host.concluded)
        HeadlessHost::Fail(QStringLiteral("the run did not conclude"));
    // One line of four numbers: seconds, peak resident set in kB, number of collected lines, and
    // estimated total in seconds; the parent splits it on spaces and needs all four.
    std::printf("%.3f %ld %lld %.3f\n", t.elapsed() / 1000.0, StatusKb("VmHWM:"),
                static_cast<long long>(host.lines.size()), host.estimatedTotalMs / 1000.0);
    return 0;
}

/// Child process: the whole run through the real window (offscreen), the login filled and the boxes closed as
/// a person would; reports the longest time the window's event loop went without handling its timer.
int WindowRunChild(int argc, char** argv, const QString& database) {
    Aplicacao app(argc, argv);
    TfPrincipal w;
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    // The driver gets the login values it types in and hands each message box to OnBox.
    test::Driver driver(LoginValues{kHost, database, QStringLiteral("SYSDBA"), kPassword});
    driver.OnBox = [](const test::Box& box) {
        // Only the box captioned "Concluído" is expected; any other box ends the child with its
        // text.
        if (box.caption != QStringLiteral("Concluído"))
            HeadlessHost::Fail(box.text);
    };
    // A precise 5 ms timer: any gap beyond its interval is time the loop spent without handling events.
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer ping;
    ping.setTimerType(Qt::PreciseTimer);
    // The first tick only starts the stopwatch; each later tick records the time since the
    // previous one, so ticks at 0, 5 and 10 ms, then one at 132 ms, leave longest at 122 ms.
    QObject::connect(&ping, &QTimer::timeout, [&] {
        if (sinceLast.isValid())
            longest = std::max(longest, sinceLast.elapsed());
        sinceLast.start();
    });
    ping.start(5);
    QElapsedTimer t;
    t.start();
    // Clicking the button starts the run the same way a person would; the loop below keeps the
    // event loop turning until the window reports the run over.
    w.bAtualizar->click();
    while (w.RunActive())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = t.elapsed() / 1000.0;
    // The status bar text is the only success check here, besides the box captions above.
    if (w.StatusBar1->currentMessage() != QStringLiteral("Concluído."))
        HeadlessHost::Fail(QStringLiteral("the run did not conclude"));
    // Prints seconds, the longest gap in ms and peak resident set in kB; the parent reads the
    // first two.
    std::printf("%.3f %lld %ld\n", seconds, static_cast<long long>(longest), StatusKb("VmHWM:"));
    return 0;
}

// One table row: the five fields fill the five columns of the header Print writes, in that order.
struct Row {
    QString name;
    QString ours;
    QString reference;
    QString ratio;
    QString target;
};

// The header is printed even when `rows` is empty.
void Print(const QList<Row>& rows) {
    std::printf("| Benchmark | Program | Reference | Ratio or figure | Target |\n|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(r.name), qPrintable(r.ours),
                    qPrintable(r.reference), qPrintable(r.ratio), qPrintable(r.target));
    // Flushed so the table is out before any child process is started and its output relayed.
    std::fflush(stdout);
}

// Builds one generated database, then for each of kRuns rounds times the server's tools, the
// headless run and the window run, each on a fresh server-made copy, and appends four rows of
// medians and spreads.
void WholeRun(int megabytes, QList<Row>& rows) {
    std::fprintf(stderr, "generating a Lortu database of about %d MB...\n", megabytes);
    const QString generated = GenerateLortu(megabytes);
    double size = 0;
    QVector<double> program, tools, unverified, ratio, ratioUnverified, rss, windowSeconds, gap, estimate;
    const QString svc = kHost + QStringLiteral(":service_mgr");
    const QStringList auth{"-user", "SYSDBA", "-password", kPassword, "-se", svc};
    for (int run = 0; run < kRuns; ++run) {
        // Every side starts from a copy that the server made: a restored database is more compact than the
        // generated one, whose extra pages would weigh on whichever side got it.
        const QString ours = CopyDatabase(generated);
        const QString theirs = CopyDatabase(generated);
        const QString windowCopy = CopyDatabase(generated);
        // The size shown is the server-made copy's, in MB, taken from the last round.
        size = QFileInfo(ours).size() / 1048576.0;

        // The server's tools doing what the program does: backup, the version scripts each in one
        // transaction, backup without garbage collection, a restore of it into a scratch database that is
        // then opened and dropped, and the restore with replace; all through the service manager.
        QElapsedTimer t;
        t.start();
        // The reference sequence mirrors the program's steps: a first backup, each version script,
        // a second backup with -g (no garbage collection), a verification restore, and the final
        // restore with replace.
        Run("gbak", QStringList{"-b", "-v"} + auth + QStringList{theirs, theirs + ".1.fbk"});
        for (const UpgradeStep& step : UpgradeSteps()) {
            // SET AUTODDL OFF keeps isql from committing each DDL statement on its own, so a
            // step's whole script sits in one transaction until the trailing COMMIT.
            const QString script = "SET AUTODDL OFF;\n" + step.Script.join('\n') + "\nCOMMIT;\n";
            // -ch WIN1252 matches the default character set the database was created with, and the
            // script is sent as single-byte text.
            Run("isql-fb",
                {"-q", "-user", "SYSDBA", "-password", kPassword, "-ch", "WIN1252", kHost + ":" + theirs},
                script.toLatin1());
        }
        Run("gbak", QStringList{"-b", "-g", "-v"} + auth + QStringList{theirs, theirs + ".2.fbk"});
        const QString scratch = theirs + ".verificacao.fdb";
        // The verification (restore into a scratch file, then dropping it) is timed on its own so
        // it can be subtracted for the second row.
        QElapsedTimer verification;
        verification.start();
        Run("gbak", QStringList{"-c", "-v"} + auth + QStringList{theirs + ".2.fbk", scratch});
        Run("isql-fb", {"-q", "-user", "SYSDBA", "-password", kPassword, kHost + ":" + scratch},
            "DROP DATABASE;\n");
        const double verificationSeconds = verification.elapsed() / 1000.0;
        // -rep restores over the database the first steps changed, so this side ends where the
        // program's run ends.
        Run("gbak", QStringList{"-rep", "-v"} + auth + QStringList{theirs + ".2.fbk", theirs});
        const double toolSeconds = t.elapsed() / 1000.0;

        QProcess child;
        child.start(g_self, {QStringLiteral("whole-child"), ours});
        child.waitForFinished(-1);
        // The child's line is "seconds peakKb lines estimate"; fewer than four fields counts as a
        // failed run, as does a non-zero exit.
        const QStringList out = QString::fromUtf8(child.readAllStandardOutput()).split(' ');
        if (child.exitCode() != 0 || out.size() < 4) {
            std::fprintf(stderr, "run failed: %s\n", child.readAllStandardError().constData());
            std::exit(1);
        }
        const double programSeconds = out[0].toDouble();
        program << programSeconds;
        tools << toolSeconds;
        unverified << toolSeconds - verificationSeconds;
        // Below 1.0 means the program took less time than the tools; 27 s against 30 s gives 0.9.
        ratio << programSeconds / toolSeconds;
        ratioUnverified << programSeconds / (toolSeconds - verificationSeconds);
        rss << out[1].toDouble() / 1024.0;
        // Only runs that produced an estimate count; 16 s estimated against a 20 s run gives 0.8,
        // inside the 0.5 to 2 target.
        if (out[3].toDouble() > 0)
            estimate << out[3].toDouble() / programSeconds;
        // Clears every backup in the bench folder, the tools' own and any the program wrote, so
        // the next side and round start without them.
        for (const QString& f : QDir(Folder()).entryList({"*.fbk"}))
            QFile::remove(Folder() + "/" + f);
        QFile::remove(ours);
        QFile::remove(theirs);

        // The same run through the window, on a copy of its own.
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Runs offscreen unless the caller already chose a platform, so a machine with no display
        // can still show the window.
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        window.setProcessEnvironment(env);
        window.start(g_self, {QStringLiteral("window-child"), windowCopy});
        window.waitForFinished(-1);
        // Three fields: seconds, longest gap in ms and peak kB; only the first two enter the
        // figures.
        const QStringList w = QString::fromUtf8(window.readAllStandardOutput()).split(' ');
        if (window.exitCode() != 0 || w.size() < 3) {
            std::fprintf(stderr, "window run failed: %s\n", window.readAllStandardError().constData());
            std::exit(1);
        }
        windowSeconds << w[0].toDouble();
        gap << w[1].toDouble();
        for (const QString& f : QDir(Folder()).entryList({"*.fbk"}))
            QFile::remove(Folder() + "/" + f);
        QFile::remove(windowCopy);
    }
    QFile::remove(generated);
    rows << Row{QStringLiteral("Whole run, %1 MB database").arg(size, 0, 'f', 0),
                QStringLiteral("%1 s, peak RSS %2 MB").arg(Show(Of(program), 2), Show(Of(rss), 1)),
                QStringLiteral("gbak + isql %1 s").arg(Show(Of(tools), 2)), Show(Of(ratio), 3),
                QStringLiteral("≤ 1.0")};
    rows << Row{QStringLiteral("Whole run, %1 MB database, beside the sequence without the verification")
                    .arg(size, 0, 'f', 0),
                QStringLiteral("%1 s").arg(Show(Of(program), 2)),
                QStringLiteral("gbak + isql %1 s").arg(Show(Of(unverified), 2)), Show(Of(ratioUnverified), 3),
                ""};
    // The estimate row is "none" when no round produced an estimate, so Of never gets an empty
    // list here.
    rows << Row{QStringLiteral("Time-left estimate at a quarter of the whole run, %1 MB database")
                    .arg(size, 0, 'f', 0),
                QStringLiteral("estimated whole run / real one"), "",
                estimate.isEmpty() ? "none" : Show(Of(estimate), 2), QStringLiteral("0.5 to 2")};
    rows << Row{
        QStringLiteral("Window's event loop during the whole run, %1 MB database").arg(size, 0, 'f', 0),
        QStringLiteral("%1 s, longest gap %2 ms").arg(Show(Of(windowSeconds), 2), Show(Of(gap), 0)), "",
        QStringLiteral("%1 ms").arg(Show(Of(gap), 0)), QStringLiteral("≤ 100 ms")};
}

/// The whole run on a server that allows two parallel workers (Firebird 5.0, MaxParallelWorkers = 2), beside
/// the same sequence of the server's tools with "-par 2" (its own gbak and isql: bench.sh puts them first on
/// the path), and beside the program's run with one worker.
void ParallelRun(int megabytes, QList<Row>& rows) {
    std::fprintf(stderr, "generating a Lortu database of about %d MB...\n", megabytes);
    const QString generated = GenerateLortu(megabytes);
    double size = 0;
    QVector<double> two, one, tools, ratio, speedup;
    const QString svc = kHost + QStringLiteral(":service_mgr");
    // The same credentials as the whole-run benchmark plus "-par 2", which gbak takes as its
    // parallel worker count.
    const QStringList auth{"-user", "SYSDBA", "-password", kPassword, "-se", svc, "-par", "2"};
    // Runs the headless child on `database`; a negative `workers` passes no third argument, so the
    // child keeps what the server allows. Returns the child's seconds and ends the benchmark on
    // any failure.
    const auto child = [](const QString& database, int workers) {
        QProcess p;
        QStringList args{QStringLiteral("whole-child"), database};
        if (workers >= 0)
            args << QString::number(workers);
        p.start(g_self, args);
        p.waitForFinished(-1);
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(' ');
        if (p.exitCode() != 0 || out.size() < 4) {
            std::fprintf(stderr, "run failed: %s\n", p.readAllStandardError().constData());
            std::exit(1);
        }
        return out[0].toDouble();
    };
    for (int run = 0; run < kRuns; ++run) {
        // Three server-made copies per round: one for the program with two workers, one with one
        // worker, one for the tools.
        const QString withTwo = CopyDatabase(generated);
        const QString withOne = CopyDatabase(generated);
        const QString theirs = CopyDatabase(generated);
        size = QFileInfo(withTwo).size() / 1048576.0;

        QElapsedTimer t;
        t.start();
        Run("gbak", QStringList{"-b", "-v"} + auth + QStringList{theirs, theirs + ".1.fbk"});
        for (const UpgradeStep& step : UpgradeSteps()) {
            const QString script = "SET AUTODDL OFF;\n" + step.Script.join('\n') + "\nCOMMIT;\n";
            Run("isql-fb",
                {"-q", "-user", "SYSDBA", "-password", kPassword, "-ch", "WIN1252", kHost + ":" + theirs},
                script.toLatin1());
        }
        Run("gbak", QStringList{"-b", "-g", "-v"} + auth + QStringList{theirs, theirs + ".2.fbk"});
        const QString scratch = theirs + ".verificacao.fdb";
        Run("gbak", QStringList{"-c", "-v"} + auth + QStringList{theirs + ".2.fbk", scratch});
        Run("isql-fb", {"-q", "-user", "SYSDBA", "-password", kPassword, kHost + ":" + scratch},
            "DROP DATABASE;\n");
        Run("gbak", QStringList{"-rep", "-v"} + auth + QStringList{theirs + ".2.fbk", theirs});
        const double toolSeconds = t.elapsed() / 1000.0;

        // The program asks for what the server allows (two), then for one.
        const double twoSeconds = child(withTwo, -1);
        const double oneSeconds = child(withOne, 1);
        two << twoSeconds;
        one << oneSeconds;
        tools << toolSeconds;
        ratio << twoSeconds / toolSeconds;
        // Two workers' time over one worker's; 40 s against 50 s gives 0.8, and the target below
        // 1.0 asks that two be faster.
        speedup << twoSeconds / oneSeconds;
        for (const QString& f : QDir(Folder()).entryList({"*.fbk"}))
            QFile::remove(Folder() + "/" + f);
        QFile::remove(withTwo);
        QFile::remove(withOne);
        QFile::remove(theirs);
    }
    QFile::remove(generated);
    rows << Row{QStringLiteral("Whole run on Firebird 5.0 with two parallel workers, %1 MB database")
                    .arg(size, 0, 'f', 0),
                QStringLiteral("%1 s").arg(Show(Of(two), 2)),
                QStringLiteral("gbak -par 2 + isql %1 s").arg(Show(Of(tools), 2)), Show(Of(ratio), 3),
                QStringLiteral("≤ 1.0")};
    rows << Row{QStringLiteral("Whole run on Firebird 5.0, two parallel workers beside one, %1 MB database")
                    .arg(size, 0, 'f', 0),
                QStringLiteral("%1 s").arg(Show(Of(two), 2)),
                QStringLiteral("one worker %1 s").arg(Show(Of(one), 2)), Show(Of(speedup), 3),
                QStringLiteral("< 1.0")};
}

// Times 20,000 statements through the program's script runner against isql running the same lines,
// plain and with SET COUNT ON, each side on a new database holding table T.
Row RunnerVsIsql() {
    QStringList lines;
    // Each of the 10,000 IDs gets an INSERT and then an UPDATE of that row, so every UPDATE
    // touches one row.
    for (int i = 0; i < 10000; ++i) {
        lines << QStringLiteral("INSERT INTO T (ID, NOME, N) VALUES (%1, 'nome %1', %1);").arg(i);
        lines << QStringLiteral("UPDATE T SET N = N + 1 WHERE ID = %1;").arg(i);
    }
    const QString table =
        QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), N INTEGER);");
    QVector<double> ours, isql, isqlCount, ratio, ratioCount;
    for (int run = 0; run < kRuns; ++run) {
        // The database is created before the clock starts, so only isql's run on the script is
        // timed.
        const auto timeIsql = [&](const QString& head) {
            const QString copy = NewDatabasePath(QStringLiteral("runner-isql"));
            CreateDatabase(copy, table);
            const double seconds =
                Run("isql-fb", {"-q", "-user", "SYSDBA", "-password", kPassword, kHost + ":" + copy},
                    (head + lines.join('\n') + "\nCOMMIT;\n").toLatin1());
            QFile::remove(copy);
            return seconds;
        };
        // Without counts isql asks nothing after a statement; with SET COUNT ON it asks for the rows of each,
        // as the runner does for its "N rows processed" lines.
        const double plain = timeIsql(QString());
        const double counting = timeIsql(QStringLiteral("SET COUNT ON;\n"));

        const QString path = NewDatabasePath(QStringLiteral("runner"));
        CreateDatabase(path, table);
        // The runner's connection is opened inside the timed span, and its commit and close are
        // timed too.
        DatabaseConnection c(QStringLiteral("bench"), StoredConnectionSettings());
        c.SetParam(QStringLiteral("Database"), path);
        ScriptRunner runner(QStringLiteral("bench"), &c);
        QStringList console;
        runner.OnConsolePut = [&](ScriptRunner&, const QString& m, ConsoleKind) { console << m; };
        // One script with no name holding all 20,000 lines.
        runner.SQLScripts = {{QString(), lines}};
        QElapsedTimer t;
        t.start();
        c.Open();
        c.StartTransaction();
        runner.ExecuteAll();
        c.Commit();
        c.Close();
        const double seconds = t.elapsed() / 1000.0;
        // 40,000 console messages is two per statement; any other count, or any error, ends the
        // benchmark so a broken run cannot give a figure.
        if (runner.TotalErrors() != 0 || console.size() != 40000) {
            std::fprintf(stderr, "runner: %d errors, %lld messages\n", runner.TotalErrors(),
                         static_cast<long long>(console.size()));
            std::exit(1);
        }
        QFile::remove(path);
        ours << seconds;
        isql << plain;
        isqlCount << counting;
        ratio << seconds / plain;
        ratioCount << seconds / counting;
    }
    return {
        QStringLiteral("Script runner, 20,000 statements"), QStringLiteral("%1 s").arg(Show(Of(ours), 2)),
        QStringLiteral("isql -i %1 s; with SET COUNT ON %2 s").arg(Show(Of(isql), 2), Show(Of(isqlCount), 2)),
        QStringLiteral("%1; %2").arg(Show(Of(ratio), 3), Show(Of(ratioCount), 3)), QStringLiteral("≤ 1.0")};
}

// Builds an in-memory script of about 50 MB (or ABD_BENCH_PARSER_MB when that is positive) and
// times parsing and validating it into commands, reporting MB per second.
Row ParserThroughput() {
    QStringList lines;
    qsizetype bytes = 0;
    int n = 0;
    // The script first switches the terminator to ^, and that SET TERM is itself the first command
    // counted.
    lines << "SET TERM ^ ;";
    const qsizetype target = qEnvironmentVariableIntValue("ABD_BENCH_PARSER_MB") > 0
                                 ? qEnvironmentVariableIntValue("ABD_BENCH_PARSER_MB") * 1048576LL
                                 : 50 * 1048576LL;
    while (bytes < target) {
        // Each block holds ; and ^ inside a block comment, a line comment and a quoted string with
        // doubled quotes, so the parser has to skip terminators it must not split on.
        const QStringList block{
            QStringLiteral("/* procedure %1; with a comment */").arg(n),
            QStringLiteral("CREATE OR ALTER PROCEDURE P%1 (A INTEGER) RETURNS (B VARCHAR(40)) AS").arg(n),
            QStringLiteral("BEGIN"),
            QStringLiteral("  -- a line comment; with a terminator ^ inside"),
            QStringLiteral("  B = 'quoted; text ^ ''with'' quotes';"),
            QStringLiteral("  SUSPEND;"),
            QStringLiteral("END^"),
            QStringLiteral("INSERT INTO T (ID, NOME) VALUES (%1, 'nome; %1')^").arg(n)};
        for (const QString& l : block)
            bytes += l.size() + 2;
        lines << block;
        ++n;
    }
    const double mb = bytes / 1048576.0;
    QVector<double> seconds, throughput;
    for (int run = 0; run < kRuns; ++run) {
        ScriptRunner runner;
        // Called before the parser is built from these options.
        runner.Options.UpdateActualSeparator();
        QElapsedTimer t;
        t.start();
        ScriptParser parser(lines, runner.Options);
        int commands = 0;
        while (auto c = parser.ExtractCommand()) {
            c->Validate(runner);
            ++commands;
        }
        seconds << t.elapsed() / 1000.0;
        // 50 MB parsed in 0.4 s gives 125 MB/s.
        throughput << mb / seconds.back();
        // Each block yields two commands, the procedure ending at END^ and the INSERT ending at ^,
        // plus the SET TERM: 1000 blocks give 2001. A mismatch only warns.
        if (commands != 2 * n + 1)
            std::fprintf(stderr, "parser: %d commands for %d blocks\n", commands, n);
    }
    return {QStringLiteral("Parser, %1 MB script").arg(mb, 0, 'f', 0),
            QStringLiteral("%1 s").arg(Show(Of(seconds), 2)), "",
            QStringLiteral("%1 MB/s").arg(Show(Of(throughput), 0)), QStringLiteral("≥ 100 MB/s")};
}

Row PaneLines(int argc, char** argv) {
    // Set before the application is built, since the platform is chosen when it is constructed;
    // unlike the child launches, this overrides any platform already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Aplicacao app(argc, argv);
    QVector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
        TfPrincipal w;
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100000; ++i)
            w.ConsolePut(
                QStringLiteral("UPDATE T SET N = N + 1 WHERE ID = %1; 1 row processed [00:00:00.000].")
                    .arg(i));
        // One pass of the event loop so work queued by the 100,000 calls is counted in the time.
        app.processEvents();
        seconds << t.elapsed() / 1000.0;
    }
    return {QStringLiteral("SQL pane, 100,000 console lines"),
            QStringLiteral("%1 s").arg(Show(Of(seconds), 2)), "",
            QStringLiteral("%1 s").arg(Show(Of(seconds), 2)), QStringLiteral("≤ 3 s")};
}

/// Child process: from the process's start to the main window shown, and the memory then.
int StartupChild(int argc, char** argv) {
    Aplicacao app(argc, argv);
    TfPrincipal w;
    w.show();
    (void)QTest::qWaitForWindowExposed(&w);
    app.processEvents();
    // Time since the process started, from /proc.
    QFile stat(QStringLiteral("/proc/self/stat"));
    stat.open(QIODevice::ReadOnly);
    // Splitting after the last ')' skips the command name, which may hold spaces; field 22 of
    // /proc/self/stat, the start time in clock ticks since boot, then sits at index 19.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    const double startTicks = fields.value(19).toDouble();
    QFile uptime(QStringLiteral("/proc/uptime"));
    uptime.open(QIODevice::ReadOnly);
    const double now = uptime.readAll().split(' ').first().toDouble();
    // /proc/uptime's first figure is seconds since boot; dividing the start ticks by the clock
    // rate gives the start in seconds, so 1000.50 now and 99990 ticks at 100 per second give 0.60
    // s.
    const double elapsed = now - startTicks / sysconf(_SC_CLK_TCK);
    std::printf("%.3f %ld\n", elapsed, StatusKb("VmRSS:"));
    return 0;
}

// Launches the startup child kRuns times and reports milliseconds to the shown window and resident
// memory in MB.
Row Startup() {
    QVector<double> ms, rss;
    for (int i = 0; i < kRuns; ++i) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains("QT_QPA_PLATFORM"))
            env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(g_self, {QStringLiteral("startup-child")});
        p.waitForFinished(-1);
        // No exit code check: a child that prints nothing gives empty fields, which read as 0.
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(' ');
        ms << out.value(0).toDouble() * 1000;
        rss << out.value(1).toDouble() / 1024.0;
    }
    return {QStringLiteral("Start-up to the main window shown"),
            QStringLiteral("%1 ms, RSS %2 MB").arg(Show(Of(ms), 0), Show(Of(rss), 1)), "",
            QStringLiteral("%1 ms / %2 MB").arg(Of(ms).median, 0, 'f', 0).arg(Of(rss).median, 0, 'f', 1),
            QStringLiteral("≤ 300 ms, ≤ 60 MB")};
}

} // namespace

int main(int argc, char** argv) {
    // Child modes come first, each building its own application object; the GUI ones build
    // Aplicacao themselves, which is why no QCoreApplication is made before them.
    g_self = QString::fromLocal8Bit(argv[0]);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    if (what == "whole-child") {
        QCoreApplication app(argc, argv);
        return WholeRunChild(QString::fromLocal8Bit(argv[2]),
                             argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : -1);
    }
    if (what == "startup-child")
        return StartupChild(argc, argv);
    if (what == "window-child")
        return WindowRunChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (what == "pane") {
        Print({PaneLines(argc, argv)});
        return 0;
    }
    QCoreApplication app(argc, argv);
    // Default sizes are 10 and 300 MB; "whole" or "parallel" with a number uses that size alone,
    // and --sizes with a comma list replaces either.
    QList<int> sizes{10, 300};
    if ((what == "whole" || what == "parallel") && argc > 2)
        sizes = {QString::fromLocal8Bit(argv[2]).toInt()};
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == "--sizes") {
            sizes.clear();
            for (const QString& s : QString::fromLocal8Bit(argv[i + 1]).split(','))
                sizes << s.toInt();
        }
    QList<Row> rows;
    // "all" runs parser, runner, startup and whole runs; "parallel" runs only when named, as it
    // needs a server that allows two workers.
    if (what == "all" || what == "parser")
        rows << ParserThroughput();
    if (what == "all" || what == "runner")
        rows << RunnerVsIsql();
    if (what == "all" || what == "startup")
        rows << Startup();
    if (what == "all" || what == "whole")
        for (int mb : sizes)
            WholeRun(mb, rows);
    if (what == "parallel")
        for (int mb : sizes)
            ParallelRun(mb, rows);
    Print(rows);
    // The pane figure is run as a child and only its third output line, the data row after the
    // header and separator, is appended to the table printed above.
    if (what == "all") {
        // The pane figure needs a GUI application of its own.
        QProcess p;
        p.start(g_self, {QStringLiteral("pane")});
        p.waitForFinished(-1);
        const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        std::printf("%s\n", qPrintable(out.value(2)));
    }
    return 0;
}
