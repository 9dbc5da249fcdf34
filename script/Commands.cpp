/*
 * Holds the table of script commands and the command objects that its keywords make.
 * RegisterStandardCommands adds each entry as a name, keywords and a factory. When the parser
 * recognises a keyword, it builds the command through that factory and calls Parse. Parse reads
 * the command's arguments with the parser's token readers, or returns false to decline and leave
 * the text to be cut as an SQL statement. Most entries are QuietCommand: their text is consumed
 * and nothing runs. The runner later calls Execute in the execution pass or Validate in the
 * validation pass. SET, DELIMITER and the exit commands act in both passes, changing the parser's
 * ScriptOptions or ending the script, so a new terminator governs the next ExtractCommand call.
 */
#include "script/Commands.h"

#include "firebird/Errors.h"
#include "script/ScriptParser.h"
#include "script/ScriptRunner.h"

namespace abd {

// The statement's Text, cut by the parser up to its terminator, is what the runner receives here.
void SqlStatementCommand::Execute(ScriptRunner& runner) {
    runner.ExecuteStatement(*this);
}

namespace {

/// isql's own commands run to their terminator, over as many lines as they take ("CONNECT 'x'" on one line,
/// "USER 'SYSDBA' PASSWORD ..." on the next); the table's other commands end at their line's end as well.
bool EndsAtTerminator(const QString& keyword) {
    // Prefix matching on the upper-cased keyword lets "CONNECT" and "CON" both match "CON",
    // "INPUT" match "IN" and "CREATE DATABASE" match "CREATE". A keyword such as "HOST" matches
    // none, so its arguments end at the line's end.
    for (const char* k : {"OUT", "SHELL", "IN", "HELP", "?", "EDIT", "SHOW", "CON", "CREATE", "DROP"})
        if (keyword.startsWith(QLatin1String(k)))
            return true;
    return false;
}

/// A command of the table that the program never runs: recognised, its arguments consumed, nothing sent.
class QuietCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    // SkipToTerminator reads with SQL lexing up to the terminator over any number of lines.
    // SkipToCommandEnd stops at the line break or an earlier terminator outside quotes. Returning
    // true means a quiet command is never declined.
    bool Parse(const QString& keyword) override {
        if (EndsAtTerminator(keyword))
            parser_.SkipToTerminator();
        else
            parser_.SkipToCommandEnd();
        return true;
    }
};

/// isql's SHOW: the runner shows nothing of the database, and says so.
class ShowCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    bool Parse(const QString& keyword) override {
        // The argument text has its whitespace runs collapsed to single spaces. When the argument
        // is empty, only the added space follows the keyword, and trimmed() in Execute removes it.
        text_ = keyword + parser_.SkipToTerminator().simplified().prepend(QLatin1Char(' '));
        return true;
    }
    void Execute(ScriptRunner& runner) override {
        runner.ConsolePut(QStringLiteral("Ignored: ") + text_.trimmed(), soInfo);
    }

private:
    QString text_;
};

/// "@", "@@", START, INPUT: only at the start of a line.
class NestedScriptCommand : public QuietCommand {
public:
    using QuietCommand::QuietCommand;
    bool Parse(const QString& keyword) override {
        // The parser records, before calling Parse, whether the keyword's first character began a
        // line. Declining leaves "@" or the word to be classified as an SQL statement instead.
        if (!parser_.KeywordAtLineStart())
            return false;
        return QuietCommand::Parse(keyword);
    }
};

/// EXECUTE declines on Firebird, so EXECUTE BLOCK and EXECUTE PROCEDURE stay statements.
class ExecuteCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    // Declining hands the keyword to ClassifyStatement, which then tells EXECUTE BLOCK from other
    // EXECUTE statements; CALL, declined the same way, always becomes a plain statement.
    bool Parse(const QString&) override { return false; }
};

/// PROMPT prints its text.
class PromptCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    bool Parse(const QString&) override {
        // This takes the rest of the line, or a quoted string, but stops at the current
        // terminator, so "PROMPT hi;" prints "hi". SkipToCommandEnd then consumes whatever is left
        // on the line.
        text_ = parser_.GetLine();
        parser_.SkipToCommandEnd();
        return true;
    }
    void Execute(ScriptRunner& runner) override { runner.ConsolePut(text_, soUserOutput); }

