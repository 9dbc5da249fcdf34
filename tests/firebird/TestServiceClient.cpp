/*
 * Drives the service client against a live test server: usage counts while a connection is open, a
 * refused login, verbose and quiet backups, a restore that replaces the database, a backup that
 * fails after sending progress lines, a restore refused while the database is attached, and a file
 * length that fails conversion before any attach. Each test builds a temporary database from
 * kSchema, so T starts with IDs 1 and 2. Failures surface as exceptions: Expect catches the
 * awaited one, and Collect gathers progress lines through a callback.
 */
#include "firebird/DatabaseConnection.h"
#include "firebird/Errors.h"
#include "firebird/ServiceClient.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <QtTest>

using namespace abd;
using namespace abd::test;

namespace {
const char* kSchema = R"(
CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20));
INSERT INTO T VALUES (1, 'um');
INSERT INTO T VALUES (2, 'dois');
)";

// Runs f and returns the caught E; if f returns normally the test aborts through qFatal, and an
// exception of any other type passes through uncaught.
template <class E> E Expect(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    qFatal("expected error not raised");
}

// Hands run a progress callback that appends each line, so the lines come back in the order the
// callback received them.
QStringList Collect(const std::function<void(const ProgressCallback&)>& run) {
    QStringList lines;
    run([&](ServiceClient&, const QString& line) { lines << line; });
    return lines;
}
} // namespace

class TestServiceClient : public QObject {
    Q_OBJECT
private slots:
    void usageCountsAttachments() {
        TempDatabase db(kSchema);
        const ServiceSettings s = ServiceSettingsFor();
        // The count is read before the connection exists, inside its scope and after it, so the
        // last check expects the attachment to vanish when c is destroyed at the closing brace.
        QCOMPARE(GetUsage(s).Attachments, 0);
        {
            DatabaseConnection c("x", SettingsFor(db.Path()));
            c.Open();
            const ServerUsage u = GetUsage(s);
            QCOMPARE(u.Attachments, 1);
            QCOMPARE(u.Databases, 1);
            QCOMPARE(u.DBNames, QStringList{db.Path()});
            // The server's version comes with the count, and with it the system the server runs on.
            QVERIFY2(u.ServerVersion.contains(QStringLiteral(" Firebird ")), qPrintable(u.ServerVersion));
            // The version must name a POSIX server and also agree with the platform read from the
            // connection's own version text.
            QCOMPARE(ServerPlatformOf(u.ServerVersion), ServerPlatform::Posix);
            QCOMPARE(ServerPlatformOf(u.ServerVersion), ServerPlatformOf(c.ServerVersionText()));
        }
        QCOMPARE(GetUsage(s).Attachments, 0);
    }

    void wrongPassword() {
        ServiceSettings s = ServiceSettingsFor();
        s.Password = "errada";
        ServiceClient client;
        const auto e = Expect<DatabaseError>([&] { client.GetUsage(s); });
        // The failed login must leave the client detached, not half attached to the service.
        QCOMPARE(e.Kind(), ekUserPwdInvalid);
        QVERIFY(!client.Attached());
    }

