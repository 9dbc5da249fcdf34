#pragma once

#include <QStringView>

namespace abd {

/// One token of SQL text: where it stands, as [Begin, End) of the text the lexer reads.
struct SqlToken {
    enum class Type { End, Word, String, QuotedName, OpenParen, CloseParen, Other };
    Type Kind = Type::End;
    qsizetype Begin = 0;
    qsizetype End = 0;
};

/// Reads SQL text as isql does, and is the one place that knows its rules: blanks; a "--" comment, which runs
/// to the next LF; a "/* */" comment; a '...' text and a "..." name, each with its quote doubled inside; a
/// comment or quote left open runs to the end of the text. A word starts with a letter or "_" and goes on
/// with letters, digits, "_" and "$". The lexer reads a view of the text and never copies it.
class SqlLexer {
public:
    explicit SqlLexer(QStringView text, qsizetype position = 0) : text_(text), pos_(position) {}

    /// Where the comment, text or quoted name that starts at `i` ends (one past it); `i` when none starts
    /// there.
    static qsizetype PastQuotedOrComment(QStringView text, qsizetype i);
    /// The same for comments alone: a quote at `i` is not passed over.
    static qsizetype PastComment(QStringView text, qsizetype i);
    /// Whether the text holds only blanks and comments, as an empty command does.
    static bool OnlyBlanksAndComments(QStringView text);
    static bool IsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool IsWordChar(QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    }

    /// Passes over blanks (every character up to code 32) and comments.
    void SkipBlanksAndComments();
    /// The next token after blanks and comments; of type End at the end of the text.
    SqlToken Next();
    QStringView TextOf(const SqlToken& token) const {
        return text_.mid(token.Begin, token.End - token.Begin);
    }
    /// Whether `token` is the word `word`, without regard to case.
    bool Is(const SqlToken& token, const char* word) const;

    /// Where a statement from the position ends: at the first `terminator` (compared without regard to ASCII
    /// case) outside comments and quotes. Complete, the statement's text ends at TextEnd and the terminator
    /// at End, where the lexer then stands; incomplete, the text ran out first and both are its end.
    struct Statement {
        bool Complete = false;
        qsizetype TextEnd = 0;
        qsizetype End = 0;
    };
    Statement NextStatement(QStringView terminator);

    qsizetype Position() const { return pos_; }
    bool AtEnd() const { return pos_ >= text_.size(); }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

} // namespace abd