private:
    QString text_;
};

class ExitCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    bool Parse(const QString& keyword) override {
        // The keyword as assembled by the parser, kept to choose how Execute ends the script.
        keyword_ = keyword;
        parser_.SkipToCommandEnd();
        return true;
    }
    void Execute(ScriptRunner& runner) override {
        // "EXIT" commits and "QUIT" rolls back; "STOP", or any other word the lookup accepted for
        // this entry, leaves.
        runner.EndScript(keyword_.startsWith(QLatin1String("EXIT"))   ? ScriptEnd::Commit
                         : keyword_.startsWith(QLatin1String("QUIT")) ? ScriptEnd::Rollback
                                                                      : ScriptEnd::Leave);
    }
    // In the validation pass every exit keyword ends the script the same way, whatever Execute
    // would choose.
    void Validate(ScriptRunner& runner) override { runner.EndScript(ScriptEnd::Leave); }

private:
    QString keyword_;
};

/// Applies a new terminator: CommandSeparator, and ActualCommandSeparator trimmed and upper-cased.
void ApplyTerminator(ScriptOptions& o, const QString& value) {
    // Only a changed value rewrites ActualCommandSeparator, e.g. " go " gives CommandSeparator "
    // go " and ActualCommandSeparator "GO".
    if (value != o.CommandSeparator) {
        o.CommandSeparator = value;
        o.ActualCommandSeparator = AsciiUpper(value.trimmed());
    }
    // Checked even when the value is unchanged: with an empty terminator, ";" still ends commands,
    // because the parser cuts with ActualCommandSeparator.
    if (o.CommandSeparator.isEmpty())
        o.ActualCommandSeparator = QStringLiteral(";");
}

class DelimiterCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;
    bool Parse(const QString&) override {
        // GetStringInFull never stops at the current terminator. Under ";", "DELIMITER ;;"
        // therefore reads ";;" whole instead of ending at the first ";".
        value_ = parser_.GetStringInFull();
        return true;
    }
    // The parser builds its terminator rules once per ExtractCommand call, so the new terminator
    // takes effect from the next command on.
    void Execute(ScriptRunner&) override { ApplyTerminator(parser_.Options(), value_); }
    // Applied in the validation pass too, so that pass cuts later commands with the same
    // terminators as the execution pass.
    void Validate(ScriptRunner& runner) override { Execute(runner); }

private:
    QString value_;
};

class SetCommand : public ScriptCommand {
public:
    using ScriptCommand::ScriptCommand;

    // Option words are read until an empty word, which comes at the terminator or the end, or
    // until ended_ is set. Unrecognised words are skipped. With nothing recognised, Parse
    // declines, so "SET GENERATOR G TO 5;" is cut as an SQL statement.
    bool Parse(const QString&) override {
        while (!ended_) {
            const QString word = parser_.GetUCWord();
            if (word.isEmpty())
                break;
            const QString option = MatchOption(word);
            if (option.isEmpty())
                continue;
            SkipAssignment();
            ReadValue(option);
        }
        return !settings_.empty();
    }

    void Execute(ScriptRunner&) override { Apply(false); }
    void Validate(ScriptRunner&) override { Apply(true); }

private:
    // One recognised option and its value. Number holds 1, -1 or 0 for switches, or a count. Text
    // holds a terminator or a value that is ignored. Trim is the ECHO TRIM width.
    struct Setting {
        QString Option;
        int Number = 0;
        QString Text;
        EchoCommands Echo = ecNone;
        int Trim = 50;
    };

