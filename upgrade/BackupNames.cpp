/*
 * Builds the file names and time texts of the backup, compaction and rehearsal stages from a
 * folder, a database text and a start time. Each name builder has the same shape: the folder, then
 * the database part, then "." and FileStamp, then a stage suffix. DatabasePartOfBackupName cuts a
 * path down to its file name when a folder is given. LogStamp takes the locale's separators
 * through SeparatorOf, and DurationStamp writes milliseconds in the same hh:nn:ss.zzz layout.
 * Nothing keeps state, so the functions may be called in any order.
 */
#include "upgrade/BackupNames.h"

#include <QRegularExpression>

namespace abd {

// Hours and minutes follow the dot, with no seconds, so two starts within the same minute give the
// same stamp.
QString FileStamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMdd.HHmm"));
}

namespace {
/// The first character between two fields of a date or time format, skipping blanks; `fallback` when a
/// quoted text or nothing stands there.
QChar SeparatorOf(const QString& format, QChar fallback) {
    // Skips the letters of the first field (the "dd" of "dd/MM/yyyy") and then any blanks, to land
    // on the mark after it, '/' here.
    qsizetype i = 0;
    while (i < format.size() && format[i].isLetter())
        ++i;
    while (i < format.size() && format[i] == QLatin1Char(' '))
        ++i;
    // A letter here means the fields are parted only by spaces, as in "d MMM yyyy"; a quote opens
    // literal text. In either case, or at the end of the format, the fallback is returned.
    if (i >= format.size() || format[i].isLetter() || format[i] == QLatin1Char('\''))
        return fallback;
    return format[i];
}
} // namespace

QChar DateSeparator(const QLocale& locale) {
    return SeparatorOf(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}

QChar TimeSeparator(const QLocale& locale) {
    return SeparatorOf(locale.timeFormat(QLocale::LongFormat), QLatin1Char(':'));
}

QString LogStamp(const QDateTime& t, const QLocale& locale) {
    const QChar d = DateSeparator(locale);
    const QChar h = TimeSeparator(locale);
    const QDate date = t.date();
    const QTime time = t.time();
    // Pads to two digits with zeros: 5 becomes "05".
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // Day, month and year keep this order whatever the locale's own order; only the separators
    // come from the locale. With ':' as the time separator, 14:02:11 and 204 ms become
    // "14:02:11.204".
    return two(date.day()) + d + two(date.month()) + d +
           QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           two(time.hour()) + h + two(time.minute()) + h + two(time.second()) + QLatin1Char('.') +
           QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
}

QString DurationStamp(qint64 ms) {
    // Negative input shows as zero rather than as minus signs in each field.
    if (ms < 0)
        ms = 0;
    // Worked: 90061500 ms is 25 h 1 min 1 s 500 ms, and hours taken mod 24 give "01:01:01.500".
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000 % 24, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString DatabasePartOfBackupName(const QString& folder, const QString& database) {
    if (folder.isEmpty())
        return database;
    // Both separators are searched, for Unix and Windows paths; the maximum is -1 only when
    // neither appears. "/var/db/X.fdb" gives "X.fdb".
    const qsizetype separator =
        std::max(database.lastIndexOf(QLatin1Char('/')), database.lastIndexOf(QLatin1Char('\\')));
    return separator < 0 ? database : database.mid(separator + 1);
}

QString BackupStageFileName(const QString& folder, const QString& database, const QDateTime& start,
                            int version) {
    // The folder is joined without a separator of its own, so it is expected to end with one.
    return folder + DatabasePartOfBackupName(folder, database) + QLatin1Char('.') + FileStamp(start) +
           QStringLiteral(".versao.") + QString::number(version) + QStringLiteral(".fbk");
}

QString CompactionFileName(const QString& folder, const QString& database, const QDateTime& start) {
    return folder + DatabasePartOfBackupName(folder, database) + QLatin1Char('.') + FileStamp(start) +
           QStringLiteral(".fbk");
}

QString VerificationFileName(const QString& compactionFile) {
    const QString fbk = QStringLiteral(".fbk");
    // Only a trailing ".fbk" (case-sensitive) is cut: "a.fbk" gives "a.verificacao.fdb", but
    // "a.gbk" gives "a.gbk.verificacao.fdb".
    const QString stem = compactionFile.endsWith(fbk) ? compactionFile.chopped(fbk.size()) : compactionFile;
    return stem + QStringLiteral(".verificacao.fdb");
}

QString RehearsalBackupName(const QString& folder, const QString& database, const QDateTime& start) {
    return folder + DatabasePartOfBackupName(folder, database) + QLatin1Char('.') + FileStamp(start) +
           QStringLiteral(".ensaio.fbk");
}

// With the same inputs as RehearsalBackupName, the two names differ only in ".fdb" against ".fbk".
QString RehearsalDatabaseName(const QString& folder, const QString& database, const QDateTime& start) {
    return folder + DatabasePartOfBackupName(folder, database) + QLatin1Char('.') + FileStamp(start) +
           QStringLiteral(".ensaio.fdb");
}

} // namespace abd
