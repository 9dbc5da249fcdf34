/*
 * Scans SQL text by index over a view. The static helpers return the index just past a comment or
 * a quoted run, or the index they were given when none starts there. A lexer instance keeps a
 * position and moves it past blanks, comments and tokens. NextStatement moves the position to the
 * end of the next statement.
 */
#include "firebird/SqlLexer.h"

#include <QString>

namespace abd {

namespace {
char16_t AsciiUpper(char16_t u) {
    return (u >= 'a' && u <= 'z') ? char16_t(u - 32) : u;
}

// Called with i on the opening quote; returns one past the closing quote, or the text's end when
// none closes it. For 'it''s' from 0, the pair at 3 and 4 is passed over and the result is 7.
qsizetype PastQuoted(QStringView t, qsizetype i) {
    const char16_t quote = t[i].unicode();
    const qsizetype n = t.size();
    for (qsizetype j = i + 1; j < n; ++j) {
        if (t[j].unicode() != quote)
            continue;
        if (j + 1 < n && t[j + 1].unicode() == quote) {
            ++j; // a doubled quote stands for itself
            continue;
        }
        return j + 1;
    }
    return n;
}
} // namespace

qsizetype SqlLexer::PastComment(QStringView t, qsizetype i) {
    const qsizetype n = t.size();
    // Both comment forms need two characters, so the last character can never start one.
    if (i + 1 >= n)
        return i;
    const char16_t c = t[i].unicode(), next = t[i + 1].unicode();
    if (c == u'-' && next == u'-') {
        qsizetype j = i + 2;
        while (j < n && t[j].unicode() != u'\n')
            ++j;
        // The LF itself stays in place, and the caller passes it as a blank.
        return j;
    }
    if (c == u'/' && next == u'*') {
        for (qsizetype j = i + 2; j + 1 < n; ++j)
            if (t[j].unicode() == u'*' && t[j + 1].unicode() == u'/')
                return j + 2;
        return n;
    }
    return i;
}

qsizetype SqlLexer::PastQuotedOrComment(QStringView t, qsizetype i) {
    if (i < t.size() && (t[i] == QLatin1Char('\'') || t[i] == QLatin1Char('"')))
        return PastQuoted(t, i);
    return PastComment(t, i);
}

bool SqlLexer::OnlyBlanksAndComments(QStringView text) {
    SqlLexer lexer(text);
    lexer.SkipBlanksAndComments();
    return lexer.AtEnd();
}

void SqlLexer::SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
        if (text_[pos_].unicode() <= 32) {
            ++pos_;
            continue;
        }
        const qsizetype past = PastComment(text_, pos_);
        if (past == pos_)
            return;
        pos_ = past;
    }
}

SqlToken SqlLexer::Next() {
    SkipBlanksAndComments();
    SqlToken token;
    token.Begin = pos_;
    if (AtEnd()) {
        token.End = pos_;
        return token;
    }
    const QChar c = text_[pos_];
    if (IsWordStart(c)) {
        token.Kind = SqlToken::Type::Word;
        while (++pos_ < text_.size() && IsWordChar(text_[pos_])) {
        }
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        token.Kind = c == QLatin1Char('\'') ? SqlToken::Type::String : SqlToken::Type::QuotedName;
        pos_ = PastQuoted(text_, pos_);
    } else {
        token.Kind = c == QLatin1Char('(')   ? SqlToken::Type::OpenParen
                     : c == QLatin1Char(')') ? SqlToken::Type::CloseParen
                                             : SqlToken::Type::Other;
        // Any other character, such as an operator or a semicolon, is a one-character token, so <=
        // comes out as two tokens.
        ++pos_;
    }
    token.End = pos_;
    return token;
}

bool SqlLexer::Is(const SqlToken& token, const char* word) const {
    return token.Kind == SqlToken::Type::Word &&
           TextOf(token).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

SqlLexer::Statement SqlLexer::NextStatement(QStringView terminator) {
    const qsizetype n = text_.size();
    // An empty terminator gives 0 here, which never matches, so the scan runs to the end and
    // reports the statement as incomplete.
    const char16_t first = terminator.isEmpty() ? 0 : AsciiUpper(terminator[0].unicode());
    while (pos_ < n) {
        const qsizetype past = PastQuotedOrComment(text_, pos_);
        if (past > pos_) {
            pos_ = past;
            continue;
        }
        // The length test keeps the comparison inside the text. With terminator ; and text select
        // ';' from t; the string is passed over whole and the match is at 17, with End at 18.
        if (first != 0 && AsciiUpper(text_[pos_].unicode()) == first && pos_ + terminator.size() <= n) {
            qsizetype k = 1;
            while (k < terminator.size() &&
                   AsciiUpper(text_[pos_ + k].unicode()) == AsciiUpper(terminator[k].unicode()))
                ++k;
            if (k == terminator.size()) {
                const qsizetype at = pos_;
                pos_ += terminator.size();
                return {true, at, pos_};
            }
        }
        ++pos_;
    }
    return {false, n, n};
}

} // namespace abd