    // Any abbreviation at least as long as the option's minimum that begins its full name matches,
    // first in table order. "TERM" gives TERMINATOR ahead of TERMOUT. "PLAN" is too short for
    // PLANONLY (minimum 8), so it reaches PLAN.
    static QString MatchOption(const QString& word) {
        static const std::pair<const char*, int> kOptions[] = {
            {"ARRAY", 5},
            {"AUTOCOMMIT", 4},
            {"AUTOPRINT", 5},
            {"BLOBFILE", 8},
            {"CHARACTERSET", 9},
            {"NAMES", 5},
            {"CLIENTLIB", 6},
            {"CMDSEPARATOR", 4},
            {"TERMINATOR", 4},
            {"DEFINE", 3},
            {"SCAN", 4},
            {"DROPNONEXISTENT", 4},
            {"ECHO", 4},
            {"ENCODING", 3},
            {"FEEDBACK", 4},
            {"COUNT", 5},
            {"HEADING", 3},
            {"LINESIZE", 5},
            {"LONG", 4},
            {"WIDTH", 5},
            {"PARAMARRAY", 10},
            {"PAGESIZE", 5},
            {"SERVEROUTPUT", 9},
            {"SQL", 3},
            {"TERMOUT", 4},
            {"CONSOLE", 3},
            {"TIMING", 3},
            {"BREAK", 5},
            {"IGNORE", 6},
            {"TRIMOUT", 4},
            {"TRIMSPOOL", 5},
            {"VERIFY", 3},
            {"NUMWIDTH", 3},
            {"TAB", 3},
            // isql's own options: never sent to the database.
            {"LIST", 4},
            {"BAIL", 4},
            {"BLOBDISPLAY", 4},
            {"PLANONLY", 8},
            {"PLAN", 4},
            {"SQLDA_DISPLAY", 5},
            {"EXPLAIN", 7},
            {"AUTODDL", 5},
            {"BULK_INSERT", 4},
            {"AUTOTERM", 8},
            {"DECFLOAT", 8},
            {"STATS", 5},
            {"WARNINGS", 4},
            {"WNG", 3},
            {"ROWCOUNT", 8},
            {"MAXROWS", 7},
            {"KEEP_TRAN_PARAMS", 9},
            {"LOCAL_TIMEOUT", 13},
            {"EXEC_PATH_DISPLAY", 17},
            {"PER_TABLE_STATS", 15}};
        for (const auto& [name, minimum] : kOptions) {
            const QString n = QLatin1String(name);
            if (word.size() >= minimum && n.startsWith(word))
                return n;
        }
        return {};
    }

    // Accepts "=" or ":=" between option and value. The one-character slice at the bookmark is the
    // character after the current ':', which must be '='.
    void SkipAssignment() {
        parser_.SkipWS();
        if (parser_.Current() == QLatin1Char('=')) {
            parser_.GetChar();
        } else if (parser_.Current() == QLatin1Char(':') &&
                   parser_.ExtractString(parser_.GetBookmark(), parser_.GetBookmark()) ==
                       QLatin1String("=")) {
            parser_.GetChar();
            parser_.GetChar();
        }
    }

