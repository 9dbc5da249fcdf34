/*
 * Small helpers shared by the run's steps: zero-padded step numbers, Portuguese command counts, a
 * check that refuses text the server's encodings cannot carry, and reading the database version
 * from row 1 of CONFIGURAR.
 */
#include "upgrade/RunParts.h"

#include "firebird/Failure.h"
#include "firebird/ParamBlocks.h"

namespace abd {

QString StepNumber(int step) {
    // Pads to three digits without cutting: 7 becomes "007", and 1234 stays "1234".
    return QStringLiteral("%1").arg(step, 3, 10, QLatin1Char('0'));
}

QString Commands(int count, const QString& one, const QString& many) {
    // Picks singular or plural for both words: 1 gives "1 comando falharia", and 3 gives "3
    // comandos falhariam".
    return QStringLiteral("%1 %2 %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("comando") : QStringLiteral("comandos"), count == 1 ? one : many);
}

void RefuseUncarried(const QString& where, const QString& text, bool secret, const QString& consequence,
                     std::initializer_list<TextEncoding> encodings) {
    for (TextEncoding encoding : encodings) {
        // The first encoding that cannot carry the text throws; a text every encoding carries
        // returns normally.
        const std::optional<QString> c = UncarriedCharacter(text, encoding);
        if (!c)
            continue;
        QString shown;
        if (!secret) {
            const QChar first = c->at(0);
            // A printable character is quoted, and any other character is shown by its code: a tab
            // gives " (U+0009)". A secret text names no character at all.
            shown = first.isPrint() && !first.isSurrogate()
                        ? QStringLiteral(" (\"%1\")").arg(*c)
                        : QStringLiteral(" (U+%1)").arg(first.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        }
        throw UncarriedText(
            QStringLiteral("%1 tem um caractere que não pode ser enviado ao servidor como está%2. %3")
                .arg(where, shown, consequence));
    }
}

const QString kVersionRow1 = QStringLiteral("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR WHERE ID = 1");

std::optional<QString> VersionOfRow1(const Value& v) {
    // No row gives a text rather than nullopt; nullopt means only that the value did not convert
    // to an integer.
    if (v.IsEmpty())
        return QStringLiteral("sem linha 1");
    try {
        return QString::number(v.ToInteger());
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace abd
