/*
 * Pins the numeric encoding of version texts, the server platform read from a version text's
 * prefix, and how a client library's version and brand are derived from its file path and version
 * text.
 */
#include "firebird/ClientLibrary.h"
#include "firebird/VersionText.h"

#include <QtTest>

using namespace abd;

// The version texts and brands of client libraries and servers.
class TestVersionText : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("version");
        // Each part takes two decimal digits: "4.0.1.2.3" gives 4·10^8+0·10^6+1·10^4+2·10^2+3 =
        // 400010203; here the build 27139 appears as 99 in the fourth slot.
        QTest::newRow("four parts") << "WI-V2.5.9.27139" << 205099900;
        QTest::newRow("plain") << "3.0.11" << 300110000;
        QTest::newRow("five") << "4.0.1.2.3" << 400010203;
        // A part without digits counts as 0 but keeps its slot, so the 2 still lands in the third.
        QTest::newRow("no digits in part") << "1.x.2" << 100020000;
        QTest::newRow("nothing") << "none" << 0;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(int, version);
        QCOMPARE(ParseVersionText(text), version);
    }

    void serverPlatform_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("platform");
        // The two letters before the hyphen choose the platform: LI and FB give Posix, WI gives
        // Windows, whatever letter follows the hyphen.
        QTest::newRow("Linux") << "LI-V3.0.11.33637 Firebird 3.0" << int(ServerPlatform::Posix);
        QTest::newRow("Windows") << "WI-V2.5.9.27139 Firebird 2.5" << int(ServerPlatform::Windows);
        QTest::newRow("FreeBSD") << "FB-V4.0.5.3140 Firebird 4.0" << int(ServerPlatform::Posix);
        QTest::newRow("test build") << "LI-T6.0.0.100 Firebird 6.0" << int(ServerPlatform::Posix);
        QTest::newRow("Windows beta") << "WI-B5.0.0.1 Firebird 5.0 Beta 1" << int(ServerPlatform::Windows);
        QTest::newRow("no prefix") << "3.0.11" << int(ServerPlatform::Unknown);
        QTest::newRow("empty") << "" << int(ServerPlatform::Unknown);
        // The prefix is matched in capitals only.
        QTest::newRow("lower case") << "li-v3.0" << int(ServerPlatform::Unknown);
    }
    void serverPlatform() {
        QFETCH(QString, text);
        QFETCH(int, platform);
        QCOMPARE(int(ServerPlatformOf(text)), platform);
    }

    void debianClientIsFirebird3() {
        // The version digits come from the library's file name; only the build number comes from
        // the version text, whose 6.3 is not used.
        const QString text = ClientVersionText("/usr/lib/x86_64-linux-gnu/libfbclient.so.3.0.11",
                                               "LI-V6.3.11.33637 Firebird 3.0");
        QCOMPARE(text, QStringLiteral("3.0.11.33637"));
        const int v = ParseVersionText(text);
        QVERIFY(v >= ClientLibrary::kVersion30 && v < ClientLibrary::kVersion40);
        // With no version in the file name the result parses to 300000000, which is 3.0 with no
        // release or build.
        QCOMPARE(ParseVersionText(ClientVersionText("/opt/libfbclient.so", "LI-V6.3.11.33637 Firebird 3.0")),
                 300000000);
        QCOMPARE(BrandOf("LI-V6.3.11.33637 Firebird 3.0"), ClientBrand::Firebird);
        QCOMPARE(BrandOf("WI-V InterBase"), ClientBrand::InterBase);
        QCOMPARE(BrandOf(""), ClientBrand::Other);
    }
};

QTEST_GUILESS_MAIN(TestVersionText)
#include "TestVersionText.moc"
