/*
 * Cuts script text into commands, one per ExtractCommand call, and provides the token readers that
 * script commands use for their arguments. A single cursor runs over the text: cur_ is the
 * character just read and pos_ the index after it, with the line number, line start and
 * beginning-of-line state kept up to date as it moves. ExtractCommand scans one character at a
 * time, passing over quotes, comments and parentheses. Under ";" it tracks BEGIN, CASE and END
 * inside block statements. It stops at the terminator, at a "/" that starts a line, or at a script
 * command whose Parse accepts. Terminators come from the shared ScriptOptions, so a command that
 * changes them affects only later calls.
 */
#include "script/ScriptParser.h"

#include "firebird/Errors.h"
#include "firebird/SqlLexer.h"
#include "script/Commands.h"

namespace abd {

namespace {
constexpr char16_t CR = u'\r', LF = u'\n';

// '#', '$' and every character above 255 count as word characters; Latin-1 letters from 128 to 255
// do not.
bool IsWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '#' || u == '$' || u > 255;
}

// Only ASCII letters are folded, so terminator and keyword matching ignores case for ASCII alone.
QChar UpperAscii(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') ? QChar(char16_t(u - 32)) : c;
}

bool IsAlnumStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

AccessError ScriptError(int code, const QString& text, const QStringList& args = {}) {
    return AccessError::Make({QStringLiteral("Comp"), QStringLiteral("Script")}, code, text, args);
}
} // namespace

// The lines are rejoined with CR LF, so every line break becomes a pair. Under elPosix the CR does
// not end a line, but the LF after it still does.
ScriptParser::ScriptParser(const QStringList& lines, ScriptOptions& options, QString fileName)
    : ScriptParser(lines.join(QStringLiteral("\r\n")), options, std::move(fileName)) {}

// data_ is a raw pointer to text_'s characters, used by the scan loops, and it relies on text_ not
// being modified afterwards.
ScriptParser::ScriptParser(QString text, ScriptOptions& options, QString fileName)
    : text_(std::move(text)), data_(text_.constData()), size_(text_.size()), options_(options),
      fileName_(std::move(fileName)) {}

// At position 0 nothing moves. Beginning-of-line is recomputed from the new current character, and
// here any CR counts, whatever EndOfLine is.
void ScriptParser::UnGetChar() {
    if (pos_ <= 0)
        return;
    --pos_;
    --totalSize_;
    cur_ = pos_ > 0 ? text_[pos_ - 1] : QChar();
    beginningOfLine_ = pos_ == 0 || cur_ == QChar(CR) || cur_ == QChar(LF);
}

// Position p makes text_[p - 1] current, as if it had just been read. SetBookmark(past) after a
// comment therefore makes the comment's last character current, and the next GetChar reads the
// first character after it.
void ScriptParser::SetBookmark(qsizetype position) {
    totalSize_ += position - pos_;
    if (position > 0) {
        pos_ = std::min(position, text_.size());
        cur_ = text_[pos_ - 1];
        beginningOfLine_ = cur_ == QChar(CR) || cur_ == QChar(LF);
    } else {
        pos_ = 0;
        beginningOfLine_ = true;
    }
}

// Both ends are inclusive and the range is clipped to the text: (3, 5) gives three characters, and
// to < from gives an empty string. FinishCommand's P - 2 relies on the inclusive end.
QString ScriptParser::ExtractString(qsizetype from, qsizetype to) const {
    if (from < 0)
        from = 0;
    to = std::min(to, text_.size() - 1);
    if (to < from)
        return {};
    return text_.mid(from, to - from + 1);
}

void ScriptParser::SkipWS() {
    while (cur_ == QLatin1Char(' ') || cur_ == QLatin1Char('\t'))
        GetChar();
}

void ScriptParser::SkipWSLF() {
    while (cur_ == QLatin1Char(' ') || cur_ == QLatin1Char('\t') || cur_ == QChar(CR) || cur_ == QChar(LF))
        GetChar();
}

