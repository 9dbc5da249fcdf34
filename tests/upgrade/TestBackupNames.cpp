/*
 * Checks the backup naming helpers with data-driven rows. Each _data slot adds named rows, and the
 * slot of the same name without "_data" runs once per row, fetching its columns with QFETCH. The
 * first pair checks the names of the backup and compaction files made from a folder, a database
 * and a time. The second pair checks the record's time stamp in several locales, together with the
 * file and duration stamps.
 */
#include "upgrade/BackupNames.h"

#include <QtTest>

using namespace abd;

class TestBackupNames : public QObject {
    Q_OBJECT
private slots:
    void fileNames_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("compaction");
        // The folder is used exactly as given: without a trailing separator, the name runs
        // straight into it.
        QTest::newRow("folder with separator") << "C:\\Backup\\"
                                               << "LORTU"
                                               << "C:\\Backup\\LORTU.20240131.1405.versao.3.fbk"
                                               << "C:\\Backup\\LORTU.20240131.1406.fbk";
        QTest::newRow("no separator") << "C:\\Backup"
                                      << "LORTU"
                                      << "C:\\BackupLORTU.20240131.1405.versao.3.fbk"
                                      << "C:\\BackupLORTU.20240131.1406.fbk";
        QTest::newRow("empty folder") << ""
                                      << "LORTU"
                                      << "LORTU.20240131.1405.versao.3.fbk"
                                      << "LORTU.20240131.1406.fbk";
        // With an empty folder, a database given as a path keeps its full path, so the backup
        // lands beside the database.
        QTest::newRow("empty folder, path") << ""
                                            << "/var/lib/x/lortu.fdb"
                                            << "/var/lib/x/lortu.fdb.20240131.1405.versao.3.fbk"
                                            << "/var/lib/x/lortu.fdb.20240131.1406.fbk";
        // A database typed as a path goes under the folder by its file name.
        QTest::newRow("unix path") << "/srv/backup/"
                                   << "/var/lib/firebird/lortu.fdb"
                                   << "/srv/backup/lortu.fdb.20240131.1405.versao.3.fbk"
                                   << "/srv/backup/lortu.fdb.20240131.1406.fbk";
        // Backslashes separate too, so only "Lortu.fdb" is kept from the Windows path.
        QTest::newRow("windows path") << "C:\\Backup\\"
                                      << "C:\\Arquivos de programas\\Lortu\\Lortu.fdb"
                                      << "C:\\Backup\\Lortu.fdb.20240131.1405.versao.3.fbk"
                                      << "C:\\Backup\\Lortu.fdb.20240131.1406.fbk";
    }
    void fileNames() {
        QFETCH(QString, folder);
        QFETCH(QString, database);
        QFETCH(QString, backup);
        QFETCH(QString, compaction);
        // The time is 14:05:59, but only hours and minutes appear, giving "1405", so the seconds
        // are dropped, not rounded. The compaction one minute later gives "1406", and version 3
        // becomes "versao.3".
        const QDateTime t0(QDate(2024, 1, 31), QTime(14, 5, 59));
        QCOMPARE(BackupStageFileName(folder, database, t0, 3), backup);
        QCOMPARE(CompactionFileName(folder, database, t0.addSecs(60)), compaction);
    }

    void stamps_data() {
        // Every row expects day, month, year. The separators come from each locale's own formats:
        // '.' in de_DE, and '.' in the time as well in fi_FI. The "C" row shows the defaults '/'
        // and ':'.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("pt_BR") << "pt_BR"
                               << "05/01/2024 09:07:03.045";
        QTest::newRow("C, no separators of its own") << "C"
                                                     << "05/01/2024 09:07:03.045";
        QTest::newRow("de_DE") << "de_DE"
                               << "05.01.2024 09:07:03.045";
        QTest::newRow("fi_FI") << "fi_FI"
                               << "05.01.2024 09.07.03.045";
        QTest::newRow("sv_SE") << "sv_SE"
                               << "05-01-2024 09:07:03.045";
        QTest::newRow("fr_CA, quoted time marks") << "fr_CA"
                                                  << "05-01-2024 09:07:03.045";
    }
    void stamps() {
        QFETCH(QString, locale);
        QFETCH(QString, stamp);
        // 45 ms prints as "045" in the stamp.
        const QDateTime t(QDate(2024, 1, 5), QTime(9, 7, 3, 45));
        QCOMPARE(LogStamp(t, QLocale(locale)), stamp);
        QCOMPARE(FileStamp(t), QStringLiteral("20240105.0907"));
        // 3 × 60000 + 12345 = 192345 ms, which is 3 minutes 12.345 seconds.
        QCOMPARE(DurationStamp(3 * 60000 + 12345), QStringLiteral("00:03:12.345"));
        // 25 h + 61 s gives "01:01:01.000": the hours wrap at 24, so the extra day does not show.
        QCOMPARE(DurationStamp(25LL * 3600000 + 61000), QStringLiteral("01:01:01.000"));
    }
};

QTEST_GUILESS_MAIN(TestBackupNames)
#include "TestBackupNames.moc"
