/*
 * Maps statement texts to the kind StatementKindOf assigns them, one data row per case, comparing
 * the enum as int so the data column can hold it. Leading blanks and comments are passed over, and
 * keywords match in any case.
 */
#include "firebird/StatementKind.h"

#include <QtTest>

using namespace abd;

// A statement's kind from its text, as the script runner's echo and the statement's preparation read it.
class TestStatementKind : public QObject {
    Q_OBJECT
private slots:
    void statementKinds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        // The ";" inside the line comment does not matter; the first word after the comment
        // decides.
        QTest::newRow("select") << "\r\n-- c;\r\n select * from t" << int(StatementKind::Select);
        QTest::newRow("select into") << "SELECT a FROM t INTO :x" << int(StatementKind::Insert);
        QTest::newRow("insert returning")
            << "insert into t values (1) returning id" << int(StatementKind::SelectForLock);
        QTest::newRow("update or insert") << "UPDATE OR INSERT INTO t" << int(StatementKind::Merge);
        // The quoted 'select' in the SET clause is text, not a keyword.
        QTest::newRow("update") << "/* x */ UPDATE CONFIGURAR SET A = 'select'" << int(StatementKind::Update);
        QTest::newRow("delete") << "DELETE FROM MOVIMENTO" << int(StatementKind::Delete);
        QTest::newRow("alter") << "\r\nALTER TRIGGER X ACTIVE" << int(StatementKind::Alter);
        QTest::newRow("create") << "create domain d as char" << int(StatementKind::Create);
        QTest::newRow("drop") << "DROP TABLE T" << int(StatementKind::Drop);
        // SET TRANSACTION gets its own kind, while other SET statements are Set.
        QTest::newRow("set transaction") << "SET TRANSACTION" << int(StatementKind::StartTransaction);
        QTest::newRow("set generator") << "SET GENERATOR G TO 1" << int(StatementKind::Set);
        QTest::newRow("rollback") << "ROLLBACK WORK" << int(StatementKind::Rollback);
        // ROLLBACK followed by TO is not a plain rollback and falls to Other.
        QTest::newRow("rollback to") << "ROLLBACK TO SAVEPOINT A" << int(StatementKind::Other);
        QTest::newRow("recreate") << "RECREATE TABLE T (A INT)" << int(StatementKind::Other);
        QTest::newRow("execute block") << "EXECUTE BLOCK AS BEGIN END" << int(StatementKind::Execute);
        // A keyword inside double quotes is a name, so no kind is found.
        QTest::newRow("quoted name") << "\"DELETE\"" << int(StatementKind::Unknown);
        // After WITH, the kind is that of the statement following the common table expressions,
        // and FOR UPDATE still yields Select.
        QTest::newRow("with select for update")
            << "WITH C AS (SELECT ID FROM T) SELECT * FROM C FOR UPDATE" << int(StatementKind::Select);
        QTest::newRow("with, two expressions")
            << "with a as (select 1 x from rdb$database), b (y) as (select x from a) select * from b"
            << int(StatementKind::Select);
        // A DELETE after the WITH list gives Delete, whatever the sub-selects inside it.
        QTest::newRow("with delete")
            << "WITH C AS (SELECT ID FROM T) DELETE FROM T WHERE ID IN (SELECT ID FROM C)"
            << int(StatementKind::Delete);
    }
    void statementKinds() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QCOMPARE(int(StatementKindOf(text)), kind);
    }
};

QTEST_GUILESS_MAIN(TestStatementKind)
#include "TestStatementKind.moc"