// A CR followed by LF consumes the CR and leaves the LF current, so the pair counts once. Under
// elPosix only LF ends a line. Otherwise a CR also ends one when it is followed by LF or is the
// text's last character.
bool ScriptParser::EndsLine() {
    if (cur_ == QChar(LF))
        return true;
    if (cur_ != QChar(CR) || options_.EndOfLine == elPosix)
        return false;
    if (pos_ >= text_.size())
        return true;
    if (text_[pos_] == QChar(LF)) {
        GetChar();
        return true;
    }
    return false;
}

// Compares case-insensitively from the current character. On a match, the terminator's last
// character becomes current; on a mismatch nothing moves. E.g. with terminator "GO" and text
// "go\n", 'g' current reads 'o' and returns true.
bool ScriptParser::MatchTerminatorHere() {
    const QString& t = options_.ActualCommandSeparator;
    if (t.isEmpty() || IsEnd())
        return false;
    const qsizetype start = pos_ - 1; // index of the current character
    if (start < 0 || start + t.size() > text_.size())
        return false;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (UpperAscii(text_[start + i]) != t[i])
            return false;
    for (qsizetype i = 1; i < t.size(); ++i)
        GetChar();
    return true;
}

// Starts with the opening quote current, and a doubled quote yields one quote. A line break or the
// end ends the value without error and stays current; a closing quote is passed over.
QString ScriptParser::ReadQuoted(QChar quote) {
    QString value;
    for (;;) {
        GetChar();
        if (IsEnd() || cur_ == QChar(CR) || cur_ == QChar(LF))
            return value;
        if (cur_ == quote) {
            if (pos_ < text_.size() && text_[pos_] == quote) {
                GetChar();
                value += quote;
                continue;
            }
            GetChar(); // the character after the closing quote becomes current
            return value;
        }
        value += cur_;
    }
}

// A bare token ends before its first non-continuing character, which stays current, or at a
// terminator, which is consumed whole. StringInFull never tests the terminator.
QStringView ScriptParser::ReadBare(Bare kind, bool required) {
    const bool terminatorEnds = kind != Bare::StringInFull;
    auto continues = [&](QChar c) {
        switch (kind) {
        case Bare::UCWord:
            return IsWordChar(c);
        case Bare::Identifier:
            return IsWordChar(c) || c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char('@');
        case Bare::Line:
            return c != QChar(CR) && c != QChar(LF);
        case Bare::String:
        case Bare::StringInFull:
            return c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QChar(CR) && c != QChar(LF);
        }
        return false;
    };
    const QString& t = options_.ActualCommandSeparator;
    const QChar firstOfT = t.isEmpty() ? QChar() : t.front();
    // A terminator right where the token would start ends it empty, and is read whole: its last character
    // becomes current (the "!!" that ends "SET TERM ; !!" is not left half-read).
    if (terminatorEnds && !required && !IsEnd() && !firstOfT.isNull() && UpperAscii(cur_) == firstOfT &&
        MatchTerminatorHere())
        return {};
    // A bare token is one run of the text: a view of it, taken at its end.
    if (IsEnd() || !continues(cur_))
        return {};
    const qsizetype start = pos_ - 1;
    bool first = true;
    while (!IsEnd() && continues(cur_)) {
        // With `required` the first character is taken before any comparison with the terminator.
        if (terminatorEnds && !(required && first) && !firstOfT.isNull() && UpperAscii(cur_) == firstOfT) {
            // The token ends just before the terminator, so "ON;" under ";" yields "ON" with ';'
            // consumed.
            const qsizetype at = pos_ - 1;
            if (MatchTerminatorHere())
                return QStringView(text_).mid(start, at - start);
        }
        first = false;
        GetChar();
    }
    // When the text has run out, the view runs to the end of the text; otherwise it stops before
    // the current character.
    return QStringView(text_).mid(start, (IsEnd() ? size_ : pos_ - 1) - start);
}

QString ScriptParser::ReadToken(Bare kind, bool required) {
    SkipWS();
    // Double quotes are accepted for every kind but UCWord, single quotes only for Line, String
    // and StringInFull, so an identifier may be "quoted" but not 'quoted'.
    const bool quotes = kind != Bare::UCWord;
    if (quotes && (cur_ == QLatin1Char('"') ||
                   ((kind == Bare::Line || kind == Bare::String || kind == Bare::StringInFull) &&
                    cur_ == QLatin1Char('\''))))
        return ReadQuoted(cur_);
    return ReadBare(kind, required).toString();
}

