/*
 * Keeps the maintenance record as a text file of trimmed "server<TAB>database" lines. Each call
 * rereads the whole file, so nothing is cached between Holds, Add and Remove. Write replaces the
 * file in one step through QSaveFile, or deletes it once no entry is left.
 */
#include "upgrade/Maintenance.h"

#include "upgrade/RunLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace abd {

namespace {
QString Entry(const QString& server, const QString& database) {
    // Both parts are trimmed, so " srv " and "srv" give the same entry.
    return server.trimmed() + QLatin1Char('\t') + database.trimmed();
}

QStringList Entries(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Skipping empty parts and trimming drops blank lines and the CR of CRLF endings; a missing or
    // unreadable file reads as no entries.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines)
        l = l.trimmed();
    return lines;
}

bool Write(const QString& file, const QStringList& entries) {
    if (entries.isEmpty())
        return !QFile::exists(file) || QFile::remove(file);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write((entries.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return f.commit();
}
} // namespace

QString MaintenanceRecord::DefaultFile() {
    return RunLog::Folder() + QStringLiteral("/em-manutencao.txt");
}

bool MaintenanceRecord::Holds(const QString& server, const QString& database) const {
    return Entries(file_).contains(Entry(server, database));
}

bool MaintenanceRecord::Add(const QString& server, const QString& database) {
    QStringList entries = Entries(file_);
    const QString entry = Entry(server, database);
    // An entry already present succeeds without rewriting the file.
    if (entries.contains(entry))
        return true;
    entries << entry;
    return Write(file_, entries);
}

bool MaintenanceRecord::Remove(const QString& server, const QString& database) {
    QStringList entries = Entries(file_);
    // When nothing was removed, the file is left as it was and the call succeeds.
    if (entries.removeAll(Entry(server, database)) == 0)
        return true;
    return Write(file_, entries);
}

} // namespace abd
