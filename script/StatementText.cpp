/*
 * Rewrites a statement's text into the form the connection receives in one left-to-right scan.
 * Quoted text and comments, as SqlLexer::PastQuotedOrComment measures them, are copied untouched.
 * Whole words are copied as well, and the word BEGIN turns marker detection off for the rest of
 * the text. A ":NAME" marker becomes "?" and its name is appended to Parameters. A brace escape is
 * replaced by what Escape returns. IsDefinitionStatement decides from the statement kind first
 * and, for the kind other, from the first token.
 */
#include "script/StatementText.h"

#include "firebird/SqlLexer.h"
#include "firebird/StatementKind.h"

#include <QRegularExpression>

namespace abd {

namespace {
bool IsNameStart(QChar c) {
    return SqlLexer::IsWordStart(c);
}
bool IsNameChar(QChar c) {
    return SqlLexer::IsWordChar(c);
}

/// The translation of the escape that starts at the "{" at `i`, and where it ends; empty when it is none.
QString Escape(const QString& t, qsizetype i, qsizetype& end) {
    // The first "}" after the brace ends the escape, so braces are not nested. For "{fn UPPER(x)}"
    // the inner text is "fn UPPER(x)", its kind is "fn" and the result is "UPPER(x)".
    const qsizetype close = t.indexOf(QLatin1Char('}'), i + 1);
    if (close < 0)
        return {};
    const QString inner = t.mid(i + 1, close - i - 1).trimmed();
    const qsizetype blank = inner.indexOf(QRegularExpression(QStringLiteral("\\s")));
    // A kind with no blank after it, such as "{fn}", is not an escape.
    if (blank < 0)
        return {};
    const QString kind = inner.left(blank).toLower();
    const QString rest = inner.mid(blank).trimmed();
    QString out;
    if (kind == QLatin1String("d"))
        out = QStringLiteral("DATE ") + rest;
    else if (kind == QLatin1String("t"))
        out = QStringLiteral("TIME ") + rest;
    else if (kind == QLatin1String("ts"))
        out = QStringLiteral("TIMESTAMP ") + rest;
    else if (kind == QLatin1String("fn"))
        out = rest;
    else if (kind == QLatin1String("escape"))
        out = QStringLiteral("ESCAPE ") + rest;
    else
        return {};
    // `end` is set only on success, so a failed escape leaves the caller's position as it was.
    end = close + 1;
    return out;
}
} // namespace

StatementText TranslateStatement(const QString& text) {
    StatementText result;
    // Most statements have neither: they go as they are.
    if (!text.contains(QLatin1Char(':')) && !text.contains(QLatin1Char('{'))) {
        result.Sql = text;
        return result;
    }
    QString& out = result.Sql;
    out.reserve(text.size());
    // Once cleared, this stays false to the end of the text.
    bool markers = true;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const qsizetype skipped = SqlLexer::PastQuotedOrComment(text, i);
        if (skipped > i) {
            out += QStringView(text).mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = text[i];
        if (IsNameStart(c) && (i == 0 || !IsNameChar(text[i - 1]))) {
            qsizetype j = i;
            while (j < n && IsNameChar(text[j]))
                ++j;
            const QStringView word = QStringView(text).mid(i, j - i);
            // The word is compared whole, so BEGINNING does not turn markers off.
            if (word.compare(QLatin1String("BEGIN"), Qt::CaseInsensitive) == 0)
                markers = false;
            out += word;
            i = j;
            continue;
        }
        // A ":" right after another ":" is not a marker, and neither is one that is not followed
        // by a name start. For example, "ID = :ID" becomes "ID = ?" with Parameters ["ID"].
        if (c == QLatin1Char(':') && markers && i + 1 < n && IsNameStart(text[i + 1]) &&
            (i == 0 || text[i - 1] != QLatin1Char(':'))) {
            qsizetype j = i + 1;
            while (j < n && IsNameChar(text[j]))
                ++j;
            result.Parameters << text.mid(i + 1, j - i - 1);
            out += QLatin1Char('?');
            i = j;
            continue;
        }
        if (c == QLatin1Char('{')) {
            qsizetype end = i;
            const QString escape = Escape(text, i, end);
            if (!escape.isEmpty()) {
                out += escape;
                i = end;
                continue;
            }
        }
        // A "{" that opens no known escape falls through to here and is copied as it is.
        out += c;
        ++i;
    }
    return result;
}

bool IsDefinitionStatement(StatementKind kind, const QString& text) {
    switch (kind) {
    case StatementKind::Create:
    case StatementKind::Alter:
    case StatementKind::Drop:
        return true;
    case StatementKind::Other: {
        // RECREATE, GRANT, REVOKE and COMMENT ON are definitions too: the first word after blanks and
        // comments.
        SqlLexer lexer(text);
        const SqlToken first = lexer.Next();
        for (const char* w : {"RECREATE", "GRANT", "REVOKE", "COMMENT"})
            if (lexer.Is(first, w))
                return true;
        return false;
    }
    default:
        return false;
    }
}

} // namespace abd
