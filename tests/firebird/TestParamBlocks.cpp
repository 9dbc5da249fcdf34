/*
 * Checks the byte blocks and names that a Firebird client is given: database and service
 * attachment blocks, transaction blocks, backup, restore and mode requests, and connection and
 * service names. Each builder takes settings or a request, plus a ClientInfo whose brand, version
 * and server platform decide which items appear and which encoding names go in. Items are a tag
 * byte followed by a count and then the value. The helpers below assemble the expected bytes. Text
 * that the chosen encoding cannot carry, or that is too long for its count, raises UncarriedText
 * instead of being altered.
 */
#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"

#include <QtTest>
#include <cstring>

using namespace abd;

Q_DECLARE_METATYPE(abd::Bytes)

namespace {
// Each int is cut to its low 8 bits, so tags, counts and raw bytes can all be written as plain
// numbers.
Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<std::uint8_t>(x));
    return b;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Copies the C string's bytes as they are, without its NUL, so an escaped "\xC3\xA9" gives exactly
// those two bytes.
Bytes Text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}
// Writes a two-byte little-endian length and then the text: "LORTU" gives 5, 0 followed by five
// bytes.
Bytes Long(const char* s) {
    return Concat({B({int(std::strlen(s) & 0xFF), int(std::strlen(s) >> 8)}), Text(s)});
}

// Ten settings lines that stand for the stored connection; connectionString relies on that count
// when one entry is removed.
ConnectionSettings Stored() {
    return ConnectionSettings({"Database=lortu", "User_Name=SYSDBA", "Password=pomelarix",
                               "CharacterSet=WIN1252", "Protocol=TCPIP", "Port=3050", "DriverID=FB",
                               "Server=127.0.0.1", "PageSize=8192", "CharLenMode=Chars"});
}
} // namespace

