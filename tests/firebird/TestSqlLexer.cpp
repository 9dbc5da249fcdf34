/*
 * Checks the SQL lexer's token split, its statement cutting under a given terminator, and its
 * helpers that skip blanks, comments and quoted text. Tokens turns each token into a letter code
 * plus its source text, read back through TextOf, until the End token. NextStatement results are
 * checked by slicing the original text at TextEnd and End and by comparing End with the lexer's
 * Position.
 */
#include "firebird/SqlLexer.h"

#include <QtTest>

using namespace abd;

namespace {
/// The tokens of a text, each as "<type letter>:<text>": W word, S text, Q quoted name, ( ), O other.
QStringList Tokens(const QString& text) {
    SqlLexer lexer(text);
    QStringList out;
    // End is never added to the list, so an empty text gives an empty list.
    for (SqlToken t = lexer.Next(); t.Kind != SqlToken::Type::End; t = lexer.Next()) {
        // Any kind without its own letter, such as punctuation or a number, is reported as O.
        const char* type = "O";
        switch (t.Kind) {
        case SqlToken::Type::Word:
            type = "W";
            break;
        case SqlToken::Type::String:
            type = "S";
            break;
        case SqlToken::Type::QuotedName:
            type = "Q";
            break;
        case SqlToken::Type::OpenParen:
            type = "(";
            break;
        case SqlToken::Type::CloseParen:
            type = ")";
            break;
        default:
            break;
        }
        out << QString::fromLatin1(type) + ':' + lexer.TextOf(t).toString();
    }
    return out;
}
} // namespace

class TestSqlLexer : public QObject {
    Q_OBJECT
private slots:
    void tokens_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("words and signs")
            << "SELECT a$1, _b FROM t" << QStringList{"W:SELECT", "W:a$1", "O:,", "W:_b", "W:FROM", "W:t"};
        QTest::newRow("accented word") << "UPDATE AÇÃO" << QStringList{"W:UPDATE", "W:AÇÃO"};
        QTest::newRow("doubled quotes") << "'it''s' \"A\"\"B\"" << QStringList{"S:'it''s'", "Q:\"A\"\"B\""};
        QTest::newRow("comments are no tokens") << "/* x */ A -- y ; z\nB" << QStringList{"W:A", "W:B"};
        // A line comment ends at LF only, as the script's cutting and isql end it: a lone CR is inside it.
        QTest::newRow("lone CR in a line comment") << "-- a\rB\r\nC" << QStringList{"W:C"};
        QTest::newRow("parentheses") << "f(x)" << QStringList{"W:f", "(:(", "W:x", "):)"};
        // An unclosed quote becomes one string token running to the end, swallowing the ";".
        QTest::newRow("open quote to the end") << "A 'b; c" << QStringList{"W:A", "S:'b; c"};
        // An unclosed comment swallows the rest and yields no token.
        QTest::newRow("open comment to the end") << "A /* b; c" << QStringList{"W:A"};
        // A digit cannot start a word, so "1" is its own token and the letters after it form a
        // word.
        QTest::newRow("digits first") << "1abc" << QStringList{"O:1", "W:abc"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void tokens() {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(Tokens(text), tokens);
    }

    void statements_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("terminator");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("rest");
        QTest::newRow("plain") << "A; B;"
                               << ";" << true << "A"
                               << " B;";
        QTest::newRow("inside quotes and comments") << "A ';' \";\" -- ;\n /* ; */ B; C"
                                                    << ";" << true << "A ';' \";\" -- ;\n /* ; */ B"
                                                    << " C";
        // The terminator "TERM" matches the lowercase "term" in the text, while "^;" is plain text
        // under it; TextEnd stops before the terminator and End lies after it.
        QTest::newRow("two characters, any case") << "X ^; Y term Z"
                                                  << "TERM" << true << "X ^; Y "
                                                  << " Z";
        // The ";" sits inside an unclosed quote, so no terminator is found: Complete is false and
        // both ends reach the text's end.
        QTest::newRow("incomplete") << "A 'b;"
                                    << ";" << false << "A 'b;"
                                    << "";
        // With an empty terminator the whole text is one incomplete statement.
        QTest::newRow("no terminator at all") << "A"
                                              << "" << false << "A"
                                              << "";
    }
    void statements() {
        QFETCH(QString, text);
        QFETCH(QString, terminator);
        QFETCH(bool, complete);
        QFETCH(QString, statement);
        QFETCH(QString, rest);
        SqlLexer lexer(text);
        const SqlLexer::Statement s = lexer.NextStatement(terminator);
        QCOMPARE(s.Complete, complete);
        QCOMPARE(text.left(s.TextEnd), statement);
        // The lexer is left at End, just past the terminator, ready for the next statement.
        QCOMPARE(lexer.Position(), s.End);
        QCOMPARE(text.mid(s.End), rest);
    }

    void blanksAndComments() {
        QVERIFY(SqlLexer::OnlyBlanksAndComments(QStringLiteral(" \r\n-- a\n/* b */\t")));
        // An unclosed comment still counts as only comments.
        QVERIFY(SqlLexer::OnlyBlanksAndComments(QStringLiteral("/* never closed; A")));
        QVERIFY(!SqlLexer::OnlyBlanksAndComments(QStringLiteral("-- a\nB")));
        // An empty string literal is a token, not a blank.
        QVERIFY(!SqlLexer::OnlyBlanksAndComments(QStringLiteral("''")));
        const QString text = QStringLiteral("x '--' y");
        // From the quote at index 2 the skip passes "'--'" and lands on index 6, the blank after
        // it; the dashes inside the quote are no comment.
        QCOMPARE(SqlLexer::PastQuotedOrComment(text, 2), 6);
        // PastComment does not skip quotes, so at a quote it returns the position unchanged.
        QCOMPARE(SqlLexer::PastComment(text, 2), 2);
        // At a plain word nothing is skipped.
        QCOMPARE(SqlLexer::PastQuotedOrComment(text, 0), 0);
    }
};

QTEST_GUILESS_MAIN(TestSqlLexer)
#include "TestSqlLexer.moc"