// A view into text_ with no case folding, used by classification without copying; callers compare
// case-insensitively.
QStringView ScriptParser::GetUCWordView() {
    SkipWS();
    return ReadBare(Bare::UCWord, false);
}

QString ScriptParser::GetUCWord() {
    return ReadToken(Bare::UCWord, false).toUpper();
}
QString ScriptParser::GetIdentifier() {
    return ReadToken(Bare::Identifier, false);
}
QString ScriptParser::GetLine() {
    return ReadToken(Bare::Line, false);
}
QString ScriptParser::GetString(bool required) {
    return ReadToken(Bare::String, required);
}
QString ScriptParser::GetStringInFull() {
    return ReadToken(Bare::StringInFull, false);
}

// An empty word, as at the terminator, also throws error 803.
int ScriptParser::GetOnOff() {
    const QString w = GetUCWord();
    if (w == QLatin1String("ON"))
        return 1;
    if (w == QLatin1String("OFF"))
        return -1;
    throw ScriptError(803, QStringLiteral("Invalid SET command argument"));
}

// OFF gives -1 and ON gives defaultValue; any other word must parse as an integer, and an empty
// word throws 803.
int ScriptParser::GetNumber(int defaultValue) {
    const QString w = GetUCWord();
    if (w == QLatin1String("OFF"))
        return -1;
    if (w == QLatin1String("ON"))
        return defaultValue;
    bool ok = false;
    const int n = w.toInt(&ok);
    if (!ok)
        throw ScriptError(803, QStringLiteral("Invalid SET command argument"));
    return n;
}

// A quote is ended by its pair or by a line break. At a line break outside quotes the cursor steps
// back, so the break is read again by the next scan. At a terminator, the terminator's last
// character stays current.
void ScriptParser::SkipToCommandEnd() {
    QChar quote;
    for (;;) {
        if (IsEnd())
            return;
        if (!quote.isNull()) {
            if (cur_ == quote)
                quote = QChar();
        } else if (cur_ == QLatin1Char('\'') || cur_ == QLatin1Char('"')) {
            quote = cur_;
        } else if (cur_ == QChar(CR) || cur_ == QChar(LF)) {
            UnGetChar();
            return;
        } else if (MatchTerminatorHere()) {
            return;
        }
        GetChar();
        if (!quote.isNull() && (cur_ == QChar(CR) || cur_ == QChar(LF)))
            quote = QChar();
    }
}

// SqlLexer cuts from the current character. Without a complete statement, the rest of the text is
// consumed and returned, leaving the cursor past the end.
QString ScriptParser::SkipToTerminator() {
    if (IsEnd())
        return {};
    const qsizetype from = pos_ - 1;
    SqlLexer lexer(text_, from);
    const SqlLexer::Statement statement = lexer.NextStatement(options_.ActualCommandSeparator);
    if (statement.Complete) {
        SetBookmark(statement.End); // the terminator's last character becomes current
        return text_.mid(from, statement.TextEnd - from);
    }
    SetBookmark(size_);
    GetChar();
    return text_.mid(from);
}

void ScriptParser::InvalidSyntax() const {
    throw ScriptError(804, QStringLiteral("Invalid command [%s] syntax"), {lastKeyword_});
}

// The state of one ExtractCommand call, rebuilt by each call.
struct ScriptParser::CommandScan {
    qsizetype start = 0; // where the command's extent begins
    std::unique_ptr<ScriptCommand> command;
    bool complete = false;
    // Parenthesis nesting; while it is not zero, terminators and keywords are ignored.
    int depth = 0;
    bool startFixed = false;
    int startLine = 0;
    int startColumn = 0;
    // A block statement under ";" ends at the ";" right after the END that closes its body, or at the first
    // ";" when it has no body (EXTERNAL ... ENGINE); BEGIN and CASE open, END closes.
    bool isBlock = false;
    // A stack of open BEGIN ('B') and CASE ('C') words.
    std::vector<char16_t> openers;
    // True only right after the END that closes the outermost BEGIN, and cleared by the next
    // non-blank character other than ';'. Comments are passed over first and do not clear it.
    bool bodyClosedHere = false;
    bool bodyStarted = false;
    // Set by EXTERNAL, which lets a body-less routine end at its first ";".
    bool external = false;
};

