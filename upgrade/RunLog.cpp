/*
 * Writes the record of a run. Each event that RecordedAs tags becomes timestamped "[tag] text"
 * lines in a file made for that run. RecordingHost writes them before passing the event to its
 * inner host. Write does nothing until an Open succeeds. Every member that touches the file holds
 * the mutex, so blocks from different threads never interleave. The first failed write calls
 * OnWriteFailure once, and later failures stay silent until the next Open.
 */
#include "upgrade/RunLog.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace abd {

QString RecordTag::Of(Pane pane) {
    switch (pane) {
    case Pane::Atualizar:
        return QStringLiteral("atualizar");
    case Pane::Backup:
        return QStringLiteral("backup");
    case Pane::Compactar:
        return QStringLiteral("compactar");
    case Pane::Sql:
        return QStringLiteral("sql");
    }
    // Reached only for a value outside the enum's cases, which is then recorded as sql.
    return QStringLiteral("sql");
}

QString PaneText(const QString& message) {
    QString text = message;
    // The final CR is chopped first, so "text\r" stays one line. CRLF is replaced before a lone
    // CR, so it gives one break, not two: "a\r\nb\r" becomes "a\nb".
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QStringList TaggedLines(const QString& tag, const QString& text) {
    QStringList out;
    const QString prefix = QLatin1Char('[') + tag + QStringLiteral("] ");
    // Empty parts are kept, so an empty text still writes one line, "[tag] ".
    for (const QString& line : PaneText(text).split(QLatin1Char('\n')))
        out << prefix + line;
    return out;
}

// The user's own data folder, never roaming to other machines: ~/.local/share/atualizar-banco-dados on Linux,
// %LOCALAPPDATA%\atualizar-banco-dados on Windows.
QString RunLog::Folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString RunLog::DatabasePart(const QString& database) {
    QString part = database;
    const qsizetype separator =
        std::max(part.lastIndexOf(QLatin1Char('/')), part.lastIndexOf(QLatin1Char('\\')));
    if (separator >= 0)
        part = part.mid(separator + 1);
    for (QChar& c : part)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char('_')))
            c = QLatin1Char('_');
    return part.isEmpty() ? QStringLiteral("banco") : part;
}

bool RunLog::Open(const QDateTime& start, const QString& database) {
    std::lock_guard lock(mutex_);
    // Cleared first, so Problem describes only this Open and a new record starts with no failed
    // write.
    problem_.clear();
    writeFailed_ = false;
    const QString folder = Folder();
    const auto fail = [&](const QString& reason) {
        problem_ =
            QStringLiteral("O registro desta execução não pôde ser criado na pasta %1 (%2). A atualização "
                           "continua sem ele.")
                .arg(folder.isEmpty() ? QStringLiteral("de dados do usuário") : folder, reason);
        return false;
    };
    if (folder.isEmpty())
        return fail(QStringLiteral("nenhuma pasta de dados"));
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("a pasta não pôde ser criada"));
    // Server names, paths and the server's report are the owner's business alone.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString stem = folder + QLatin1Char('/') + start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                         QLatin1Char('_') + DatabasePart(database);
    // Two runs in the same second (a refusal, then a new try) each keep a file of their own.
    for (int n = 1; n < 1000; ++n) {
        file_.setFileName(stem + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) +
                          QStringLiteral(".log"));
        if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return true;
        // When the open failed and no file of that name exists, the cause is not a name clash, so
        // trying further names would not help.
        if (!file_.exists())
            return fail(file_.errorString());
    }
    return fail(QStringLiteral("nomes esgotados"));
}

QString RunLog::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

void RunLog::Write(const QString& tag, const QString& text) {
    std::lock_guard lock(mutex_);
    if (!file_.isOpen())
        return;
    // Every line of one text gets the same time, and the block goes out in a single unbuffered
    // write under the lock.
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "));
    QString block;
    for (const QString& line : TaggedLines(tag, text))
        block += time + line + QLatin1Char('\n');
    const QByteArray bytes = block.toUtf8();
    // A short write sets writeFailed_, so the handler is told only once.
    if (file_.write(bytes) == bytes.size() || writeFailed_)
        return;
    writeFailed_ = true;
    if (OnWriteFailure)
        OnWriteFailure(
            QStringLiteral("O registro desta execução deixou de ser gravado em %1 (%2). A atualização "
                           "continua.")
                .arg(QFileInfo(file_).absoluteFilePath(), file_.errorString()));
}

void RunLog::Close() {
    std::lock_guard lock(mutex_);
    file_.close();
}

QString RunLog::FileName() const {
    std::lock_guard lock(mutex_);
    // Empty while no file is open, also after Close.
    return file_.isOpen() ? QFileInfo(file_).absoluteFilePath() : QString();
}

bool RecordedAs(const RunEvent& event, QString& tag, QString& text) {
    text = event.Text;
    switch (event.What) {
    case RunEvent::Kind::Line:
        tag = RecordTag::Of(event.Where);
        return true;
    case RunEvent::Kind::Status:
        tag = RecordTag::Status;
        return true;
    // A console message is also the status bar's text: it is written once, under the SQL pane.
    case RunEvent::Kind::Console:
        tag = RecordTag::Of(Pane::Sql);
        return true;
    case RunEvent::Kind::Information:
        tag = RecordTag::Message;
        return true;
    case RunEvent::Kind::Concluded:
        tag = RecordTag::Message;
        // The record holds the fixed word, whatever Text the event carries.
        text = QStringLiteral("Concluído");
        return true;
    case RunEvent::Kind::HideUpdateCommand:
    case RunEvent::Kind::Busy:
    case RunEvent::Kind::SqlWait:
    case RunEvent::Kind::RecordProblem:
    case RunEvent::Kind::Progress: // the record keeps the stages' own starts and ends
    case RunEvent::Kind::Ended:
        return false;
    }
    return false;
}

void RecordingHost::Show(const RunEvent& event) {
    QString tag, text;
    if (RecordedAs(event, tag, text)) {
        log_.Write(tag, text);
        // Only pane lines and console messages are tapped, and a console message is given under
        // the Sql pane, as in its record. The tap runs after the record is written and before the
        // inner host shows the event.
        if (LineTap && (event.What == RunEvent::Kind::Line || event.What == RunEvent::Kind::Console))
            LineTap(event.What == RunEvent::Kind::Line ? event.Where : Pane::Sql, text);
    }
    inner_.Show(event);
}

} // namespace abd