    void ReadValue(const QString& option) {
        Setting s;
        s.Option = option;
        // ON gives an empty text, which ApplyTerminator turns into an actual ";". OFF gives
        // U+00FF. A missing value keeps the current terminator. GetString(true) takes the value's
        // first character before comparing it with the current terminator.
        if (option == QLatin1String("CMDSEPARATOR") || option == QLatin1String("TERMINATOR")) {
            const QString value = parser_.GetString(true);
            if (value.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0)
                s.Text = QString();
            else if (value.compare(QLatin1String("OFF"), Qt::CaseInsensitive) == 0)
                s.Text = QString(QChar(0x00FF));
            else if (value.isEmpty())
                s.Text = parser_.Options().CommandSeparator;
            else
                s.Text = value;
        } else if (option == QLatin1String("ECHO")) {
            // GetOnOff throws on anything but ON or OFF, so "SET ECHO SQL" fails; ON must come
            // first.
            if (parser_.GetOnOff() < 0) {
                s.Echo = ecNone;
            } else {
                s.Echo = ecAll;
                for (;;) {
                    // After ON, SQL, ALL and TRIM n are read in any order. Any other word is given
                    // back by restoring the bookmark, so "SET ECHO ON TRIM 80 FEEDBACK ON" leaves
                    // FEEDBACK for Parse's loop.
                    const qsizetype mark = parser_.GetBookmark();
                    const QString more = parser_.GetUCWord();
                    if (more == QLatin1String("SQL"))
                        s.Echo = ecSQL;
                    else if (more == QLatin1String("ALL"))
                        s.Echo = ecAll;
                    else if (more == QLatin1String("TRIM"))
                        s.Trim = parser_.GetNumber(0);
                    else {
                        if (!more.isEmpty())
                            parser_.SetBookmark(mark);
                        break;
                    }
                }
            }
        } else if (option == QLatin1String("FEEDBACK") || option == QLatin1String("COUNT")) {
            // ON yields 6, OFF -1 and a number as written; Apply only tests whether the value is
            // above zero.
            s.Number = parser_.GetNumber(6);
        } else if (IsIsqlSwitch(option)) {
            // isql writes these with ON, OFF or nothing at all (which flips them).
            const qsizetype mark = parser_.GetBookmark();
            // A word other than ON or OFF is given back. "SET LIST PLAN ON" gives LIST 0, which
            // flips it, and then reads PLAN ON as an option of its own.
            const QString value = parser_.GetUCWord();
            if (value == QLatin1String("ON"))
                s.Number = 1;
            else if (value == QLatin1String("OFF"))
                s.Number = -1;
            else {
                s.Number = 0;
                if (!value.isEmpty())
                    parser_.SetBookmark(mark);
            }
        } else if (option == QLatin1String("DECFLOAT") || option == QLatin1String("BULK_INSERT")) {
            // Their arguments are a clause of their own, up to the terminator.
            parser_.SkipToTerminator();
            // The clause has consumed the terminator, so ended_ stops Parse's loop after this
            // setting.
            settings_.push_back(s);
            ended_ = true;
            return;
        } else if (option == QLatin1String("BREAK") || option == QLatin1String("IGNORE") ||
                   option == QLatin1String("TIMING") || option == QLatin1String("TERMOUT") ||
                   option == QLatin1String("CONSOLE") || option == QLatin1String("TRIMOUT") ||
                   option == QLatin1String("DEFINE") || option == QLatin1String("SCAN") ||
                   option == QLatin1String("DROPNONEXISTENT") || option == QLatin1String("AUTOCOMMIT") ||
                   option == QLatin1String("HEADING") || option == QLatin1String("VERIFY") ||
                   option == QLatin1String("SERVEROUTPUT") || option == QLatin1String("AUTOPRINT") ||
                   option == QLatin1String("TRIMSPOOL") || option == QLatin1String("TAB")) {
            // Throws unless the value is ON or OFF.
            s.Number = parser_.GetOnOff();
        } else {
            // Options the program never runs: their value is read and has no effect.
            s.Text = parser_.GetString(false);
        }
        // Settings are kept in the order they were written; Apply replays them in that order.
        settings_.push_back(s);
    }

    // In the validation pass only the terminator and the BREAK, BAIL and IGNORE settings are
    // applied; every other option takes effect only in execution. Later settings override earlier
    // ones, so "SET BREAK ON BAIL" leaves BreakOnError false, because BAIL with no value flips it.
    void Apply(bool validating) {
        ScriptOptions& o = parser_.Options();
        for (const Setting& s : settings_) {
            if (s.Option == QLatin1String("CMDSEPARATOR") || s.Option == QLatin1String("TERMINATOR"))
                ApplyTerminator(o, s.Text);
            else if (s.Option == QLatin1String("BREAK"))
                o.BreakOnError = s.Number > 0;
            else if (s.Option == QLatin1String("BAIL"))
                o.BreakOnError = Switched(s.Number, o.BreakOnError);
            else if (s.Option == QLatin1String("IGNORE"))
                o.IgnoreError = s.Number > 0;
            else if (validating)
                continue;
            else if (s.Option == QLatin1String("ECHO")) {
                o.Echo = s.Echo;
                // Turning echo off keeps the earlier trim. "SET ECHO ON" without TRIM resets the
                // trim to Setting's default of 50.
                if (s.Echo != ecNone)
                    o.EchoCommandTrim = s.Trim;
            } else if (s.Option == QLatin1String("FEEDBACK") || s.Option == QLatin1String("COUNT"))
                o.FeedbackCommands = s.Number > 0;
            else if (s.Option == QLatin1String("TIMING"))
                o.Timing = s.Number > 0;
            else if (s.Option == QLatin1String("TERMOUT") || s.Option == QLatin1String("CONSOLE"))
                o.ConsoleOutput = s.Number > 0;
            else if (s.Option == QLatin1String("TRIMOUT"))
                o.TrimConsole = s.Number > 0;
            else if (s.Option == QLatin1String("DEFINE") || s.Option == QLatin1String("SCAN"))
                o.MacroExpand = s.Number > 0;
            else if (s.Option == QLatin1String("DROPNONEXISTENT"))
                o.DropNonexistObj = s.Number > 0;
            else if (s.Option == QLatin1String("AUTODDL"))
                o.AutoDDL = Switched(s.Number, o.AutoDDL);
            else if (s.Option == QLatin1String("PLANONLY"))
                o.PlanOnly = Switched(s.Number, o.PlanOnly);
        }
    }