struct ScriptParser::TerminatorRules {
    explicit TerminatorRules(const QString& terminator)
        : text(terminator), semicolon(terminator == QLatin1String(";")),
          slashEnds(semicolon || terminator == QLatin1String("/")),
          first(terminator.isEmpty() ? QChar() : terminator[0]),
          letterStart(!terminator.isEmpty() && IsAlnumStart(first)) {
        // Line breaks, quotes, parentheses, comment starts and '/' can all change how the text is
        // cut.
        for (char ch : {'\r', '\n', '\'', '"', '(', ')', '*', '-', '/'})
            special[static_cast<unsigned char>(ch)] = true;
        // An ASCII letter is marked in both cases, since matching folds case: "GO" marks 'G' and
        // 'g'.
        if (!terminator.isEmpty() && first.unicode() < 128) {
            special[first.unicode()] = true;
            if (first.unicode() >= 'A' && first.unicode() <= 'Z')
                special[first.unicode() + 32] = true;
        }
    }
    /// Characters that can change the cutting once a command is under way; all others are passed over in
    /// runs.
    bool IsSpecial(char16_t u) const { return u < 128 ? special[u] : u == first.unicode(); }

    const QString text;
    const bool semicolon;
    const bool slashEnds; // a "/" at the start of a line ends the command
    const QChar first;
    // Such a terminator must also be followed by a blank, a line break or the end, so "GOTO" at a
    // line's start does not end a command under "GO".
    const bool letterStart; // a terminator of letters or digits ends a command only at a line's start
    bool special[128] = {};
};

std::unique_ptr<ScriptCommand> ScriptParser::ExtractCommand() {
    // The terminator changes only between calls (a script command applies it after it is returned).
    const TerminatorRules rules(options_.ActualCommandSeparator);
    CommandScan scan;
    scan.start = pos_;
    while (!scan.complete) {
        PassOverInertRun(scan, rules);
        wasBeginningOfLine_ = beginningOfLine_;
        GetChar();
        // lineNumber_ starts at 0, so the first character read makes it 1, and startLine counts
        // from 0.
        if (lineNumber_ == 0 && !IsEnd())
            lineNumber_ = 1;
        if (!scan.startFixed && cur_.unicode() > 32) {
            scan.startFixed = true;
            scan.startLine = lineNumber_ > 0 ? lineNumber_ - 1 : 0;
            // The column is the character's index minus lineStart_, both counted from 0.
            scan.startColumn = static_cast<int>(pos_ - 1 - lineStart_);
        }
        const qsizetype P = pos_;
        const QChar c = cur_;
        if (IsEnd()) {
            // Only an extent with no command yet, or a statement, is finished by the end of the
            // text, and it is marked Unterminated. P + 1 keeps the last character in the extent.
            if ((!scan.command || scan.command->IsStatement()) && FinishCommand(scan, P + 1))
                scan.command->Unterminated = true;
            break;
        }
        if (PassOverLineBreak() || PassOverQuotedOrComment())
            continue;
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            scan.depth += c == QLatin1Char('(') ? 1 : -1;
            continue;
        }
        if (c == QLatin1Char('*') && P < size_ && data_[P] == QLatin1Char('/')) {
            GetChar(); // a comment's end outside any comment is passed over as a pair
            continue;
        }
        // Under ";" or "/", a '/' as a line's first character ends the command; the slash is left
        // out of the extent.
        if (c == QLatin1Char('/') && rules.slashEnds && wasBeginningOfLine_ && FinishCommand(scan, P))
            break;
        // In a block under ";", TrackBodyWord takes every non-blank character but ';', so only ';'
        // reaches the terminator test.
        if (TrackBodyWord(scan, rules, P) || scan.depth != 0)
            continue;
        if (TerminatorEndsHere(scan, rules, P)) {
            if (FinishCommand(scan, P))
                break;
            continue;
        }
        if (scan.command)
            continue;
        QString declined;
        // A keyword is recognised only as the command's first word, since scan.command is still
        // null.
        if (ScriptCommandStartsHere(scan, c, P, declined))
            break;
        ClassifyStatement(scan, c, P, declined);
    }

    if (scan.command) {
        // The echo range runs from the command's start through the current character, clipped to
        // the text.
        echoFrom_ = std::max<qsizetype>(scan.start, 0);
        echoLength_ = std::max<qsizetype>(0, std::min(pos_ + 1, size_) - echoFrom_);
    }
    PassOverCommandLineEnd();
    return std::move(scan.command);
}

