/*
 * Runs SQL scripts over a database connection. A pass cuts the first script item into commands
 * with ScriptParser, echoes each one and has it validate or execute itself against the runner.
 * ExecuteStatement takes a statement through macro expansion, translation and parameter binding to
 * a statement handle that is created lazily, then prints its rows and commits as AutoDDL or the
 * batch size asks. The status, error count and stop, finished and executing flags are shared with
 * other threads under mutex_, so AbortJob can end a pass and cancel a statement at the server.
 * Options and numeric macros are put back as they were when each pass ends.
 */
#include "script/ScriptRunner.h"

#include "firebird/DatabaseConnection.h"
#include "firebird/DatabaseStatement.h"
#include "firebird/Encoding.h"
#include "firebird/Errors.h"
#include "script/ScriptCommand.h"
#include "script/ScriptParser.h"
#include "script/StatementText.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace abd {

namespace {
// Every error the runner raises goes through here with the same two-part category, its numbered
// code and the arguments for the text's placeholders.
AccessError RunnerError(int code, const QString& text, const QStringList& args = {}) {
    return AccessError::Make({QStringLiteral("Comp"), QStringLiteral("Script")}, code, text, args);
}

// A macro name runs after "!" or "&" up to the first character that fails this test.
bool IsMacroNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}
} // namespace

// The bytes are decoded as UTF-8 first; any decoding error makes the whole file go through
// FromCodePage instead. A leading byte-order mark is dropped, and the item is named after the file
// without its directory.
ScriptItem ReadScriptFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível ler o script %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = FromCodePage(bytes.constData(), bytes.size());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    ScriptItem item;
    item.Name = QFileInfo(path).fileName();
    item.Text = text;
    return item;
}

ScriptRunner::ScriptRunner(QString name, DatabaseConnection* connection)
    : name_(std::move(name)), connection_(connection) {}

// Unregisters the close listener, whose callback captures this runner, so the connection cannot
// call it once the runner is gone.
ScriptRunner::~ScriptRunner() {
    DropLink();
}

ScriptStatus ScriptRunner::Status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

int ScriptRunner::TotalErrors() const {
    std::lock_guard lock(mutex_);
    return totalErrors_;
}

// May come from another thread. It marks the pass finished and aborted under the lock, and
// RunPass's final status update leaves ssAborted in place.
void ScriptRunner::AbortJob() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    finished_ = true;
    status_ = ssAborted;
    // The statement the server is running is cancelled; between statements there is nothing to cancel.
    if (executing_ && connection_)
        connection_->CancelOperation();
}

// The caller must hold mutex_. An outside stop request is latched into stop_, so every later check
// answers true without asking Stop again.
bool ScriptRunner::HaltedLocked() {
    if (!stop_ && Stop && Stop->Requested()) {
        stop_ = true;
        finished_ = true;
        status_ = ssAborted;
    }
    return stop_;
}

bool ScriptRunner::ValidateAll() {
    return RunPass(true);
}
bool ScriptRunner::ExecuteAll() {
    return RunPass(false);
}

// Opens the connection only when needed and creates the statement only once. The close listener
// drops that statement when the connection closes, so the next call here builds a new one.
void ScriptRunner::OpenLink() {
    if (!connection_)
        return;
    if (!connection_->Connected())
        connection_->Open();
    if (!statement_) {
        statement_ = connection_->CreateStatement();
        closeListener_ = connection_->AddCloseListener([this] { DropLink(); });
    }
}

// A zero closeListener_ means that no listener is registered.
void ScriptRunner::DropLink() {
    statement_.reset();
    if (closeListener_ && connection_)
        connection_->RemoveCloseListener(closeListener_);
    closeListener_ = 0;
}

