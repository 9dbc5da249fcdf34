/*
 * Checks how ScriptParser cuts a script into SQL statements, block statements and script commands,
 * how isql commands are recognized and not sent, how statement text is translated for preparation,
 * and how errors, SHOW, positions, echo and command-name lookup behave. Each test builds a
 * ScriptRunner, calls Options.UpdateActualSeparator, then hands those options to a parser and
 * pulls commands with ExtractCommand until it returns null. Commands are validated or executed
 * against the same runner between extractions.
 */
#include "firebird/Errors.h"
#include "script/Commands.h"
#include "script/ScriptCommand.h"
#include "script/ScriptParser.h"
#include "script/ScriptRunner.h"
#include "script/StatementText.h"

#include <QtTest>

using namespace abd;

namespace {
/// Cuts a script the way a validation pass does (script commands apply their terminator); one entry per
/// command: "S:" statement, "B:" block statement, "C:" script command, then the statement's text; a statement
/// that the end of the script ended, not a terminator, is marked "U" ("SU:", "BU:").
QStringList Cut(const QString& script) {
    // A fresh runner per call, so a terminator set by one script never leaks into the next row.
    ScriptRunner runner;
    // Every parser in this file is built only after this call on the runner's options.
    runner.Options.UpdateActualSeparator();
    // The split strips the line breaks, so each entry is one line with no "\n" in it.
    ScriptParser parser(script.split("\n"), runner.Options);
    QStringList out;
    // ExtractCommand returns an owning pointer, null once the script is exhausted, which ends the
    // loop.
    while (auto c = parser.ExtractCommand()) {
        // The block type is tested first, so a block statement is labelled B and only other SQL
        // statements S; anything else is a script command.
        QString kind = dynamic_cast<BlockStatementCommand*>(c.get()) ? "B"
                       : dynamic_cast<SqlStatementCommand*>(c.get()) ? "S"
                                                                     : "C";
        if (c->Unterminated)
            kind += 'U';
        // Script commands contribute no text, only "C:", so the rows check where they were cut,
        // not what they hold.
        out << kind + ':' + (c->IsStatement() ? c->Text : QString());
        // Validation runs before the next extraction, so a terminator change takes effect for the
        // rest of the script.
        c->Validate(runner);
    }
    return out;
}
} // namespace