// Passes over the non-special characters in one jump. None of them is a line break, so lineStart_
// stays valid and beginning-of-line becomes false.
void ScriptParser::PassOverInertRun(const CommandScan& scan, const TerminatorRules& rules) {
    // Before the command's first word every character may decide; in a block statement under ";" its words
    // count.
    if ((!scan.command && scan.depth == 0) || (scan.isBlock && rules.semicolon))
        return;
    qsizetype p = pos_;
    while (p < size_ && !rules.IsSpecial(data_[p].unicode()))
        ++p;
    if (p > pos_) {
        totalSize_ += p - pos_;
        pos_ = p;
        cur_ = data_[p - 1];
        beginningOfLine_ = false;
    }
}

bool ScriptParser::PassOverLineBreak() {
    if (cur_ != QChar(CR) && cur_ != QChar(LF))
        return false;
    if (!EndsLine())
        return false; // a lone CR that does not end a line is an ordinary character
    ++lineNumber_;
    // lineStart_ becomes the index of the next line's first character.
    lineStart_ = pos_;
    return true;
}

bool ScriptParser::PassOverQuotedOrComment() {
    const char16_t c = cur_.unicode();
    if (c != u'\'' && c != u'"' && c != u'-' && c != u'/')
        return false;
    const qsizetype at = pos_ - 1;
    // SqlLexer returns the index just past the quoted part or comment, or `at` when none starts
    // here, as with a lone '/' or '-'.
    const qsizetype past = SqlLexer::PastQuotedOrComment(text_, at);
    if (past == at)
        return false;
    for (qsizetype i = at; i < past; ++i) {
        if (data_[i].unicode() == LF) {
            ++lineNumber_;
            lineStart_ = i + 1;
        }
    }
    // As EndsLine counts it: a CR that is the text's last character ends a line, but in POSIX files.
    if (past >= size_ && data_[size_ - 1].unicode() == CR && options_.EndOfLine != elPosix) {
        ++lineNumber_;
        lineStart_ = size_;
    }
    SetBookmark(past);
    return true;
}

bool ScriptParser::TrackBodyWord(CommandScan& scan, const TerminatorRules& rules, qsizetype P) {
    const QChar c = cur_;
    if (!scan.isBlock || !rules.semicolon || c.unicode() <= 32 || c == QLatin1Char(';'))
        return false;
    scan.bodyClosedHere = false;
    // A word starts at a letter or '_' that no word character precedes. E.g. "BEGIN IF (X) THEN
    // BEGIN END END;" pushes B twice; the first END leaves one opener, and the second sets
    // bodyClosedHere, so ';' ends the statement.
    const bool wordStart = (c.isLetter() || c == QLatin1Char('_')) && (P < 2 || !IsWordChar(data_[P - 2]));
    if (!wordStart)
        return true;
    qsizetype end = P;
    while (end < size_ && IsWordChar(data_[end]))
        ++end;
    const QStringView word = QStringView(text_).mid(P - 1, end - P + 1);
    auto is = [&](const char* w) { return word.compare(QLatin1String(w), Qt::CaseInsensitive) == 0; };
    if (is("BEGIN")) {
        scan.openers.push_back(u'B');
        scan.bodyStarted = true;
    } else if (is("CASE")) {
        scan.openers.push_back(u'C');
    } else if (is("END") && !scan.openers.empty()) {
        const char16_t opener = scan.openers.back();
        scan.openers.pop_back();
        scan.bodyClosedHere = opener == u'B' && scan.openers.empty();
    } else if (is("EXTERNAL")) {
        scan.external = true;
    }
    // The word's last character becomes current, so its later letters are not read as new words.
    if (end > P)
        SetBookmark(end);
    return true;
}