// Answers true when the pass counted no error. An error kept under BreakOnError is rethrown only
// after the cleanup at the end.
bool ScriptRunner::RunPass(bool validating) {
    if (Cursor)
        Cursor->Show();
    // Hides the wait cursor 50 ms after the pass leaves, whether it returns or throws.
    struct CursorTimer {
        WaitCursor* cursor;
        ~CursorTimer() {
            if (cursor)
                cursor->HideAfter(50);
        }
    } cursorTimer{Cursor};

    // Both checks come before any state is touched, so a rejected pass leaves status and counts as
    // they were.
    if (!connection_)
        throw RunnerError(
            512,
            QStringLiteral("Connection is not defined for [%s]. Possible reason: Connection and "
                           "ConnectionName property values are both empty"),
            {name_});
    if (SQLScripts.isEmpty())
        throw RunnerError(
            811,
            QStringLiteral("No script to execute for [%s]. Possible reason: SQLScriptFileName and "
                           "SQLScripts both are empty"),
            {name_});

    {
        std::lock_guard lock(mutex_);
        finished_ = false;
        stop_ = false;
        status_ = validating ? ssValidating : ssRunning;
        totalErrors_ = 0;
    }
    validating_ = validating;
    commandsSinceCommit_ = 0;
    // The separator is settled before the parser is created, because the parser holds Options by
    // reference.
    Options.UpdateActualSeparator();
    // Without a connection at this point, the link is opened later by the first statement that
    // runs.
    if (connection_->Connected())
        OpenLink();
    // Whatever the pass changes in Options is undone from this copy when the pass ends.
    const ScriptOptions saved = Options;

    // Arguments become the macros "1", "2", ...; numeric macros are put aside meanwhile.
    QMap<QString, QString> numericMacros;
    // With Macros {"1":"a","X":"b"} and Arguments ["p","q"], "1" is set aside, then "1"="p" and
    // "2"="q" are added. After the pass, "1" and "2" are removed and "1"="a" comes back.
    for (auto it = Macros.begin(); it != Macros.end();) {
        bool numeric = false;
        it.key().toInt(&numeric);
        if (numeric) {
            numericMacros.insert(it.key(), it.value());
            it = Macros.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < Arguments.size(); ++i)
        Macros.insert(QString::number(i + 1), Arguments[i]);

    // Only the first item runs. A null Text selects the line-list constructor over item.SQL.
    const ScriptItem& item = SQLScripts.front();
    const QString fileName = item.Name;
    if (!validating && Options.FeedbackScript && !fileName.isEmpty())
        ConsolePut(QStringLiteral("Running script [") + fileName + QStringLiteral("] ..."), soScript);

    QElapsedTimer timer;
    timer.start();
    ScriptParser parser = item.Text.isNull() ? ScriptParser(item.SQL, Options, fileName)
                                             : ScriptParser(item.Text, Options, fileName);
    // Points at a local, so it is cleared once the loop ends.
    parser_ = &parser;
    std::exception_ptr pending;

    // The stop is checked before each extraction and again after it, so a stop that arrives during
    // parsing keeps the extracted command from running.
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (finished_ || HaltedLocked())
                break;
        }
        try {
            // Extraction can throw on bad script-command arguments; that is handled like an
            // execution error.
            std::unique_ptr<ScriptCommand> command = parser.ExtractCommand();
            if (!command)
                break;
            bool finishedNow;
            {
                std::lock_guard lock(mutex_);
                finishedNow = finished_ || HaltedLocked();
            }
            if (!finishedNow) {
                EchoCommand(*command, parser.EchoText());
                if (validating)
                    command->Validate(*this);
                else
                    command->Execute(*this);
            }
        } catch (const std::exception& e) {
            // Under IgnoreError an error is neither counted nor reported, and the loop goes on to
            // the next extraction.
            if (Options.IgnoreError)
                continue;
            {
                std::lock_guard lock(mutex_);
                ++totalErrors_;
            }
            // A database error prints each of its items, with only the first one prefixed by
            // "ERROR: ". An error with no items falls back to its message.
            if (const auto* db = dynamic_cast<const DatabaseError*>(&e)) {
                const auto& items = db->Items();
                for (std::size_t i = 0; i < items.size(); ++i)
                    ConsolePut(i == 0 ? QStringLiteral("ERROR: ") + items[i].Message : items[i].Message,
                               soError);
                if (items.empty())
                    ConsolePut(QStringLiteral("ERROR: ") + db->Message(), soError);
            } else if (const auto* f = dynamic_cast<const Failure*>(&e)) {
                ConsolePut(QStringLiteral("ERROR: ") + f->Message(), soError);
            } else {
                ConsolePut(QStringLiteral("ERROR: ") + QString::fromLocal8Bit(e.what()), soError);
            }
            // The exception is kept rather than rethrown here, so macros, options and status are
            // still restored before it leaves.
            if (Options.BreakOnError) {
                pending = std::current_exception();
                break;
            }
        }
    }

    // End of the pass, also when an error leaves it.
    parser_ = nullptr;
    // Commits a trailing partial batch: with N=5 and 7 statements, the last 2 are still open here.
    // A failed commit becomes the error to rethrow only if no earlier error is pending.
    if (!validating && Options.CommitEachNCommands > 0 && connection_->InTransaction()) {
        try {
            connection_->Commit();
        } catch (...) {
            if (!pending)
                pending = std::current_exception();
        }
    }
    // Argument macros are removed first, then the numeric macros set aside earlier are put back
    // over them.
    for (int i = 0; i < Arguments.size(); ++i)
        Macros.remove(QString::number(i + 1));
    for (auto it = numericMacros.begin(); it != numericMacros.end(); ++it)
        Macros.insert(it.key(), it.value());
    const int errors = TotalErrors();
    if (Options.FeedbackScript && !fileName.isEmpty() && !validating) {
        QString end = QStringLiteral("Script [") + fileName + QStringLiteral("] finished");
        // For example, 0 errors give " without errors", 1 gives " with [1] error" and 3 give "
        // with [3] errors".
        end += errors == 0   ? QStringLiteral(" without errors")
               : errors == 1 ? QStringLiteral(" with [1] error")
                             : QStringLiteral(" with [%1] errors").arg(errors);
        if (Options.Timing)
            end += QLatin1Char(' ') + TimingText(timer.elapsed());
        ConsolePut(end + QLatin1Char('.'), soScript);
        ConsolePut(QString(), soSeparator);
    }
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        // A pass ended by AbortJob or a stop request keeps ssAborted.
        if (status_ != ssAborted)
            status_ = errors == 0 ? ssFinishSuccess : ssFinishWithErrors;
    }
    Options = saved;
    validating_ = false;
    if (pending)
        std::rethrow_exception(pending);
    return errors == 0;
}

