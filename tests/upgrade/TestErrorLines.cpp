/*
 * Checks that HasErrorMarker finds "error" as a word of its own, in any case, at the start of a
 * line or after "gbak:". It must ignore the same letters inside table names, paths, or the start
 * of a longer word.
 */
#include "upgrade/ErrorLines.h"

#include <QtTest>

using namespace abd;

// The server's output lines that say a backup or a restore went wrong.
class TestErrorLines : public QObject {
    Q_OBJECT
private slots:
    void errorMarkers_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("marked");
        QTest::newRow("gbak error") << "gbak: ERROR:cannot open backup file /x" << true;
        QTest::newRow("bare error") << "ERROR: something" << true;
        QTest::newRow("lower case") << "gbak:error writing" << true;
        QTest::newRow("table name") << "gbak:    writing data for table ERRORLOG " << false;
        QTest::newRow("path") << "gbak:readied database /srv/error/lortu.fdb for backup " << false;
        QTest::newRow("word start") << "gbak:ERRORLOG table" << false;
        QTest::newRow("ordinary") << "gbak:closing file, committing, and finishing. 1024 bytes written "
                                  << false;
    }
    void errorMarkers() {
        QFETCH(QString, line);
        QFETCH(bool, marked);
        // The first line never marks, so each result depends only on the row's line, which must be
        // found even when it is second.
        QCOMPARE(HasErrorMarker({"gbak:opened file x", line}), marked);
    }
};

QTEST_GUILESS_MAIN(TestErrorLines)
#include "TestErrorLines.moc"