bool ScriptParser::TerminatorEndsHere(const CommandScan& scan, const TerminatorRules& rules, qsizetype P) {
    const bool blockSemicolon = scan.isBlock && rules.semicolon;
    // A block under ";" may end only after the END that closes its body, or before any BEGIN once
    // EXTERNAL was seen, as in "CREATE PROCEDURE P EXTERNAL NAME 'x' ENGINE E;".
    const bool blockMayEnd = blockSemicolon && (scan.bodyClosedHere || (!scan.bodyStarted && scan.external));
    if ((blockSemicolon && !blockMayEnd) || rules.text.isEmpty())
        return false;
    if (UpperAscii(cur_) != rules.first || (rules.letterStart && !wasBeginningOfLine_))
        return false;
    bool match = true;
    for (qsizetype i = 1; i < rules.text.size() && match; ++i) {
        GetChar();
        match = !IsEnd() && UpperAscii(cur_) == rules.text[i];
    }
    if (match) {
        GetChar(); // past the terminator
        if (rules.letterStart && !(IsEnd() || cur_ == QLatin1Char('\t') || cur_ == QChar(LF) ||
                                   cur_ == QChar(CR) || cur_ == QLatin1Char(' ')))
            match = false;
    }
    if (!match) {
        // A mismatch restores the cursor to the first character, so nothing is consumed.
        SetBookmark(P);
        return false;
    }
    // On a match the terminator's last character becomes current, unless the text has ended.
    if (!IsEnd())
        UnGetChar();
    return true;
}

// The word grows one character at a time while the lookup answers partial. After a short or exact
// match, a keyword that starts with a letter takes further word characters and '-' and is looked
// up again, so "SET" followed by "X" becomes "SETX".
bool ScriptParser::ScriptCommandStartsHere(CommandScan& scan, QChar c, qsizetype P, QString& declined) {
    const auto& registry = ScriptCommandRegistry::Instance();
    if (!registry.MayStartKeyword(UpperAscii(c)))
        return false;
    const bool isLetter = c.isLetter();
    const bool atLineStart = wasBeginningOfLine_;
    QString word(UpperAscii(c));
    for (;;) {
        const CommandType* type = nullptr;
        const LookupResult r = registry.LookupCommand(word, &type);
        if (r == ucNone) {
            // A one-character word has read nothing past P, so only a longer word needs rewinding.
            if (word.size() > 1)
                SetBookmark(P);
            return false;
        }
        GetChar();
        if (r == ucPartial) {
            if (IsEnd()) {
                SetBookmark(P);
                return false;
            }
            word += UpperAscii(cur_);
            continue;
        }
        if (isLetter && (cur_.isLetterOrNumber() || cur_ == QLatin1Char('_') || cur_ == QLatin1Char('#') ||
                         cur_ == QLatin1Char('$') || cur_ == QLatin1Char('-'))) {
            word += UpperAscii(cur_);
            continue;
        }
        // Kept for InvalidSyntax's message and for NestedScriptCommand's line-start test.
        lastKeyword_ = word;
        keywordAtLineStart_ = atLineStart;
        auto candidate = type->Create(*this);
        candidate->Line = scan.startLine;
        candidate->Column = scan.startColumn;
        const qsizetype afterKeyword = pos_;
        // Parse starts with the character after the keyword current.
        if (candidate->Parse(word)) {
            scan.command = std::move(candidate);
            scan.complete = true;
            return true;
        }
        // A declined command leaves the rest of the text to be scanned as a statement.
        SetBookmark(afterKeyword);
        // The keyword's last character becomes current again, so ClassifyStatement's GetChar reads
        // what follows the declined keyword.
        UnGetChar();
        declined = word;
        return false;
    }
}