class TestScriptParser : public QObject {
    Q_OBJECT
private slots:
    void cuts_data() {
        // Lines are joined with CR LF; "\n" in these scripts separates lines.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("plain") << "A1;\nB2;" << QStringList{"S:A1", "S:B2"};
        // The blank line between the statements stays at the front of the second one as a line
        // break.
        QTest::newRow("blank line prefix") << "A1;\n\nB2;" << QStringList{"S:A1", "S:\r\nB2"};
        QTest::newRow("no final terminator") << "A1;\nB2" << QStringList{"S:A1", "SU:B2"};
        // A remainder of only comments yields no command at all.
        QTest::newRow("trailing line comment") << "A1;\n-- fim" << QStringList{"S:A1"};
        QTest::newRow("trailing block comment")
            << "select 1 from rdb$database;\n/* end */" << QStringList{"S:select 1 from rdb$database"};
        // The empty statement holding only a comment is dropped; the line break before B2 is kept,
        // the comment is not.
        QTest::newRow("comment only between terminators")
            << "A1;\n/* c */;\nB2;" << QStringList{"S:A1", "S:\r\nB2"};
        // A comment on its own line before a statement stays part of that statement's text.
        QTest::newRow("leading comment kept") << "A1;\n-- x\nB2;" << QStringList{"S:A1", "S:-- x\r\nB2"};
        QTest::newRow("quotes") << "SELECT ';' FROM T;X2;" << QStringList{"S:SELECT ';' FROM T", "S:X2"};
        QTest::newRow("double quotes") << "SELECT \"A;B\" FROM T;" << QStringList{"S:SELECT \"A;B\" FROM T"};
        QTest::newRow("doubled quote")
            << "SELECT 'it''s;' FROM T;" << QStringList{"S:SELECT 'it''s;' FROM T"};
        QTest::newRow("line comment") << "SELECT 1 -- ;\nFROM T;" << QStringList{"S:SELECT 1 -- ;\r\nFROM T"};
        QTest::newRow("block comment") << "/* ; /* ; */ SELECT 1;" << QStringList{"S:/* ; /* ; */ SELECT 1"};
        // A line starting with "/" ends the statement before it, line break kept; the rest of that
        // line starts the next statement.
        QTest::newRow("slash line") << "SELECT 1\n/ whatever\nSELECT 2"
                                    << QStringList{"S:SELECT 1\r\n", "SU:whatever\r\nSELECT 2"};
        // Empty statements between terminators are dropped.
        QTest::newRow("empty commands") << ";;AB;  ;" << QStringList{"S:AB"};
        // A statement of a single character is dropped as well.
        QTest::newRow("single character") << "A1;X;B2;" << QStringList{"S:A1", "S:B2"};
        QTest::newRow("parentheses") << "INSERT INTO T VALUES (';');"
                                     << QStringList{"S:INSERT INTO T VALUES (';')"};
        // An unmatched ")" stops ";" from ending the statement, so everything to the end is one
        // unterminated statement.
        QTest::newRow("stray paren") << "SELECT 1);\nSELECT 2;" << QStringList{"SU:SELECT 1);\r\nSELECT 2;"};
        // Likewise with an unclosed quote: every ";" after it is inside the literal.
        QTest::newRow("unclosed quote")
            << "SELECT 'a;\nSELECT 2;" << QStringList{"SU:SELECT 'a;\r\nSELECT 2;"};
        // Under "^" the ";" characters are ordinary text; the statement ends at the "^" line and
        // keeps the line break before it.
        QTest::newRow("set term") << "SET TERM ^ ;\nA1; B2;\n^\nSET TERM ; ^\nC3;"
                                  << QStringList{"C:", "S:A1; B2;\r\n", "C:", "S:C3"};
        // The new terminator may touch the old one, as in "^;".
        QTest::newRow("set term touching") << "SET TERM ^;\nA1;^" << QStringList{"C:", "S:A1;"};
        QTest::newRow("set terminator") << "SET TERMINATOR ^ ;\nA1;^" << QStringList{"C:", "S:A1;"};
        QTest::newRow("multi-character terminator")
            << "SET TERM !! ;\nEXECUTE BLOCK AS BEGIN A1; END !!\nSET TERM ; !!\nSELECT 1 FROM RDB$DATABASE;"
            << QStringList{"C:", "B:EXECUTE BLOCK AS BEGIN A1; END ", "C:", "S:SELECT 1 FROM RDB$DATABASE"};
        // TER is not accepted as a short form of TERM, so the line is sent as SQL.
        QTest::newRow("ter is no option") << "SET TER ^ ;\nA1;" << QStringList{"S:SET TER ^ ", "S:A1"};
        QTest::newRow("set generator") << "SET GENERATOR G TO 1;" << QStringList{"S:SET GENERATOR G TO 1"};
        // SET TERM ON switches back to ";", as the A1 and B2 split shows.
        QTest::newRow("set term on") << "SET TERM ^ ;\nSET TERM ON ^\nA1;B2;"
                                     << QStringList{"C:", "C:", "S:A1", "S:B2"};
        // After SET TERM OFF, ";" no longer ends anything and the rest runs to the end of the
        // script.
        QTest::newRow("set term off") << "SET TERM OFF;\nA1;B2;" << QStringList{"C:", "SU:A1;B2;"};
        // Under OFF the character 0xFF acts as the terminator, cutting A1;B2 from C3.
        QTest::newRow("set term off, its character")
            << QString("SET TERM OFF;\nA1;B2") + QChar(0xFF) + "C3" << QStringList{"C:", "S:A1;B2", "SU:C3"};
        // A non-ASCII character works as a terminator.
        QTest::newRow("non-ASCII terminator")
            << QString("SET TERM ") + QChar(0xE9) + " ;\nA1;B2" + QChar(0xE9) << QStringList{"C:", "S:A1;B2"};
        // A letter terminator matches in any case and only as a whole word: "go" ends SELECT 1,
        // while "GOX" does not end SELECT 2.
        QTest::newRow("letter terminator") << "SET TERM GO;\nSELECT 1\ngo\nSELECT 2 GOX\nGO"
                                           << QStringList{"C:", "S:SELECT 1\r\n", "S:SELECT 2 GOX\r\n"};
        // DELIMITER sets the terminator like SET TERM.
        QTest::newRow("delimiter") << "DELIMITER $$\nA1;$$" << QStringList{"C:", "S:A1;"};
        // A block statement under ";" ends at the ";" after the END that closes its body.
        QTest::newRow("procedure under ;")
            << "create procedure p as begin end;\nselect 1 from rdb$database;"
            << QStringList{"B:create procedure p as begin end", "S:select 1 from rdb$database"};
        // Nested BEGIN END pairs are counted, and the ";" after DECLARE does not end the block.
        QTest::newRow("procedure with declarations")
            << "CREATE OR ALTER PROCEDURE P AS DECLARE V INT; BEGIN V = 1; IF (V = 1) THEN BEGIN V = 2; END "
               "END;\nA1;"
            << QStringList{"B:CREATE OR ALTER PROCEDURE P AS DECLARE V INT; BEGIN V = 1; IF (V = 1) THEN "
                           "BEGIN V = 2; "
                           "END END",
                           "S:A1"};
        // CASE ... END inside the body also pairs, so its END does not close the body.
        QTest::newRow("case inside a body")
            << "create procedure p returns (r int) as begin\n"
               "  r = case when 1 = 1 then 1 else 2 end;\n  suspend;\nend;\nA1;"
            << QStringList{"B:create procedure p returns (r int) as begin\r\n"
                           "  r = case when 1 = 1 then 1 else 2 end;\r\n  suspend;\r\nend",
                           "S:A1"};
        // The sub-procedure's BEGIN END comes before the body's and is matched on its own.
        QTest::newRow("sub-routine before the body")
            << "execute block returns (o int) as declare procedure s returns (o int) as begin o = 1; end "
               "declare variable x int; begin x = 1; end;\nA1;"
            << QStringList{"B:execute block returns (o int) as declare procedure s returns (o int) as begin "
                           "o = 1; end "
                           "declare variable x int; begin x = 1; end",
                           "S:A1"};
        // END inside comments or quotes is not counted.
        QTest::newRow("end in comments and quotes")
            << "create trigger t for x as begin /* end; */ a = 'end;'; end;\nA1;"
            << QStringList{"B:create trigger t for x as begin /* end; */ a = "
                           "'end;'; end",
                           "S:A1"};
        // An external function has no body, so it ends at its first ";".
        QTest::newRow("external function")
            << "create function f(n integer) returns integer external name 'm!f' engine udr;\nA1;"
            << QStringList{"B:create function f(n integer) returns integer external name 'm!f' engine udr",
                           "S:A1"};
        // A package header's BEGIN END holds declarations ending in ";" and still closes the
        // block.
        QTest::newRow("package header")
            << "create package pk as begin procedure a; function b returns int; end;\nA1;"
            << QStringList{"B:create package pk as begin procedure a; function b returns "
                           "int; end",
                           "S:A1"};
        // The slash line ends a block statement too, keeping the line break before it.
        QTest::newRow("procedure ended by slash")
            << "create trigger t for x as begin a1; end\n/\nSELECT 1;"
            << QStringList{"B:create trigger t for x as begin a1; end\r\n", "S:SELECT 1"};
        // At the end of the script with no terminator, the block comes back unterminated.
        QTest::newRow("execute block")
            << "EXECUTE BLOCK AS BEGIN X1; END" << QStringList{"BU:EXECUTE BLOCK AS BEGIN X1; END"};
        QTest::newRow("execute procedure") << "EXECUTE PROCEDURE P;" << QStringList{"S:EXECUTE PROCEDURE P"};
        QTest::newRow("create table")
            << "CREATE TABLE SETX (A INT);" << QStringList{"S:CREATE TABLE SETX (A INT)"};
        // Only the first word can be a script command's: objects may be called QUIT, COPY, STOP or HELP.
        QTest::newRow("table called quit") << "CREATE TABLE QUIT (ID INTEGER);\nA1;"
                                           << QStringList{"S:CREATE TABLE QUIT (ID INTEGER)", "S:A1"};
        QTest::newRow("table called copy")
            << "RECREATE TABLE COPY (ID INTEGER);" << QStringList{"S:RECREATE TABLE COPY (ID INTEGER)"};
        QTest::newRow("table called stop")
            << "CREATE TABLE STOP (ID INTEGER);" << QStringList{"S:CREATE TABLE STOP (ID INTEGER)"};
        QTest::newRow("procedure called help")
            << "EXECUTE PROCEDURE HELP;\nA1;" << QStringList{"S:EXECUTE PROCEDURE HELP", "S:A1"};
        // Extra spaces between the two words still match CREATE DATABASE.
        QTest::newRow("create database spaced") << "CREATE  DATABASE 'x';\nA1;" << QStringList{"C:", "S:A1"};
        // A trigger body under ALTER TRIGGER is not taken as a block, so the ";" inside it cuts
        // the text in two.
        QTest::newRow("alter trigger body cut")
            << "ALTER TRIGGER X AS BEGIN A1; END;" << QStringList{"S:ALTER TRIGGER X AS BEGIN A1", "S:END"};
        QTest::newRow("script commands")
            << "PROMPT ola;\nCONNECT 'x' USER 'y';\nA1;" << QStringList{"C:", "C:", "S:A1"};
        // isql's commands run to their terminator over several lines.
        QTest::newRow("connect over lines")
            << "CONNECT 'x'\nUSER 'SYSDBA' PASSWORD 'p';\nA1;" << QStringList{"C:", "S:A1"};
        QTest::newRow("create database over lines")
            << "CREATE DATABASE 'x'\nUSER 'a' PASSWORD 'b'\nPAGE_SIZE 8192;\nA1;"
            << QStringList{"C:", "S:A1"};
        // PROMPT without a terminator stops at the end of its line, unlike CONNECT and CREATE
        // DATABASE.
        QTest::newRow("prompt ends at its line") << "PROMPT ola\nA1;" << QStringList{"C:", "S:A1"};
        // "@" starts a script command only at the start of a line; after other text on the line it
        // is sent as SQL.
        QTest::newRow("at not at line start") << "SELECT 1;  @x;" << QStringList{"S:SELECT 1", "S:@x"};
        QTest::newRow("at line start") << "SELECT 1;\n@x.sql\nA1;" << QStringList{"S:SELECT 1", "C:", "S:A1"};
        // A command keyword must end at a word boundary: SETTINGS_X is not SET.
        QTest::newRow("word continues keyword") << "SETTINGS_X;" << QStringList{"S:SETTINGS_X"};
    }
    void cuts() {
        QFETCH(QString, script);
        QFETCH(QStringList, commands);
        QCOMPARE(Cut(script), commands);
    }