    // The isql switches take ON, OFF or no value.
    static bool IsIsqlSwitch(const QString& option) {
        for (const char* o :
             {"LIST", "BAIL", "PLANONLY", "PLAN", "SQLDA_DISPLAY", "EXPLAIN", "AUTODDL", "AUTOTERM", "STATS",
              "WARNINGS", "WNG", "KEEP_TRAN_PARAMS", "EXEC_PATH_DISPLAY", "PER_TABLE_STATS"})
            if (option == QLatin1String(o))
                return true;
        return false;
    }

    /// An isql switch: ON (1), OFF (-1) or nothing (0, which flips it).
    static bool Switched(int number, bool current) { return number == 0 ? !current : number > 0; }

    std::vector<Setting> settings_;
    // Set by a clause that reads through to the terminator, after which no option may follow.
    bool ended_ = false;
};

// Produces a factory that builds a C bound to the parser that found the keyword.
template <class C> CommandFactory Factory() {
    return [](ScriptParser& p) { return std::make_unique<C>(p); };
}

} // namespace

// Statement classification calls this without calling Parse, so the command's extent is cut like a
// statement's. Execute is ScriptCommand's empty default.
std::unique_ptr<ScriptCommand> MakeCreateDatabaseCommand(ScriptParser& parser) {
    return std::make_unique<QuietCommand>(parser);
}

void RegisterStandardCommands(ScriptCommandRegistry& r) {
    // This entry's Name is a description, not one of its keywords.
    r.AddCommand({"run a nested script", {"@", "@@", "START", "INput"}, Factory<NestedScriptCommand>()});
    r.AddCommand({"ACCEPT", {"ACCept"}, Factory<QuietCommand>()});
    r.AddCommand({"CONNECT", {"CONnect"}, Factory<QuietCommand>()});
    r.AddCommand({"COPY", {"COPY"}, Factory<QuietCommand>()});
    r.AddCommand({"DEFINE", {"DEFine"}, Factory<QuietCommand>()});
    r.AddCommand({"DELIMITER", {"DELIMiter"}, Factory<DelimiterCommand>()});
    r.AddCommand({"DISCONNECT", {"DISconnect"}, Factory<QuietCommand>()});
    r.AddCommand({"EXECUTE", {"EXECute", "CALL"}, Factory<ExecuteCommand>()});
    r.AddCommand({"EXIT", {"EXIT", "QUIT", "STOP"}, Factory<ExitCommand>()});
    r.AddCommand({"HELP", {"HELP", "?"}, Factory<QuietCommand>()});
    r.AddCommand({"HOST", {"HOst", "SHELL", "!!"}, Factory<QuietCommand>()});
    r.AddCommand({"PAUSE", {"PAUse"}, Factory<QuietCommand>()});
    r.AddCommand({"PROMPT", {"PROmpt"}, Factory<PromptCommand>()});
    r.AddCommand({"PRINT", {"PRInt"}, Factory<QuietCommand>()});
    r.AddCommand({"REMARK", {"REMark"}, Factory<QuietCommand>()});
    r.AddCommand({"SET", {"SET"}, Factory<SetCommand>()});
    r.AddCommand({"SPOOL", {"SPOol", "OUTput"}, Factory<QuietCommand>()});
    r.AddCommand({"UNDEFINE", {"UNDEFine"}, Factory<QuietCommand>()});
    r.AddCommand({"VARIABLE", {"VARiable"}, Factory<QuietCommand>()});
    // The two-word keywords begin with "CREATE" and "DROP", so their arguments are read up to the
    // terminator.
    r.AddCommand({"CREATE DATABASE", {"CREATE DATABASE"}, Factory<QuietCommand>()});
    r.AddCommand({"DROP DATABASE", {"DROP DATABASE"}, Factory<QuietCommand>()});
    // isql's own commands beyond those above.
    r.AddCommand({"SHOW", {"SHOW"}, Factory<ShowCommand>()});
    r.AddCommand({"EDIT", {"EDIT"}, Factory<QuietCommand>()});
}

} // namespace abd