// The first word decides the kind of statement. A character that is not a letter leaves no command
// yet, and FinishCommand later makes the extent a plain statement.
void ScriptParser::ClassifyStatement(CommandScan& scan, QChar c, qsizetype P, const QString& declined) {
    QStringView classifier;
    if (!declined.isEmpty()) {
        GetChar();
        classifier = declined;
    } else if (c.isLetter()) {
        // Rewinds past whatever the failed keyword lookup read.
        if (pos_ != P)
            SetBookmark(P);
        classifier = GetUCWordView();
    } else {
        return;
    }
    auto is = [](QStringView w, const char* name) {
        return w.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    auto block = [&] {
        scan.isBlock = true;
        return std::make_unique<BlockStatementCommand>(*this);
    };
    // The first word decides: a statement's later words (a table called QUIT, a procedure called HELP) are
    // never taken for script commands.
    if (is(classifier, "EXECUTE")) {
        SkipWSLF();
        // EXECUTE BLOCK is a block statement; every other EXECUTE is a plain one.
        if (is(GetUCWordView(), "BLOCK"))
            scan.command = block();
        else
            scan.command = std::make_unique<SqlStatementCommand>(*this);
    } else if (is(classifier, "CREATE") || is(classifier, "RECREATE")) {
        const bool create = is(classifier, "CREATE");
        SkipWSLF();
        QStringView next = GetUCWordView();
        if (create && is(next, "DATABASE")) {
            scan.command = MakeCreateDatabaseCommand(*this);
        } else {
            if (is(next, "OR")) {
                SkipWSLF();
                next = GetUCWordView();
                if (is(next, "REPLACE") || is(next, "ALTER")) {
                    SkipWSLF();
                    next = GetUCWordView();
                }
            }
            // CREATE, RECREATE, CREATE OR ALTER and CREATE OR REPLACE make a block statement for
            // the listed object kinds; RECREATE DATABASE stays a plain statement.
            if (is(next, "PROCEDURE") || is(next, "FUNCTION") || is(next, "PACKAGE") || is(next, "TYPE") ||
                is(next, "TRIGGER") || is(next, "VARIABLE"))
                scan.command = block();
            else
                scan.command = std::make_unique<SqlStatementCommand>(*this);
        }
    } else {
        scan.command = std::make_unique<SqlStatementCommand>(*this);
    }
    scan.command->Line = scan.startLine;
    scan.command->Column = scan.startColumn;
    // A blank or the end stays current. Any other character is stepped back so the next pass reads
    // it, e.g. the '(' of "EXECUTE BLOCK(" is counted in depth.
    if (!(IsEnd() || cur_ == QLatin1Char('\t') || cur_ == QLatin1Char(' ')))
        UnGetChar();
}

bool ScriptParser::FinishCommand(CommandScan& scan, qsizetype P) {
    // The extent runs from the start to just before the terminator's first character.
    const QString extent = ExtractString(scan.start, P - 2);
    // A stray ";" between commands sends nothing. An extent under two characters is dropped too,
    // and the scan restarts at the cursor.
    if (extent.size() < 2 || SqlLexer::OnlyBlanksAndComments(extent)) {
        // Only blanks and comments: nothing is sent, and the next command begins here.
        scan.command.reset();
        scan.isBlock = false;
        scan.openers.clear();
        scan.bodyClosedHere = scan.bodyStarted = scan.external = false;
        scan.start = pos_;
        scan.startFixed = false;
        return false;
    }
    // An extent never classified, such as one that starts with a digit, becomes a plain statement.
    if (!scan.command)
        scan.command = std::make_unique<SqlStatementCommand>(*this);
    scan.command->Text = extent;
    scan.complete = true;
    return true;
}

void ScriptParser::PassOverCommandLineEnd() {
    // Trailing blanks and the one line break on the command's line are consumed, so the next
    // command starts on the next line; any other character is stepped back to be read fresh.
    GetChar();
    SkipWS();
    if ((cur_ == QChar(CR) || cur_ == QChar(LF)) && EndsLine()) {
        ++lineNumber_;
        lineStart_ = pos_;
    } else if (!IsEnd()) {
        UnGetChar();
    }
}

} // namespace abd