    // One row per isql command, named by its own text; SHOW TABLE is split over two lines to check
    // that it runs to its terminator.
    void isqlCommandsAreNeverSent_data() {
        QTest::addColumn<QString>("command");
        for (const char* c : {"SET LIST ON;",
                              "SET BAIL ON;",
                              "SET BLOB ALL;",
                              "SET BLOBDISPLAY 1;",
                              "SET PLANONLY OFF;",
                              "SET PLAN;",
                              "SET SQLDA_DISPLAY ON;",
                              "SET EXPLAIN ON;",
                              "SET AUTODDL OFF;",
                              "SET BULK_INSERT INSERT INTO T VALUES (?, ?);",
                              "SET AUTOTERM ON;",
                              "SET DECFLOAT ROUND CEILING;",
                              "SET DECFLOAT TRAPS Division_by_zero, Inexact;",
                              "SET NAMES WIN1252;",
                              "SET STATS ON;",
                              "SET HEADING OFF;",
                              "SET WIDTH NOME 10;",
                              "SET WARNINGS OFF;",
                              "SET COUNT ON;",
                              "SET SQL DIALECT 3;",
                              "SHOW TABLES;",
                              "SHOW TABLE\nT;",
                              "OUTPUT x.txt;",
                              "OUTPUT;",
                              "SHELL ls -l;",
                              "EDIT;",
                              "HELP;"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void isqlCommandsAreNeverSent() {
        QFETCH(QString, command);
        // The command must come back as a script command, leaving A1 as the only statement.
        QCOMPARE(Cut(command + "\nA1;"), (QStringList{"C:", "S:A1"}));
    }

    // SET forms that belong to the server's SQL; each must come back as one SQL statement.
    void setStatementsStaySql_data() {
        QTest::addColumn<QString>("statement");
        for (const char* st : {"SET TRANSACTION READ WRITE WAIT", "SET STATISTICS INDEX IX_1",
                               "SET GENERATOR G TO 5", "SET TIME ZONE 'America/Sao_Paulo'",
                               "SET ROLE RDB$ADMIN", "SET BIND OF TIMESTAMP WITH TIME ZONE TO LEGACY"})
            QTest::newRow(st) << QString::fromLatin1(st);
    }
    void setStatementsStaySql() {
        QFETCH(QString, statement);
        // The terminator is not part of the statement's text.
        QCOMPARE(Cut(statement + ";"), QStringList{"S:" + statement});
    }

    void fileTextKeepsItsLineBreaks() {
        ScriptRunner runner;
        runner.Options.UpdateActualSeparator();
        // Built from one string instead of a list of lines, the parser keeps the text's own line
        // breaks.
        ScriptParser parser(QStringLiteral("INSERT INTO T VALUES ('a\nb');\nSELECT 1\r\nFROM T;\n"),
                            runner.Options);
        // The "\n" inside the literal stays as it was, with no CR added.
        QCOMPARE(parser.ExtractCommand()->Text, QStringLiteral("INSERT INTO T VALUES ('a\nb')"));
        // The file's own CR LF stays as written too.
        QCOMPARE(parser.ExtractCommand()->Text, QStringLiteral("SELECT 1\r\nFROM T"));
        // The final newline after the last terminator produces no empty command.
        QVERIFY(!parser.ExtractCommand());
    }

    void statementText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("parameters");
        QTest::newRow("nothing to do") << "UPDATE T SET A = 1"
                                       << "UPDATE T SET A = 1" << QStringList{};
        // Each :NAME marker becomes "?", and the names are listed in order of appearance with
        // their case kept.
        QTest::newRow("markers") << "INSERT INTO T VALUES (:ID, :nome)"
                                 << "INSERT INTO T VALUES (?, ?)" << QStringList{"ID", "nome"};
        // Markers inside quotes, quoted names and comments stay as text.
        QTest::newRow("not in quotes or comments")
            << "SELECT ':A', \":B\" FROM T /* :C */ WHERE X = :D -- :E\n"
            << "SELECT ':A', \":B\" FROM T /* :C */ WHERE X = ? -- :E\n"
            << QStringList{"D"};
        // Only the block's input parameter list is translated; :V in the body is a local variable
        // and stays.
        QTest::newRow("body variables stay")
            << "EXECUTE BLOCK (P INT = :P) AS DECLARE V INT; BEGIN SELECT 1 FROM T INTO :V; END"
            << "EXECUTE BLOCK (P INT = ?) AS DECLARE V INT; BEGIN SELECT 1 FROM T INTO :V; END"
            << QStringList{"P"};
        // The trigger body is left untouched, so its :C is no parameter.
        QTest::newRow("trigger body of version 2")
            << "ALTER TRIGGER X AS DECLARE VARIABLE C CHAR(1); BEGIN SELECT E FROM T INTO :C; END"
            << "ALTER TRIGGER X AS DECLARE VARIABLE C CHAR(1); BEGIN SELECT E FROM T INTO :C; END"
            << QStringList{};
        // The colon inside a quoted time and the colon of an array slice are no markers.
        QTest::newRow("time in quotes, slice") << "SELECT TIME '10:00', A[1:2] FROM T"
                                               << "SELECT TIME '10:00', A[1:2] FROM T" << QStringList{};
        // Escape braces are rewritten: fn keeps only the function call, d, t and ts become DATE,
        // TIME and TIMESTAMP literals, and escape becomes ESCAPE.
        QTest::newRow("escapes")
            << "SELECT {fn UPPER(N)} FROM T WHERE D = {d '2020-01-02'} AND H < {t '10:00:00'} "
               "AND S > {ts '2020-01-02 10:00:00'} AND N LIKE 'a\\%' {escape '\\'}"
            << "SELECT UPPER(N) FROM T WHERE D = DATE '2020-01-02' AND H < TIME '10:00:00' "
               "AND S > TIMESTAMP '2020-01-02 10:00:00' AND N LIKE 'a\\%' ESCAPE '\\'"
            << QStringList{};
        // Braces inside a quoted string are no escapes.
        QTest::newRow("braces in quotes") << "SELECT '{d ''x''}' FROM T"
                                          << "SELECT '{d ''x''}' FROM T" << QStringList{};
    }
    void statementText() {
        QFETCH(QString, text);
        QFETCH(QString, sql);
        QFETCH(QStringList, parameters);
        const StatementText t = TranslateStatement(text);
        QCOMPARE(t.Sql, sql);
        QCOMPARE(t.Parameters, parameters);
    }

    void malformedSetFailsWith803AndParsingGoesOn() {
        ScriptRunner runner;
        runner.Options.UpdateActualSeparator();
        ScriptParser parser(QStringList{"SET TIMING MAYBE;", "A1;"}, runner.Options);
        try {
            // The error is raised by ExtractCommand itself, before any Validate or Execute.
            parser.ExtractCommand();
            QFAIL("no error");
        } catch (const AccessError& e) {
            // The expected message, code 803 included, must match exactly.
            QCOMPARE(e.Message(), QStringLiteral("[Dravix][Comp][Script]-803. Invalid SET command argument"));
        }
        std::unique_ptr<ScriptCommand> next;
        QStringList rest;
        // Parsing resumes after the failed command: the next extraction yields A1, with the line
        // break before it.
        while ((next = parser.ExtractCommand()))
            rest << next->Text;
        QCOMPARE(rest, QStringList{"\r\nA1"});
    }

    // SHOW is shown, not run: with or without its terminator, at the very end of a script too.
    void showSaysWhatItIgnores_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("said");
        QTest::newRow("terminated") << "SHOW TABLES;"
                                    << "Ignored: SHOW TABLES";
        QTest::newRow("at the end, no terminator") << "SHOW"
                                                   << "Ignored: SHOW";
        QTest::newRow("argument at the end") << "SHOW TABLE T"
                                             << "Ignored: SHOW TABLE T";
    }
    void showSaysWhatItIgnores() {
        QFETCH(QString, script);
        QFETCH(QString, said);
        ScriptRunner runner;
        runner.Options.UpdateActualSeparator();
        QStringList out;
        // Only info messages are collected, so other console output cannot disturb the comparison.
        runner.OnConsolePut = [&](ScriptRunner&, const QString& message, ConsoleKind kind) {
            if (kind == soInfo)
                out << message;
        };
        ScriptParser parser(QStringList{script}, runner.Options);
        auto c = parser.ExtractCommand();
        // SHOW is a script command, even with no terminator at the very end of the script.
        QVERIFY(c && !c->IsStatement());
        // Executing it puts the ignored text on the console instead of sending it.
        c->Execute(runner);
        QCOMPARE(out, QStringList{said});
        // The SHOW command took the rest of the script, so nothing follows.
        QVERIFY(!parser.ExtractCommand());
    }

    void positionsAndEcho() {
        ScriptRunner runner;
        runner.Options.UpdateActualSeparator();
        ScriptParser parser(QStringList{"A1;", "", "  UPDATE X", "SET Y = 1;", "Z9"}, runner.Options);
        parser.ExtractCommand();
        auto c = parser.ExtractCommand();
        QCOMPARE(c->Line, 2);
        // Column 2 is past the two leading blanks, counted from 0 as well.
        QCOMPARE(c->Column, 2);
        // The echo, unlike Text, runs from the end of the previous command through the terminator,
        // the blank line before it included.
        QCOMPARE(parser.EchoText().toString(), QStringLiteral("\r\n  UPDATE X\r\nSET Y = 1;\r"));
        c = parser.ExtractCommand();
        // An unterminated last statement echoes just its own text.
        QCOMPARE(parser.EchoText().toString(), QStringLiteral("Z9"));
        QVERIFY(!parser.ExtractCommand());
    }

    void keywordLookup_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("result");
        // DE, DEFI, DEFINE and DEFINES walk one command name: a bare prefix is partial, DEFI is
        // short, the full name exact, and anything longer no match.
        QTest::newRow("partial") << "DE" << int(ucPartial);
        QTest::newRow("short") << "DEFI" << int(ucShort);
        QTest::newRow("exact") << "DEFINE" << int(ucExact);
        QTest::newRow("none") << "DEFINES" << int(ucNone);
        // A two-word command: its first word alone is partial, both words exact.
        QTest::newRow("two words partial") << "CREATE" << int(ucPartial);
        QTest::newRow("two words exact") << "CREATE DATABASE" << int(ucExact);
        QTest::newRow("symbol") << "@" << int(ucExact);
        QTest::newRow("input short") << "INP" << int(ucShort);
        // An SQL keyword that is no script command gives no match.
        QTest::newRow("select") << "SELECT" << int(ucNone);
    }
    void keywordLookup() {
        QFETCH(QString, word);
        QFETCH(int, result);
        // Lookup goes through the registry's single instance.
        QCOMPARE(int(ScriptCommandRegistry::Instance().LookupCommand(word)), result);
    }
};

QTEST_GUILESS_MAIN(TestScriptParser)
#include "TestScriptParser.moc"