    void backupThenRestoreReplace() {
        TempDatabase db(kSchema);
        const QString file = db.Path() + ".fbk";
        BackupRequest b;
        b.BackupFiles = {file};
        b.Verbose = true;
        const QStringList lines =
            Collect([&](const ProgressCallback& p) { Backup(ServiceSettingsFor(db.Path()), b, p); });
        QVERIFY(lines.size() > 10);
        // Lines arrive exactly as gbak writes them, the trailing blank included.
        QCOMPARE(lines.first(), QStringLiteral("gbak:readied database %1 for backup ").arg(db.Path()));
        QVERIFY2(lines.last().startsWith("gbak:closing file, committing, and finishing."),
                 qPrintable(lines.last()));
        QVERIFY(lines.contains("gbak:    writing data for table T "));
        QVERIFY(QFile::exists(file));

        // Without garbage collection, then restored over the database.
        db.Isql("DELETE FROM T WHERE ID = 2;");
        const QString file2 = db.Path() + ".2.fbk";
        b.BackupFiles = {file2};
        // The second backup is taken after ID 2 was deleted, and with Verbose off no line reaches
        // the callback.
        b.Options = boNoGarbageCollect;
        b.Verbose = false;
        QVERIFY(Collect([&](const ProgressCallback& p) {
                    Backup(ServiceSettingsFor(db.Path()), b, p);
                }).isEmpty());
        db.Isql("INSERT INTO T VALUES (5, 'cinco');");
        RestoreRequest r;
        r.BackupFiles = {file2};
        r.Verbose = true;
        // Worked through: T held 1 and 2, the delete leaves 1, file2 stores that, the insert adds
        // 5, and the replacing restore brings back file2's contents, so COUNT and MAX give "1/1".
        r.Options = roReplace;
        const QStringList restored =
            Collect([&](const ProgressCallback& p) { Restore(ServiceSettingsFor(db.Path()), r, p); });
        QVERIFY(restored.size() > 5);
        QCOMPARE(db.Scalar("SELECT COUNT(*) || '/' || MAX(ID) FROM T;"), QStringLiteral("1/1"));
        QFile::remove(file);
        QFile::remove(file2);
    }

    void backupIntoUnwritableFolderRaisesAfterLines() {
        TempDatabase db(kSchema);
        BackupRequest b;
        // The server must be unable to create a file there for the error to arise.
        b.BackupFiles = {"/root/abd-cannot-write.fbk"};
        b.Verbose = true;
        QStringList lines;
        ServiceClient client;
        // The callback is the client's own member here, so the lines reach it when Backup is
        // called on the client.
        client.OnProgress = [&](ServiceClient&, const QString& l) { lines << l; };
        const auto e = Expect<DatabaseError>([&] { client.Backup(ServiceSettingsFor(db.Path()), b); });
        QVERIFY2(e.Message().contains("cannot open backup file /root/abd-cannot-write.fbk"),
                 qPrintable(e.Message()));
        QVERIFY(!client.Attached());
        // The failure must come only as the exception: no progress line may carry the word ERROR
        // in any case.
        for (const QString& l : lines)
            QVERIFY(!l.toUpper().contains("ERROR"));
    }

    void restoreRefusedWhileAttached() {
        TempDatabase db(kSchema);
        const QString file = db.Path() + ".fbk";
        BackupRequest b;
        b.BackupFiles = {file};
        // An empty callback is passed when the lines are not wanted.
        Backup(ServiceSettingsFor(db.Path()), b, {});
        db.Isql("INSERT INTO T VALUES (3, 'tres');");
        DatabaseConnection holder("x", SettingsFor(db.Path()));
        holder.Open();
        RestoreRequest r;
        r.BackupFiles = {file};
        r.Verbose = true;
        r.Options = roReplace;
        // holder keeps the database attached, so the replacing restore must fail with the in-use
        // message.
        const auto e = Expect<DatabaseError>([&] { Restore(ServiceSettingsFor(db.Path()), r, {}); });
        QVERIFY2(e.Message().contains("database might be in use"), qPrintable(e.Message()));
        holder.Close();
        // After the refusal the database still has its three rows, not the two the backup holds.
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM T;"), QStringLiteral("3"));
        QFile::remove(file);
    }

    void lengthThatIsNoIntegerFailsBeforeStart() {
        TempDatabase db(kSchema);
        BackupRequest b;
        // The text after "=" is read as the file's length, and "abc" is no integer.
        b.BackupFiles = {db.Path() + ".fbk=abc"};
        ServiceClient client;
        const auto e = Expect<ConversionError>([&] { client.Backup(ServiceSettingsFor(db.Path()), b); });
        QCOMPARE(e.Message(), QStringLiteral("'abc' não é um valor inteiro válido"));
        // The conversion fails before attaching, so no service session stays open and no backup
        // file is written.
        QVERIFY(!client.Attached());
        QVERIFY(!QFile::exists(db.Path() + ".fbk"));
    }
};

QTEST_GUILESS_MAIN(TestServiceClient)
#include "TestServiceClient.moc"
