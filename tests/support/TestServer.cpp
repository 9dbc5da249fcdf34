/*
 * Points the tests at the local server. They get its host, cached from the environment once, and a
 * shared folder that the server's user may write. They also get the program's connection and
 * service settings for a database. Every database action here goes through RunIsql, which is how
 * TempDatabase creates its database. TempDatabase then deletes the file by its path when it goes.
 */
#include "tests/support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace abd::test {

QString Host() {
    // Because the value is static, the environment is read once per process and later changes to
    // ABD_TEST_SERVER are ignored.
    static const QString host = qEnvironmentVariable("ABD_TEST_SERVER", QStringLiteral("127.0.0.1"));
    return host;
}
QString Password() {
    return QStringLiteral("pomelarix");
}

QString WorkFolder() {
    static const QString folder = [] {
        const QString f = QStringLiteral("/tmp/abd-tests");
        QDir().mkpath(f);
        // Everyone gets full access so that both the test process and the server can create and
        // delete files. The folder is then given to user firebird when that user exists, and a
        // failure is only printed.
        QFile::setPermissions(f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                     QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::WriteOther | QFileDevice::ExeOther);
        if (const passwd* pw = getpwnam("firebird"))
            if (chown(f.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
                std::perror("chown");
        return f;
    }();
    return folder;
}

ConnectionSettings SettingsFor(const QString& database) {
    return ConnectionSettings({QStringLiteral("Database=") + database, QStringLiteral("User_Name=SYSDBA"),
                               QStringLiteral("Password=") + Password(),
                               QStringLiteral("CharacterSet=WIN1252"), QStringLiteral("Protocol=TCPIP"),
                               QStringLiteral("Port=3050"), QStringLiteral("DriverID=FB"),
                               QStringLiteral("Server=") + Host(), QStringLiteral("PageSize=8192"),
                               QStringLiteral("CharLenMode=Chars")});
}

ServiceSettings ServiceSettingsFor(const QString& database) {
    ServiceSettings s;
    s.SetHost(Host());
    s.Protocol = ipTCPIP;
    s.UserName = QStringLiteral("SYSDBA");
    s.Password = Password();
    s.Database = database;
    return s;
}

// Success needs exit code 0 and empty standard error. With ok null, a failure prints the SQL and
// the error and aborts the whole process; with ok set, the caller decides. An empty database
// starts isql with no database, as CREATE DATABASE needs.
QString RunIsql(const QString& database, const QString& sql, bool* ok) {
    QProcess p;
    QStringList args{
        QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
        Password(),           QStringLiteral("-ch"),   QStringLiteral("UTF8")};
    if (!database.isEmpty())
        args << database;
    p.start(QStringLiteral("isql-fb"), args);
    p.waitForStarted();
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const bool good = p.exitCode() == 0 && err.trimmed().isEmpty();
    if (ok)
        *ok = good;
    else if (!good) {
        std::fprintf(stderr, "isql failed on %s:\n%s\n%s\n", qPrintable(database), qPrintable(sql),
                     qPrintable(err));
        std::abort();
    }
    return out;
}

TempDatabase::TempDatabase(const QString& sql, const QString& stem) {
    // The file is named stem, a dash and the first 12 of the UUID's 32 hex digits, then ".fdb".
    // With the default stem that is, for example, "t-3f2a9c0b1d4e.fdb".
    path_ = WorkFolder() + QLatin1Char('/') + stem + QLatin1Char('-') +
            QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".fdb");
    // Creating the database through host:path makes the server create the file itself, in the work
    // folder.
    RunIsql(QString(), QStringLiteral("SET SQL DIALECT 3;\nCREATE DATABASE '%1' USER 'SYSDBA' PASSWORD '%2' "
                                      "PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;\nCOMMIT;\n")
                           .arg(Remote(), Password()));
    // The appended COMMIT keeps the SQL's work even when the SQL does not commit it.
    if (!sql.isEmpty())
        RunIsql(Remote(), sql + QStringLiteral("\nCOMMIT;\n"));
}

TempDatabase::~TempDatabase() {
    QFile::remove(path_);
}

bool WaitForRunningStatement(const QString& database, const QString& text, int timeoutMs) {
    QString quoted = text;
    // Quotes are doubled so that the text fits the SQL string literal: "it's" becomes "it''s".
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // MON$STATE = 1 counts only statements that are executing, and isql's own attachment is left
    // out. CONTAINING matches a substring without regard to case.
    const QString sql =
        QStringLiteral("SET HEADING OFF;\nSELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                       "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING '%1';\n")
            .arg(quoted);
    QElapsedTimer t;
    t.start();
    // Each try starts a fresh isql, 50 ms apart, and one try is made even with timeoutMs 0. A
    // failed isql counts as "not yet", not as an error.
    do {
        bool ok = false;
        if (RunIsql(database, sql, &ok).trimmed().toInt() > 0 && ok)
            return true;
        QTest::qWait(50);
    } while (t.elapsed() < timeoutMs);
    return false;
}

QString TempDatabase::Scalar(const QString& sql) const {
    // With headings off, the first non-blank line of output is the value. The result is empty when
    // the query prints nothing.
    const QString out = Isql(QStringLiteral("SET HEADING OFF;\n") + sql + QStringLiteral("\n"));
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return {};
}

} // namespace abd::test