// Only trailing spaces are trimmed, not tabs, so "   " reaches the handler as an empty string.
void ScriptRunner::ConsolePut(const QString& message, ConsoleKind kind) {
    if (!Options.ConsoleOutput || !OnConsolePut)
        return;
    if (Options.TrimConsole) {
        qsizetype n = message.size();
        while (n > 0 && message[n - 1] == QLatin1Char(' '))
            --n;
        OnConsolePut(*this, message.left(n), kind);
    } else {
        OnConsolePut(*this, message, kind);
    }
}

// Counts the commands a pass would echo by re-parsing the script with a copy of Options, so the
// runner's own Options are left untouched. Only ConsoleOutput and Echo are consulted: ecAll counts
// every command and ecSQL counts statements only.
int ScriptRunner::EchoedCommands() const {
    if (SQLScripts.isEmpty() || !Options.ConsoleOutput)
        return 0;
    ScriptOptions options = Options;
    options.UpdateActualSeparator();
    const ScriptItem& item = SQLScripts.front();
    ScriptParser parser = item.Text.isNull() ? ScriptParser(item.SQL, options, item.Name)
                                             : ScriptParser(item.Text, options, item.Name);
    int count = 0;
    try {
        while (const std::unique_ptr<ScriptCommand> command = parser.ExtractCommand())
            if (options.Echo == ecAll || (options.Echo == ecSQL && command->IsStatement()))
                ++count;
    } catch (const std::exception&) {
        // A script that does not parse is counted as far as it goes; its pass reports the rest.
    }
    return count;
}

void ScriptRunner::EchoCommand(const ScriptCommand& command, QStringView extent) {
    if (validating_ || !Options.ConsoleOutput || !OnConsolePut)
        return;
    if (!(Options.Echo == ecAll || (Options.Echo == ecSQL && command.IsStatement())))
        return;
    // With a trim of 10 and a 25-character extent, the first 10 characters are followed by " ...".
    // A trim of zero or less prints the whole extent.
    if (Options.EchoCommandTrim > 0 && extent.size() > Options.EchoCommandTrim)
        ConsolePut(extent.left(Options.EchoCommandTrim).toString() + QStringLiteral(" ..."), soEcho);
    else
        ConsolePut(extent.toString(), soEcho);
}

