/*
 * Turns version texts into values the library can compare: a server's platform from the two
 * letters that start its version text, one integer from a dotted version, and the client library's
 * version from a shared object's file name or the client's own text. The functions are independent
 * and share only their compiled patterns.
 */
#include "firebird/VersionText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace abd {

ServerPlatform ServerPlatformOf(const QString& versionText) {
    // Two capitals, a dash and the kind of build (V release, T test, B beta), then the version.
    static const QRegularExpression prefix(QStringLiteral("^\\s*([A-Z]{2})-[A-Z]\\d"));
    const auto m = prefix.match(versionText);
    if (!m.hasMatch())
        return ServerPlatform::Unknown;
    // Any two letters other than WI count as a POSIX system.
    return m.captured(1) == QLatin1String("WI") ? ServerPlatform::Windows : ServerPlatform::Posix;
}

int ParseVersionText(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !text[first].isDigit())
        ++first;
    const QStringList parts = text.mid(first).split(QLatin1Char('.'));
    // Each part is capped before weighting; "3.0.11.33637" gives 3×10^8 + 0 + 11×10^4 + 99×10^2
    // (33637 capped to 99) = 300119900. Empty text gives one empty part, so 0.
    static constexpr long long kWeights[5] = {100000000, 1000000, 10000, 100, 1};
    long long result = 0;
    for (int n = 0; n < 5 && n < parts.size(); ++n) {
        long long value = 0;
        for (QChar c : parts[n]) {
            if (!c.isDigit())
                break;
            // The cap keeps a long run of digits from overflowing the multiplication.
            value = std::min<long long>(value * 10 + c.digitValue(), 1000000);
        }
        if (n > 0 && value >= 100)
            value = 99;
        result += value * kWeights[n];
    }
    return static_cast<int>(std::min<long long>(result, 2147483647));
}

QString ClientVersionText(const QString& realFileName, const QString& clientVersion) {
    static const QRegularExpression fileVersion(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)+)$"));
    static const QRegularExpression build(QStringLiteral("V\\d+\\.\\d+\\.\\d+\\.(\\d+)"));
    static const QRegularExpression brandVersion(
        QStringLiteral("(?:Firebird|InterBase)\\s+(\\d+(?:\\.\\d+)*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto f = fileVersion.match(realFileName);
    if (f.hasMatch()) {
        QString version = f.captured(1);
        const auto b = build.match(clientVersion);
        // Only a three-part file version takes the build: "libfbclient.so.3.0.11" with
        // "LI-V6.3.11.33637 Firebird 3.0" gives "3.0.11.33637".
        if (b.hasMatch() && version.count(QLatin1Char('.')) == 2)
            version += QLatin1Char('.') + b.captured(1);
        return version;
    }
    const auto v = brandVersion.match(clientVersion);
    if (v.hasMatch())
        return v.captured(1);
    return clientVersion;
}

} // namespace abd