class TestParamBlocks : public QObject {
    Q_OBJECT
private slots:
    void attachBlock_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<Bytes>("expected");
        // The user name, password and character set each follow a tag and a one-byte count (6, 9
        // and 7 here). Next comes tag 4 with the page size 8192 = 0x2000 as 0x00, 0x20,
        // little-endian. Last is 63, 1, 3, which carries the dialect 3 that attachBlock passes.
        const Bytes head = Concat({B({1, 28, 6}), Text("SYSDBA"), B({29, 9}), Text("pomelarix"), B({48, 7}),
                                   Text("WIN1252"), B({4, 2, 0x00, 0x20, 63, 1, 3})});
        // A 4.0 server sends its 128-bit and decimal-float values in types every client reads; to a client
        // older than 4.0 its time-zone values too. A 3.0 server ignores the item.
        const char* bind4 = "TIME WITH TIME ZONE TO EXTENDED;TIMESTAMP WITH TIME ZONE TO EXTENDED;"
                            "DECFLOAT TO LEGACY;INT128 TO LEGACY";
        const char* bind3 = "TIME ZONE TO LEGACY;DECFLOAT TO LEGACY;INT128 TO LEGACY";
        // Every attachment has a connect timeout of 30 s.
        const Bytes timeout = B({57, 1, 30});
        // The row names give the versions. 4.0 and 3.0.11 each add tag 93 with their own bind text
        // and its length, 2.5 adds only 77, 0, and 2.1 adds neither.
        QTest::newRow("4.0") << 400000000
                             << Concat({head, B({93, int(std::strlen(bind4))}), Text(bind4), B({77, 0}),
                                        timeout});
        QTest::newRow("3.0.11") << 300119900
                                << Concat({head, B({93, int(std::strlen(bind3))}), Text(bind3), B({77, 0}),
                                           timeout});
        QTest::newRow("2.5") << 205000000 << Concat({head, B({77, 0}), timeout});
        QTest::newRow("2.1") << 201000000 << Concat({head, timeout});
    }
    void attachBlock() {
        QFETCH(int, version);
        QFETCH(Bytes, expected);
        QCOMPARE(BuildAttachBlock(Stored(), 3, {ClientBrand::Firebird, version, false}), expected);
    }

    void attachBlockStripsBlanksAndSkipsAbsentItems() {
        ConnectionSettings s({"User_Name=  sysdba\t", "Password= x ", "CharacterSet=NONE"});
        // Blanks around values are stripped: "  sysdba\t" goes as six bytes and " x " as one.
        // CharacterSet=NONE adds no item, just like settings that are absent.
        QCOMPARE(BuildAttachBlock(s, 3, {ClientBrand::Firebird, 205000000, false}),
                 Concat({B({1, 28, 6}), Text("sysdba"), B({29, 1, 'x', 63, 1, 3, 77, 0, 57, 1, 30})}));
        // A page size above 65535 takes four bytes.
        ConnectionSettings big({"PageSize=70000"});
        // 70000 = 0x00011170 goes as 0x70, 0x11, 0x01, 0x00 after a count of 4. A client of brand
        // Other at version 0 gets neither 93 nor 77, and dialect 1 shows as 63, 1, 1.
        QCOMPARE(BuildAttachBlock(big, 1, {ClientBrand::Other, 0, false}),
                 B({1, 4, 4, 0x70, 0x11, 0x01, 0x00, 63, 1, 1, 57, 1, 30}));
        // A reading that must not collect garbage says so after the dialect; an empty value says nothing.
        ConnectionSettings reading({"NoGarbageCollect=True"});
        // The flag adds the pair 16, 0 directly after the dialect item.
        QCOMPARE(BuildAttachBlock(reading, 3, {ClientBrand::Other, 0, false}),
                 B({1, 63, 1, 3, 16, 0, 57, 1, 30}));
        ConnectionSettings run({"NoGarbageCollect="});
        QCOMPARE(BuildAttachBlock(run, 3, {ClientBrand::Other, 0, false}), B({1, 63, 1, 3, 57, 1, 30}));
    }

    void transactionBlock() {
        // Each block starts with 3. The isolation and the two flags choose the bytes after it, so
        // whole blocks are compared and any change of item order breaks these checks.
        QCOMPARE(BuildTransactionBlock(Isolation::ReadCommitted, false, false), B({3, 9, 15, 17, 7}));
        QCOMPARE(BuildTransactionBlock(Isolation::Snapshot, true, true), B({3, 8, 2, 6}));
        QCOMPARE(BuildTransactionBlock(Isolation::Serializable, false, false), B({3, 9, 1, 7}));
    }

    void connectionString() {
        ConnectionSettings s = Stored();
        s.SetValue("Database", "LORTU");
        // Host, then /port, then a colon and the database. Once the port is emptied, the form is
        // host:database.
        QCOMPARE(BuildConnectionString(s), QStringLiteral("127.0.0.1/3050:LORTU"));
        s.SetValue("Port", "");
        QCOMPARE(BuildConnectionString(s), QStringLiteral("127.0.0.1:LORTU"));
        // Stored() has ten lines, so nine remain.
        QCOMPARE(s.Lines().size(), 9); // the empty value removed the entry
    }

    void serviceAttachBlock() {
        const ClientInfo fb25{ClientBrand::Firebird, 205000000, false};
        // The service block carries the 30-second timeout in four bytes, unlike the single byte in
        // 57, 1, 30 of the database attachment.
        const Bytes timeout = B({57, 4, 30, 0, 0, 0});
        ServiceSettings s;
        // Empty settings give only the 2, 2 head and the timeout, with no user or password item.
        QCOMPARE(BuildServiceAttachBlock(s, fb25), Concat({B({2, 2}), timeout}));
        s.UserName = "SYSDBA";
        s.Password = "pomelarix";
        QCOMPARE(BuildServiceAttachBlock(s, fb25),
                 Concat({B({2, 2, 28, 6}), Text("SYSDBA"), B({29, 9}), Text("pomelarix"), timeout}));
        // A password as long as its count can say goes whole; a longer one is refused, never cut into
        // another.
        s.Password = QString(255, QLatin1Char('p'));
        const Bytes b = BuildServiceAttachBlock(s, fb25);
        // Byte 11 is the password count: 2, 2, 28, 6 fill 0 to 3, the six name bytes fill 4 to 9,
        // and tag 29 sits at 10.
        QCOMPARE(int(b[11]), 255);
        // 12 bytes up to and including the count, 255 password bytes, then the 6 timeout bytes.
        QCOMPARE(b.size(), std::size_t(12 + 255 + timeout.size()));
        s.Password = QString(300, QLatin1Char('p'));
        QVERIFY_THROWS_EXCEPTION(UncarriedText, BuildServiceAttachBlock(s, fb25));
    }

    void namesWithAccentsGoInUtf8() {
        // From 3.0 on, the attachment declares its names UTF-8 and they go so: the client library converts
        // nothing, so no locale can refuse them and no character is replaced.
        const ClientInfo fb3{ClientBrand::Firebird, 300119900, false};
        ServiceSettings s;
        s.UserName = "JOSÉ";
        s.Password = "ação";
        // "JOSÉ" counts 5 because É is two bytes in UTF-8, and "ação" counts 6. The 3.0 service
        // block adds 118, 0 before the timeout.
        QCOMPARE(BuildServiceAttachBlock(s, fb3),
                 Concat({B({2, 2, 28, 5}), Text("JOS\xC3\x89"), B({29, 6}), Text("a\xC3\xA7\xC3\xA3o"),
                         B({118, 0, 57, 4, 30, 0, 0, 0})}));
        ConnectionSettings c({"User_Name=josé", "Password=ação"});
        // This 3.0 database attachment carries the 55-byte bind text after tag 93 and has no 118
        // item. It has no character set or page size item, because these settings have none.
        QCOMPARE(
            BuildAttachBlock(c, 3, fb3),
            Concat({B({1, 28, 5}), Text("jos\xC3\xA9"), B({29, 6}), Text("a\xC3\xA7\xC3\xA3o"),
                    B({63, 1, 3, 93}), B({55}),
                    Text("TIME ZONE TO LEGACY;DECFLOAT TO LEGACY;INT128 TO LEGACY"), B({77, 0, 57, 1, 30})}));
        BackupRequest r;
        r.BackupFiles = {"/b/Diário €/L.fbk"};
        QCOMPARE(BuildBackupRequest("/d/São Paulo/l.fdb", r, fb3),
                 Concat({B({1, 106}), Long("/d/S\xC3\xA3o Paulo/l.fdb"), B({5}),
                         Long("/b/Di\xC3\xA1rio \xE2\x82\xAC/L.fbk")}));
        RestoreRequest rr;
        rr.BackupFiles = {"/b/Diário/L.fbk"};
        // A restore puts the backup file (tag 5) before the database (106). It ends with 108 and
        // the option word 0x2000 even when no option is set.
        QCOMPARE(BuildRestoreRequest("/d/São.fdb", rr, fb3),
                 Concat({B({2, 5}), Long("/b/Di\xC3\xA1rio/L.fbk"), B({106}), Long("/d/S\xC3\xA3o.fdb"),
                         B({108, 0, 0x20, 0, 0})}));
    }

    void serviceName_data() {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("expected");
        // A port of 0 leaves out the /port part, and an empty host leaves the name starting with
        // its colon.
        QTest::newRow("tcp") << int(ipTCPIP) << "127.0.0.1" << 0 << "127.0.0.1:service_mgr";
        QTest::newRow("tcp port") << int(ipTCPIP) << "srv" << 3050 << "srv/3050:service_mgr";
        QTest::newRow("tcp no host") << int(ipTCPIP) << "" << 0 << ":service_mgr";
        QTest::newRow("netbeui") << int(ipNetBEUI) << "srv" << 3050 << "\\\\srv@3050\\service_mgr";
        QTest::newRow("local fb3") << int(ipLocal) << "" << 0 << "xnet://service_mgr";
    }
    void serviceName() {
        QFETCH(int, protocol);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, expected);
        ServiceSettings s;
        // SetHost runs before Protocol is assigned, because SetHost itself changes Protocol;
        // assigning afterwards keeps the row's protocol.
        s.SetHost(host);
        s.Protocol = ServiceProtocol(protocol);
        s.Port = port;
        QCOMPARE(BuildServiceName(s, {ClientBrand::Firebird, 300119900, false}), expected);
        if (protocol == ipLocal)
            QCOMPARE(BuildServiceName(s, {ClientBrand::Firebird, 205000000, false}),
                     QStringLiteral("service_mgr"));
    }

    void hostMovesLocalProtocolToTcp() {
        ServiceSettings s;
        // An empty host selects ipLocal, and any other host selects ipTCPIP.
        s.SetHost("");
        QCOMPARE(s.Protocol, ipLocal);
        s.SetHost("srv");
        QCOMPARE(s.Protocol, ipTCPIP);
    }

    void backupRequests() {
        const ClientInfo fb3{ClientBrand::Firebird, 300119900, false};
        BackupRequest r;
        r.BackupFiles = {"/b/LORTU.fbk"};
        r.Verbose = true;
        // Verbose adds the bare byte 107 between the database item and the file item 5.
        const Bytes plain = Concat({B({1, 106}), Long("LORTU"), B({107, 5}), Long("/b/LORTU.fbk")});
        QCOMPARE(BuildBackupRequest("LORTU", r, fb3), plain);
        r.Options = boNoGarbageCollect;
        // boNoGarbageCollect makes the option word after 108 equal 8, written as four
        // little-endian bytes.
        QCOMPARE(BuildBackupRequest("LORTU", r, fb3), Concat({plain, B({108, 8, 0, 0, 0})}));

        // Lengths after "=", blank entries skipped, leading blanks kept, no verbose item.
        BackupRequest parts;
        parts.BackupFiles = {"a.fbk=2048", "   ", " b.fbk"};
        // "a.fbk=2048" is split: the name goes alone, then 7 with 2048 = 0x800 as 0, 8, 0, 0. The
        // "   " entry is skipped, and the empty database still gets its count 0, 0.
        QCOMPARE(BuildBackupRequest("", parts, fb3),
                 Concat({B({1, 106, 0, 0, 5}), Long("a.fbk"), B({7, 0, 8, 0, 0, 5}), Long(" b.fbk")}));

        // No triggers and zip only reach a major version 3 client.
        BackupRequest nt;
        nt.Options = boNoTriggers | boZip;
        // For the 3.0 client the option word is 0x00018000. For 2.5 the word is all zeros, but 108
        // is still written.
        QCOMPARE(BuildBackupRequest("", nt, fb3), B({1, 106, 0, 0, 108, 0x00, 0x80, 0x01, 0x00}));
        QCOMPARE(BuildBackupRequest("", nt, {ClientBrand::Firebird, 205000000, false}),
                 B({1, 106, 0, 0, 108, 0, 0, 0, 0}));

        BackupRequest empty;
        // With no files and no options, only the database item remains.
        QCOMPARE(BuildBackupRequest("db", empty, fb3), Concat({B({1, 106}), Long("db")}));
    }

    void backupLengthMustBeInteger() {
        BackupRequest r;
        r.BackupFiles = {"a.fbk=12k"};
        try {
            // A length suffix that is not an integer raises ConversionError before any block is
            // returned; the ClientInfo here is default-built.
            BuildBackupRequest("db", r, {});
            QFAIL("no error");
        } catch (const ConversionError& e) {
            QCOMPARE(e.Message(), QStringLiteral("'12k' não é um valor inteiro válido"));
        }
    }

    void namesInTheServersBytes_data() {
        // A client library below 3.0 cannot declare a request's names UTF-8: it passes their bytes on, and
        // the server opens its files by them. Its system says which bytes those are.
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("server");
        QTest::addColumn<Bytes>("folder");   // "/b/Cópias Diárias/L.fbk"
        QTest::addColumn<Bytes>("database"); // "/d/Lortu Açaí.fdb"
        QTest::addColumn<bool>("declared");  // the service attachment declares UTF-8 (tag 118)
        // ó is C3 B3 in UTF-8 but F3 in Windows-1252, and á is C3 A1 against E1.
        const Bytes folderUtf8 = Text("/b/C\xC3\xB3pias Di\xC3\xA1rias/L.fbk");
        const Bytes folder1252 = Text("/b/C\xF3pias Di\xE1rias/L.fbk");
        const Bytes dbUtf8 = Text("/d/Lortu A\xC3\xA7\x61\xC3\xAD.fdb");
        const Bytes db1252 = Text("/d/Lortu A\xE7\x61\xED.fdb");
        const int posix = int(ServerPlatform::Posix), windows = int(ServerPlatform::Windows),
                  unknown = int(ServerPlatform::Unknown);
        QTest::newRow("2.5 client, Linux server") << 205000000 << posix << folderUtf8 << dbUtf8 << false;
        QTest::newRow("2.5 client, Windows server") << 205000000 << windows << folder1252 << db1252 << false;
        // A server whose platform is unknown gets the Windows-1252 bytes, the same as a Windows
        // one.
        QTest::newRow("2.5 client, server not known")
            << 205000000 << unknown << folder1252 << db1252 << false;
        QTest::newRow("3.0 client, Linux server") << 300119900 << posix << folderUtf8 << dbUtf8 << true;
        QTest::newRow("3.0 client, Windows server") << 300119900 << windows << folderUtf8 << dbUtf8 << true;
    }
    void namesInTheServersBytes() {
        QFETCH(int, client);
        QFETCH(int, server);
        QFETCH(Bytes, folder);
        QFETCH(Bytes, database);
        QFETCH(bool, declared);
        const ClientInfo info{ClientBrand::Firebird, client, false, ServerPlatform(server)};
        // Does for raw bytes what Long does for a C string.
        const auto counted = [](const Bytes& b) {
            return Concat({B({int(b.size() & 0xFF), int(b.size() >> 8)}), b});
        };
        BackupRequest backup;
        backup.BackupFiles = {QStringLiteral("/b/Cópias Diárias/L.fbk")};
        QCOMPARE(BuildBackupRequest(QStringLiteral("/d/Lortu Açaí.fdb"), backup, info),
                 Concat({B({1, 106}), counted(database), B({5}), counted(folder)}));
        RestoreRequest restore;
        restore.BackupFiles = backup.BackupFiles;
        QCOMPARE(BuildRestoreRequest(QStringLiteral("/d/Lortu Açaí.fdb"), restore, info),
                 Concat({B({2, 5}), counted(folder), B({106}), counted(database), B({108, 0, 0x20, 0, 0})}));
        ServiceSettings s;
        s.UserName = QStringLiteral("SYSDBA");
        const Bytes attach = BuildServiceAttachBlock(s, info);
        // This checks only whether a byte equal to 118 occurs anywhere in the block.
        QCOMPARE(std::find(attach.begin(), attach.end(), 118) != attach.end(), declared);
        // The database attachment of a client below 2.5 names the database in the same bytes.
        const ClientInfo fb21{ClientBrand::Firebird, 201000000, false, ServerPlatform(server)};
        // Below 2.5, only a Posix server takes UTF-8 database names; the other platforms get the
        // code page.
        QCOMPARE(fb21.DatabaseText(), ServerPlatform(server) == ServerPlatform::Posix
                                          ? TextEncoding::Utf8
                                          : TextEncoding::CodePage);
        // From 2.5 on the attachment declares its names UTF-8, whatever the server.
        QCOMPARE(ClientInfo({ClientBrand::Firebird, 205000000, false, ServerPlatform(server)}).DatabaseText(),
                 TextEncoding::Utf8);
    }

    void aNameTheServersBytesCannotCarryIsRefused() {
        // "Ł" is no character of Windows-1252: to a Windows server through an old client it cannot go as it
        // is.
        const ClientInfo old{ClientBrand::Firebird, 205000000, false, ServerPlatform::Windows};
        BackupRequest backup;
        backup.BackupFiles = {QStringLiteral("/b/Łódź/L.fbk")};
        // The refusal comes as UncarriedText, so no backup request is produced at all.
        QVERIFY_THROWS_EXCEPTION(UncarriedText, BuildBackupRequest(QStringLiteral("d"), backup, old));
        const ClientInfo posix{ClientBrand::Firebird, 205000000, false, ServerPlatform::Posix};
        // Ł is C5 81 and ź is C5 BA in UTF-8, so a Posix server takes the name unchanged.
        QCOMPARE(BuildBackupRequest(QStringLiteral("d"), backup, posix),
                 Concat({B({1, 106}), Long("d"), B({5}), Long("/b/\xC5\x81\xC3\xB3\x64\xC5\xBA/L.fbk")}));
    }

    void modeRequests() {
        // The properties action (8): a multi-user shutdown (44, mode 1) that waits 0 seconds for the
        // attachments to end (42), never the forced one (41); the return online is item 45 with mode 0.
        const ClientInfo fb3{ClientBrand::Firebird, 300000000, false, ServerPlatform::Posix};
        // "/d/Açaí.fdb" is 13 bytes in UTF-8: nine ASCII bytes, plus two each for ç and í. The 42
        // wait is given as a four-byte 0.
        QCOMPARE(BuildModeRequest("/d/Açaí.fdb", DatabaseMode::Maintenance, fb3),
                 Concat({B({8, 106, 13, 0}),
                         Text("/d/A\xc3\xa7"
                              "a\xc3\xad.fdb"),
                         B({44, 1, 42, 0, 0, 0, 0})}));
        // Returning online takes 45, 0 with no wait item.
        QCOMPARE(BuildModeRequest("d", DatabaseMode::Online, fb3),
                 Concat({B({8, 106}), Long("d"), B({45, 0})}));
    }

    void restoreRequests() {
        const ClientInfo fb25{ClientBrand::Firebird, 205000000, false};
        RestoreRequest r;
        r.BackupFiles = {"/b/x.fbk=2048"};
        r.Verbose = true;
        r.Options = roReplace;
        // With roReplace the option word is 0x1000 (0, 16, 0, 0) instead of a plain restore's
        // 0x2000. The "=2048" stays part of the file name, unlike in a backup, and verbose is the
        // bare 107 placed before 108.
        QCOMPARE(BuildRestoreRequest("LORTU", r, fb25), Concat({B({2, 5}), Long("/b/x.fbk=2048"), B({106}),
                                                                Long("LORTU"), B({107, 108, 0, 16, 0, 0})}));
        RestoreRequest plain;
        QCOMPARE(BuildRestoreRequest("d", plain, fb25),
                 Concat({B({2, 106}), Long("d"), B({108, 0, 0x20, 0, 0})}));
        RestoreRequest meta;
        meta.Options = roReplace | roMetaDataOnly | roFixFSSData;
        meta.PageSize = 8192;
        meta.PageBuffers = 100;
        // The three options give the word 0x1004. Item 10 carries the page size 8192 in four
        // bytes, and item 9 carries 100 page buffers.
        QCOMPARE(BuildRestoreRequest("d", meta, fb25),
                 Concat({B({2, 106}), Long("d"), B({108, 0x04, 0x10, 0, 0, 13, 0, 0}),
                         B({10, 0, 0x20, 0, 0, 9, 100, 0, 0, 0})}));
        // Parallel workers come last, in both requests, as item 21 with a 4-byte count; none when 0.
        RestoreRequest parallel;
        parallel.ParallelWorkers = 2;
        QCOMPARE(BuildRestoreRequest("d", parallel, fb25),
                 Concat({B({2, 106}), Long("d"), B({108, 0, 0x20, 0, 0, 21, 2, 0, 0, 0})}));
        BackupRequest backup;
        backup.BackupFiles = {"/b/x.fbk"};
        backup.Options = boNoGarbageCollect;
        backup.ParallelWorkers = 3;
        // The workers item follows the option word here too.
        QCOMPARE(
            BuildBackupRequest("d", backup, fb25),
            Concat({B({1, 106}), Long("d"), B({5}), Long("/b/x.fbk"), B({108, 8, 0, 0, 0, 21, 3, 0, 0, 0})}));
    }

    void blockTexts() {
        // Characters of the code page become their byte.
        BlockWriter w;
        // A default BlockWriter writes in the code page: ç is E7, ã is E3 and € is 0x80, so the
        // count 5 equals both characters and bytes.
        w.ShortString(QStringLiteral("ção€?"));
        QCOMPARE(w.Data(), B({5, 0xE7, 0xE3, 'o', 0x80, '?'}));
        // A character that the block's encoding lacks is refused, never replaced.
        struct Case {
            TextEncoding encoding;
            QString text;
        };
        // A lone high surrogate, which has no UTF-8 form.
        const QString lone(QChar(0xD800));
        // The code page lacks ✓, and a NUL is refused in both encodings.
        for (const Case& c :
             {Case{TextEncoding::CodePage, "✓"}, Case{TextEncoding::CodePage, QString("a") + QChar(0) + "b"},
              Case{TextEncoding::Utf8, "a" + lone}, Case{TextEncoding::Utf8, QString("a") + QChar(0)}}) {
            BlockWriter refusing(c.encoding);
            QVERIFY_THROWS_EXCEPTION(UncarriedText, refusing.LongString(c.text));
        }
        // UTF-8 carries them all. The count limits bytes, not characters: 250 characters of two bytes each
        // are too long for a short string, and fit a long one.
        BlockWriter utf8(TextEncoding::Utf8);
        utf8.ShortString(QStringLiteral("✓😀"));
        // ✓ takes three bytes and 😀 takes four, which makes the count 7.
        QCOMPARE(utf8.Data(), Concat({B({7}), Text("\xE2\x9C\x93\xF0\x9F\x98\x80")}));
        BlockWriter tooLong(TextEncoding::Utf8);
        QVERIFY_THROWS_EXCEPTION(UncarriedText, tooLong.ShortString(QString(250, QChar(0xE9))));
        // The failed write appended nothing, so Data() stays empty.
        QVERIFY(tooLong.Data().empty());
        tooLong.LongString(QString(250, QChar(0xE9)));
        QCOMPARE(tooLong.Data().size(), std::size_t(2 + 500));
        // 65536 bytes are more than the two-byte count can hold, since it stops at 65535.
        QVERIFY_THROWS_EXCEPTION(UncarriedText, tooLong.LongString(QString(65536, QLatin1Char('a'))));
    }

    void serversAsAdministratorsWriteThem_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("service");
        // The stored port is 3050; a port that the server text carries wins, in both names.
        QTest::newRow("plain") << "127.0.0.1"
                               << "127.0.0.1/3050:LORTU"
                               << "127.0.0.1:service_mgr";
        QTest::newRow("own port") << "127.0.0.1/3051"
                                  << "127.0.0.1/3051:LORTU"
                                  << "127.0.0.1/3051:service_mgr";
        QTest::newRow("blanks") << "  srv\t"
                                << "srv/3050:LORTU"
                                << "srv:service_mgr";
        QTest::newRow("ipv6") << "::1"
                              << "[::1]/3050:LORTU"
                              << "[::1]:service_mgr";
        QTest::newRow("ipv6 port") << "2001:db8::10/3051"
                                   << "[2001:db8::10]/3051:LORTU"
                                   << "[2001:db8::10]/3051:service_mgr";
        QTest::newRow("bracketed") << "[::1]"
                                   << "[::1]/3050:LORTU"
                                   << "[::1]:service_mgr";
        QTest::newRow("bracketed port") << "[::1]/3051"
                                        << "[::1]/3051:LORTU"
                                        << "[::1]/3051:service_mgr";
        QTest::newRow("service port") << "srv/gds_db"
                                      << "srv/gds_db:LORTU"
                                      << "srv/gds_db:service_mgr";
    }
    void serversAsAdministratorsWriteThem() {
        QFETCH(QString, server);
        QFETCH(QString, database);
        QFETCH(QString, service);
        ConnectionSettings c = Stored();
        c.SetValue("Server", server);
        c.SetValue("Database", "LORTU");
        QCOMPARE(BuildConnectionString(c), database);
        ServiceSettings s;
        // Port is never set in this test, so the service name shows a port only when the server
        // text has one, while the connection string falls back to the stored 3050.
        s.SetHost(server);
        s.Protocol = ipTCPIP;
        QCOMPARE(BuildServiceName(s, {ClientBrand::Firebird, 300119900, false}), service);
        // Text made only of blanks gives an empty host.
        QVERIFY(ParseServer("  \t ").Host.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParamBlocks)
#include "TestParamBlocks.moc"
