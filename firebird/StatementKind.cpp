/*
 * Classifies a statement by its leading words. WordReader pulls words from the lexer in upper
 * case, skips strings, quoted names and punctuation, and counts parentheses as it goes. KindFrom
 * decides from the first word and reads further words only where the first leaves the kind open.
 * Words read to look ahead are consumed, so each reader serves a single decision.
 */
#include "firebird/StatementKind.h"

#include "firebird/SqlLexer.h"

namespace abd {

namespace {

/// Reads the significant words of a statement one at a time.
class WordReader {
public:
    explicit WordReader(const QString& text) : lexer_(text) {}

    /// The next word, upper-cased; empty at the end.
    QString Next() {
        // Parentheses are counted as they pass, so Depth gives the nesting at the word returned.
        for (SqlToken t = lexer_.Next(); t.Kind != SqlToken::Type::End; t = lexer_.Next()) {
            if (t.Kind == SqlToken::Type::OpenParen)
                ++depth_;
            else if (t.Kind == SqlToken::Type::CloseParen)
                --depth_;
            else if (t.Kind == SqlToken::Type::Word)
                return lexer_.TextOf(t).toString().toUpper();
        }
        return {};
    }

    /// Parentheses open before the word last read.
    int Depth() const { return depth_; }

private:
    SqlLexer lexer_;
    int depth_ = 0;
};

// Reads to the end of the text when the word never comes; a match counts at any depth, including
// inside a subquery.
bool HasLaterWord(WordReader& r, const QString& word) {
    for (QString w = r.Next(); !w.isEmpty(); w = r.Next())
        if (w == word)
            return true;
    return false;
}

StatementKind KindFrom(WordReader& r, QString first) {
    // Any later INTO, as in SELECT a FROM t INTO :x, makes a select count as Insert.
    if (first == QLatin1String("SELECT"))
        return HasLaterWord(r, QStringLiteral("INTO")) ? StatementKind::Insert : StatementKind::Select;
    if (first == QLatin1String("WITH")) {
        // The common table expressions are in parentheses: the statement is the first statement word outside
        // them, and its own later words (FOR UPDATE of a select among them) do not change its kind.
        for (QString w = r.Next(); !w.isEmpty(); w = r.Next())
            if (r.Depth() == 0 &&
                (w == QLatin1String("SELECT") || w == QLatin1String("INSERT") ||
                 w == QLatin1String("UPDATE") || w == QLatin1String("DELETE") || w == QLatin1String("MERGE")))
                return KindFrom(r, w);
        // A WITH whose words never reach a statement word at depth zero is Other.
        return StatementKind::Other;
    }
    const bool returning = first == QLatin1String("INSERT") || first == QLatin1String("DELETE") ||
                           first == QLatin1String("MERGE");
    // A RETURNING anywhere after INSERT, DELETE or MERGE makes the statement SelectForLock; an
    // UPDATE is never searched for one.
    if (returning) {
        if (HasLaterWord(r, QStringLiteral("RETURNING")))
            return StatementKind::SelectForLock;
        return first == QLatin1String("INSERT")   ? StatementKind::Insert
               : first == QLatin1String("DELETE") ? StatementKind::Delete
                                                  : StatementKind::Merge;
    }
    if (first == QLatin1String("UPDATE")) {
        const QString second = r.Next();
        // UPDATE OR INSERT counts as Merge; any other second word leaves it an Update.
        if (second == QLatin1String("OR") && r.Next() == QLatin1String("INSERT"))
            return StatementKind::Merge;
        return StatementKind::Update;
    }
    if (first == QLatin1String("TRUNCATE"))
        return StatementKind::Delete;
    if (first == QLatin1String("CREATE") || first == QLatin1String("DECLARE"))
        return StatementKind::Create;
    if (first == QLatin1String("ALTER"))
        return StatementKind::Alter;
    if (first == QLatin1String("DROP"))
        return StatementKind::Drop;
    if (first == QLatin1String("EXECUTE"))
        return StatementKind::Execute;
    if (first == QLatin1String("SET"))
        return r.Next() == QLatin1String("TRANSACTION") ? StatementKind::StartTransaction
                                                        : StatementKind::Set;
    if (first == QLatin1String("COMMIT"))
        return StatementKind::Commit;
    // ROLLBACK followed later by TO, as in ROLLBACK TO name, is Other rather than Rollback.
    if (first == QLatin1String("ROLLBACK"))
        return HasLaterWord(r, QStringLiteral("TO")) ? StatementKind::Other : StatementKind::Rollback;
    return StatementKind::Other;
}

} // namespace

StatementKind StatementKindOf(const QString& text) {
    WordReader r(text);
    const QString first = r.Next();
    // Text with no word at all, only blanks, comments, strings or punctuation, is Unknown.
    if (first.isEmpty())
        return StatementKind::Unknown;
    return KindFrom(r, first);
}

// The seven kinds listed return true; every other kind, Unknown and Other included, returns false.
bool IsImmediateKind(StatementKind k) {
    switch (k) {
    case StatementKind::Create:
    case StatementKind::Alter:
    case StatementKind::Drop:
    case StatementKind::StartTransaction:
    case StatementKind::Commit:
    case StatementKind::Rollback:
    case StatementKind::Set:
        return true;
    default:
        return false;
    }
}

// Gives the same answer as IsImmediateKind for every kind.
bool IsDefinitionGroup(StatementKind k) {
    return IsImmediateKind(k);
}

} // namespace abd