// The hours are also taken modulo 60. For example, 3723456 ms gives 1 hour, 62 % 60 = 2 minutes,
// 3723 % 60 = 3 seconds and 456 ms, which formats as "[01:02:03.456]".
QString ScriptRunner::TimingText(qint64 ms) const {
    return QStringLiteral("[%1:%2:%3.%4]")
        .arg(ms / 3600000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString ScriptRunner::ExpandMacros(const QString& text) const {
    // "!!" stands for one "!" whatever the macros are; without a "!" or "&" there is nothing to do.
    if (!Options.MacroExpand || (!text.contains(QLatin1Char('!')) && !text.contains(QLatin1Char('&'))))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Both "!" and "&" introduce a name. A final "!" or "&" with nothing after it is copied as
        // it is.
        if ((c == QLatin1Char('!') || c == QLatin1Char('&')) && i + 1 < text.size()) {
            if (c == QLatin1Char('!') && text[i + 1] == QLatin1Char('!')) {
                out += c;
                ++i;
                continue;
            }
            // The name takes every name character that follows. With only "1" defined, "!1x" reads
            // the name "1x" and stays unexpanded.
            qsizetype j = i + 1;
            while (j < text.size() && IsMacroNameChar(text[j]))
                ++j;
            const QString name = text.mid(i + 1, j - i - 1);
            // An undefined name stays as written: a literal such as 'A&B' must reach the database unchanged.
            if (!name.isEmpty() && Macros.contains(name)) {
                out += Macros.value(name);
                // Together with the loop's ++i, this makes scanning resume at j, the first
                // character after the name.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Opens the link, starts a batch transaction, expands, translates and binds, runs the statement,
// then commits and reports in that order.
void ScriptRunner::ExecuteStatement(ScriptCommand& command) {
    OpenLink();
    if (!statement_ || !connection_->Connected())
        throw RunnerError(809, QStringLiteral("Cannot execute command. Not logged on"));
    // With batching on, each batch opens its own transaction if none is open.
    if (Options.CommitEachNCommands > 0 && commandsSinceCommit_ == 0 && !connection_->InTransaction())
        connection_->StartTransaction();
    if (command.Unterminated)
        ConsolePut(QStringLiteral("The last statement of the script has no terminator [") +
                       Options.ActualCommandSeparator + QStringLiteral("]; it runs as written."),
                   soInfo);

    // Macros are expanded before translation, so the parameter names are found in the expanded
    // text. Each name gets its value in order, and an unknown name gets no value.
    const StatementText prepared = TranslateStatement(ExpandMacros(command.Text));
    const QString& text = prepared.Sql;
    std::vector<std::optional<QString>> values;
    for (const QString& name : prepared.Parameters)
        values.push_back(ParamValue(name));
    QElapsedTimer timer;
    timer.start();
    bool opened = false;
    StatementKind kind = StatementKind::Unknown;
    {
        // Checked and marked in one step with AbortJob's look at it: a stop either finds the statement at the
        // server and cancels it, or comes first and the statement is never sent.
        std::lock_guard lock(mutex_);
        // A halted statement returns quietly, so it is neither counted nor committed.
        if (HaltedLocked())
            return;
        executing_ = true;
    }
    // executing_ is cleared under the lock on every way out, including exceptions.
    struct Executing {
        ScriptRunner& runner;
        ~Executing() {
            std::lock_guard lock(runner.mutex_);
            runner.executing_ = false;
        }
    } executing{*this};
    bool droppedNothing = false;
    try {
        statement_->SetParameters(values);
        if (Options.PlanOnly) {
            // Prepared, so that the server checks it; never executed.
            statement_->PrepareOnServer(text);
            kind = statement_->Kind();
        } else {
            statement_->Prepare(text);
            kind = statement_->Kind();
            // True only for a statement that yields rows; PrintRows then fetches and shows them
            // all.
            if (statement_->Open()) {
                opened = true;
                PrintRows(*statement_);
            }
        }
        statement_->Close();
    } catch (const DatabaseError& e) {
        // An error while closing is swallowed, so the original database error is the one that
        // propagates.
        if (statement_)
            try {
                statement_->Close();
            } catch (...) {
            }
        // When Prepare itself failed, the kind is still Unknown and is inferred from the text.
        const bool drop =
            (kind == StatementKind::Unknown ? StatementKindOf(text) : kind) == StatementKind::Drop;
        // The error is excused only when all hold: its first item says the object does not exist,
        // DropNonexistObj is on and the statement is a drop.
        if (e.Items().empty() || e.Items().front().Kind != ekObjNotExists || !Options.DropNonexistObj ||
            !drop)
            throw;
        // Dropping what is not there is no error: it is said, then counted and timed as any other command.
        if (Options.FeedbackCommands) {
            const QString name = e.Items().front().ObjName;
            ConsolePut(name.isEmpty() ? QStringLiteral("Object does not exists. ")
                                      : QLatin1Char('[') + name + QStringLiteral("] does not exists."),
                       soCommand);
        }
        droppedNothing = true;
    }
    const qint64 elapsed = timer.elapsed();

    // Definition statements are committed at once, except when only planned or when a drop found
    // nothing.
    if (Options.AutoDDL && !Options.PlanOnly && !droppedNothing && connection_->InTransaction() &&
        IsDefinitionStatement(kind, text))
        connection_->Commit();
    // With N=3 the commit falls after the 3rd, 6th, ... statement. The counter restarts, and the
    // next statement opens a new transaction.
    if (Options.CommitEachNCommands > 0 && ++commandsSinceCommit_ >= Options.CommitEachNCommands) {
        connection_->Commit();
        commandsSinceCommit_ = 0;
    }
    if (!Options.FeedbackCommands)
        return;
    QString out;
    // A statement that returned rows already reported them in PrintRows; only its timing is added
    // here.
    if (!opened) {
        const std::int64_t rows = statement_ ? statement_->RowsAffected() : 0;
        if (droppedNothing || Options.PlanOnly || !statement_ || !statement_->RowCountKnown() ||
            IsDefinitionGroup(kind))
            out = QStringLiteral("Ok");
        else if (rows == 0)
            out = QStringLiteral("no rows processed");
        else if (rows == 1)
            out = QStringLiteral("1 row processed");
        else
            out = QString::number(rows) + QStringLiteral(" rows processed");
    }
    if (Options.Timing) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += TimingText(elapsed);
    }
    if (!out.isEmpty())
        ConsolePut(out + QLatin1Char('.'), soCommand);
}

// The first key matching case-insensitively wins. A null or invalid value, and a missing name,
// both give no value. Dates are formatted as ISO dates and date-times as "yyyy-MM-dd
// HH:mm:ss.zzz".
std::optional<QString> ScriptRunner::ParamValue(const QString& name) const {
    for (auto it = Params.begin(); it != Params.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            if (it.value().isNull() || !it.value().isValid())
                return std::nullopt;
            if (it.value().typeId() == QMetaType::QDate)
                return it.value().toDate().toString(Qt::ISODate);
            if (it.value().typeId() == QMetaType::QDateTime)
                return it.value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
            return it.value().toString();
        }
    return std::nullopt;
}

// All rows are fetched before printing, so each width is known. A width is the larger of the
// header length and the longest cell capped at 80: header "ID" with cells "7" and "12345" gives 5.
// Longer cells are not cut.
void ScriptRunner::PrintRows(DatabaseStatement& statement) {
    std::vector<std::vector<QString>> rows;
    while (statement.Fetch()) {
        std::vector<QString> row;
        for (const Value& v : statement.Row())
            row.push_back(v.Display());
        rows.push_back(std::move(row));
    }
    const auto& columns = statement.Columns();
    std::vector<qsizetype> widths;
    for (const ColumnInfo& c : columns)
        widths.push_back(c.Name.size());
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], std::min<qsizetype>(row[i].size(), 80));
    // Cells beyond the number of columns are left out of the line.
    auto line = [&](const std::vector<QString>& cells) {
        QString text;
        for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(' ');
            text += cells[i].leftJustified(widths[i], QLatin1Char(' '), false);
        }
        return text;
    };
    std::vector<QString> heading, rule;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        heading.push_back(columns[i].Name);
        rule.push_back(QString(widths[i], QLatin1Char('=')));
    }
    ConsolePut(line(heading), soData);
    ConsolePut(line(rule), soData);
    for (const auto& row : rows)
        ConsolePut(line(row), soData);
    if (Options.FeedbackCommands)
        ConsolePut(rows.empty()       ? QStringLiteral("no rows selected.")
                   : rows.size() == 1 ? QStringLiteral("1 row selected.")
                                      : QString::number(rows.size()) + QStringLiteral(" rows selected."),
                   soCommand);
}

// Commits or rolls back an open transaction when executing; any other ScriptEnd value only ends
// the pass. Setting finished_ makes RunPass stop before the next command.
void ScriptRunner::EndScript(ScriptEnd how) {
    if (!validating_ && connection_ && connection_->Connected() && connection_->InTransaction()) {
        if (how == ScriptEnd::Commit)
            connection_->Commit();
        else if (how == ScriptEnd::Rollback)
            connection_->Rollback();
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
}

} // namespace abd
