/*
 * Table-driven test of ReadTypedLine, which sorts raw console input into a TypedLine: not yet a
 * line, a password, or the end of input. lines_data builds one row per case, and lines runs
 * ReadTypedLine once on each row, comparing the kind and the password.
 */
#include "console/PasswordLine.h"

#include <QtTest>

using namespace abd;

class TestPasswordLine : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("password");
        // Kinds are held as int so the column has a plain type that QCOMPARE can compare and
        // print.
        const int incomplete = int(TypedLine::Kind::Incomplete), password = int(TypedLine::Kind::Password),
                  ended = int(TypedLine::Kind::EndOfInput);
        QTest::newRow("Enter on a console") << "pomelarix\r\n" << password << "pomelarix";
        QTest::newRow("a line feed alone") << "pomelarix\n" << password << "pomelarix";
        // With no line ending yet, the result is Incomplete and the password stays empty.
        QTest::newRow("not yet a line") << "pomel" << incomplete << "";
        QTest::newRow("an empty password") << "\r\n" << password << "";
        // Ctrl+Z then Enter is the end of input, as Windows reads a console: never the password "\x1A".
        QTest::newRow("Ctrl+Z, Enter") << QStringLiteral("\x1A\r\n") << ended << "";
        QTest::newRow("Ctrl+Z before Enter") << QStringLiteral("\x1A") << ended << "";
        // The literal is split after \x1A because a hex escape takes every following hex digit, so
        // "\x1Ac" would become one character; a Ctrl+Z after other text is kept in the password.
        QTest::newRow("Ctrl+Z inside a password") << QStringLiteral("ab\x1A"
                                                                    "c\r\n")
                                                  << password
                                                  << QStringLiteral("ab\x1A"
                                                                    "c");
    }
    void lines() {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(QString, password);
        const TypedLine line = ReadTypedLine(typed);
        QCOMPARE(int(line.What), kind);
        QCOMPARE(line.Password, password);
    }
};

QTEST_GUILESS_MAIN(TestPasswordLine)
#include "TestPasswordLine.moc"
