/*
 * Checks how Firebird status vectors become error kinds, object names and message text. In these
 * rows the status words are type/value pairs: a 1 is followed by an error code, a 2 by a string
 * pointer and a 4 by a number. ClassifyStatus reads a whole vector to choose an ErrorKind and an
 * exception number. WordsOf copies a raw ISC_STATUS array into words. ExtractObjectName takes a
 * vector together with the text lines rendered from it. DatabaseError, AccessError and
 * WithFullStop shape the message strings.
 */
#include "firebird/Errors.h"
#include "firebird/internal/Status.h"

#include <memory>

#include <QtTest>

using namespace abd;

// Registering StatusWords lets the data-driven rows carry a whole vector as one column.
Q_DECLARE_METATYPE(abd::StatusWords)

namespace {
constexpr std::intptr_t S = 0x1234; // stands for a string argument's pointer
}

class TestErrors : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a vector with the kind it must classify as. The kind is stored as an int and
    // compared as an int in classification.
    void classification_data() {
        QTest::addColumn<StatusWords>("words");
        QTest::addColumn<int>("kind");
        QTest::newRow("login") << StatusWords{1, 335544472} << int(ekUserPwdInvalid);
        QTest::newRow("network") << StatusWords{1, 335544721, 2, S, 1, 335544722} << int(ekServerGone);
        QTest::newRow("conn lost") << StatusWords{1, 335544648} << int(ekServerGone);
        // An alias the server does not know is not taken for a missing object: this row expects
        // ekOther.
        QTest::newRow("unknown alias")
            << StatusWords{1, 335544344, 2, S, 2, S, 1, 335544734, 5, 2} << int(ekOther);
        QTest::newRow("table unknown")
            << StatusWords{1,         335544569, 1, 335544436, 4,         -204, 1, 335544580, 1,
                           335544382, 2,         S, 1,         336397208, 4,    1, 4,         15}
            << int(ekObjNotExists);
        // This row and "metadata other" share their first two codes, and only the third code, at
        // words 6 and 7, makes this one ekObjNotExists. The kind therefore depends on the whole
        // chain of codes, not only on its first code.
        QTest::newRow("trigger not found")
            << StatusWords{1, 335544351, 1, 336397271, 2, S, 1, 336068755, 2, S} << int(ekObjNotExists);
        QTest::newRow("metadata other") << StatusWords{1, 335544351, 1, 336397271, 2, S} << int(ekOther);
        QTest::newRow("invalid params")
            << StatusWords{1, 335544569, 1, 335544512, 4, 1} << int(ekInvalidParams);
        QTest::newRow("unique") << StatusWords{1, 335544665, 2, S} << int(ekUKViolated);
        QTest::newRow("deadlock") << StatusWords{1, 335544336} << int(ekRecordLocked);
        QTest::newRow("cancelled") << StatusWords{1, 335544794} << int(ekCmdAborted);
        QTest::newRow("stream eof") << StatusWords{1, 335544374} << int(ekNoDataFound);
    }
    void classification() {
        QFETCH(StatusWords, words);
        QFETCH(int, kind);
        QCOMPARE(int(ClassifyStatus(words).Kind), kind);
    }

    void statusVectorsAreReadWithinTheirLength() {
        // A full vector of ten pairs has no room for its terminator: it is read to its last word and no
        // further (the sanitized suite sees a step past it).
        const auto full = std::make_unique<ISC_STATUS[]>(ISC_STATUS_LENGTH);
        for (int i = 0; i < ISC_STATUS_LENGTH; i += 2) {
            full[i] = isc_arg_gds;
            full[i + 1] = 335544472;
        }
        // The size must equal ISC_STATUS_LENGTH exactly, so the array's length is what stops the
        // reading when no terminator is present.
        QCOMPARE(WordsOf(full.get()).size(), std::size_t(ISC_STATUS_LENGTH));
        // A string with its length takes two words after its type; a terminator ends the reading early.
        const ISC_STATUS counted[] = {isc_arg_gds, 335544344, isc_arg_cstring, 3, S, isc_arg_end, 7, 7};
        // Here 3 is the string's length and S its pointer; the two 7s after isc_arg_end are never
        // copied.
        QCOMPARE(WordsOf(counted), (StatusWords{isc_arg_gds, 335544344, isc_arg_cstring, 3, S}));
    }

    void userExceptionNumber() {
        // The number argument after the first code, the pair 4 then 17, becomes ExceptionCode,
        // while the kind stays ekOther.
        const Classification c = ClassifyStatus({1, 335544517, 4, 17, 1, 335544382, 2, S});
        QCOMPARE(c.Kind, ekOther);
        QCOMPARE(c.ExceptionCode, 17);
    }

    void objectNames() {
        // kind is passed by reference and read as input, and ExtractObjectName may rewrite it, as
        // the "exists" case below shows.
        ErrorKind kind = ekObjNotExists;
        const StatusWords table{1,         335544569, 1, 335544436, 4,         -204, 1, 335544580, 1,
                                335544382, 2,         S, 1,         336397208, 4,    1, 4,         15};
        // Each InterpretedLine carries the index of the word where its code starts: 0, 2, 6, 8 and
        // 12 are the positions of the 1s in this vector. The name "T" comes from the line at 8,
        // the code whose string argument follows it.
        QCOMPARE(ExtractObjectName(table,
                                   {{0, "Dynamic SQL Error"},
                                    {2, "SQL error code = -204"},
                                    {6, "Table unknown"},
                                    {8, "T"},
                                    {12, "At line 1, column 15"}},
                                   kind, true),
                 QStringLiteral("T"));
        const StatusWords trigger{1, 335544351, 1, 336397271, 2, S, 1, 336068755, 2, S};
        const std::vector<InterpretedLine> lines{
            {0, "unsuccessful metadata update"}, {2, "ALTER TRIGGER X failed"}, {6, "Trigger X not found"}};
        QCOMPARE(ExtractObjectName(trigger, lines, kind, true), QStringLiteral("X"));
        // With the last argument false, the same vector and lines yield an empty name.
        QCOMPARE(ExtractObjectName(trigger, lines, kind, false), QString());
        // An isc_random line ending in "already exists" names nothing and is no missing object.
        const StatusWords exists{1, 335544351, 1, 335544382, 2, S};
        QCOMPARE(ExtractObjectName(exists, {{0, "unsuccessful"}, {2, "Domain X already exists"}}, kind, true),
                 QString());
        // That case also turned the kind from ekObjNotExists into ekOther.
        QCOMPARE(kind, ekOther);
        ErrorKind uk = ekUKViolated;
        // For a key violation, the name is the first quoted text in the line, PK_T, not the table
        // quoted after it.
        QCOMPARE(
            ExtractObjectName({1, 335544665, 2, S},
                              {{0, "violation of PRIMARY or UNIQUE KEY constraint \"PK_T\" on table \"T\""}},
                              uk, true),
            QStringLiteral("PK_T"));
    }

    void warningVector() {
        // A vector whose first code is 0 and which goes on with further words counts as a warning;
        // a vector that holds an error code does not.
        QVERIFY(IsWarningVector({1, 0, 18, 335544808}));
        QVERIFY(!IsWarningVector({1, 335544472}));
    }

    void messages() {
        DatabaseErrorItem item;
        item.ErrorCode = 335544472;
        item.Kind = ekUserPwdInvalid;
        item.Message = "Your user name and password are not defined.";
        const DatabaseError e({item});
        // Message() puts the fixed bracketed prefix before the item's text, while the item kept in
        // Items() stays unprefixed.
        QCOMPARE(e.Message(),
                 QStringLiteral("[Dravix][Phys][FB]Your user name and password are not defined."));
        // Code() gives 1400 for this item, not the Firebird code stored in ErrorCode.
        QCOMPARE(e.Code(), 1400);
        QCOMPARE(e.Kind(), ekUserPwdInvalid);
        QVERIFY(!e.Items().front().Message.contains("[Dravix]"));

        const AccessError a =
            AccessError::Make({"Comp", "Script"}, 804, "Invalid command [%s] syntax", {"SET"});
        QCOMPARE(a.Message(), QStringLiteral("[Dravix][Comp][Script]-804. Invalid command [SET] syntax"));
        // Placeholders that cannot be filled leave the text as it is.
        const AccessError b = AccessError::Make({"Phys", "FB"}, 315, "Cannot get [%s]", {});
        // The same rule applies here: 315 is shown as -315.
        QCOMPARE(b.Message(), QStringLiteral("[Dravix][Phys][FB]-315. Cannot get [%s]"));
    }

    void fullStopRule_data() {
        // WithFullStop adds a stop only after a final letter or digit. It adds none after a
        // closing parenthesis, an existing stop, a blank or a line break, and none to empty text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Erro Backup"
                                << "Erro Backup.";
        QTest::newRow("digit") << "code 5"
                               << "code 5.";
        QTest::newRow("paren") << "tipo (Integer)"
                               << "tipo (Integer)";
        QTest::newRow("stop") << "Feito."
                              << "Feito.";
        QTest::newRow("blank") << "x "
                               << "x ";
        QTest::newRow("line break") << "x\r\n"
                                    << "x\r\n";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(WithFullStop(text), shown);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestErrors)
#include "TestErrors.moc"
