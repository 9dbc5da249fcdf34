/*
 * Builds Lortu databases for the upgrade tests. The demo SQL, a line that points CONFIGURAR at the
 * backup folder and the variant's SQL all go to TempDatabase in one isql run. Other helpers supply
 * the variant SQL, read the timed record of a run back by tag, and take a one-line fingerprint of
 * a database so a test can compare it before and after a rehearsal.
 */
#include "tests/upgrade/LortuFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <QtTest>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace abd::test {

// The file is read from the source tree, and a missing file ends the process.
QString DemoSql() {
    QFile f(QStringLiteral(ABD_SOURCE_DIR "/demo/lortu-v1.sql"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("demo SQL not found");
    return QString::fromUtf8(f.readAll());
}

QString IndexThatFailsOnRestore() {
    // The index is built while F returns its argument, so it holds the keys 1 and 2. Once F
    // returns 0, a rebuild computes 0 and 0, and the unique index rejects them.
    return QStringLiteral(
        "CREATE TABLE CHAVE (X INTEGER);\nINSERT INTO CHAVE VALUES (1);\nINSERT INTO CHAVE VALUES (2);\n"
        "COMMIT;\nSET TERM ^;\nCREATE FUNCTION F(A INTEGER) RETURNS INTEGER AS BEGIN RETURN A; END^\n"
        "SET TERM ;^\nCOMMIT;\nCREATE UNIQUE INDEX IX_CHAVE ON CHAVE COMPUTED BY (F(X));\nCOMMIT;\n"
        "SET TERM ^;\nALTER FUNCTION F(A INTEGER) RETURNS INTEGER AS BEGIN RETURN 0; END^\n"
        "SET TERM ;^\nCOMMIT;\n");
}

QString LiveState(const Lortu& l) {
    // The parts are joined by '/': version and EXPURGO ('-' when null), then MOVIMENTO's
    // count:hash-sum, then trigger count:inactive-sum, then the counts of relations, indices and
    // fields. Because the hashes are summed, the order of the rows does not matter.
    return l.db.Scalar(QStringLiteral(
        "SELECT (SELECT VERSAO_BANCO_DADOS || COALESCE(EXPURGO, '-') FROM CONFIGURAR) || '/' || "
        "(SELECT COUNT(*) || ':' || COALESCE(SUM(HASH(ID || ',' || COALESCE(HISTORICO_ID, 0) || ',' || "
        "COALESCE(VALOR, 0))), 0) FROM MOVIMENTO) || '/' || "
        "(SELECT COUNT(*) || ':' || SUM(COALESCE(RDB$TRIGGER_INACTIVE, 0)) FROM RDB$TRIGGERS) || '/' || "
        "(SELECT COUNT(*) FROM RDB$RELATIONS) || '/' || (SELECT COUNT(*) FROM RDB$INDICES) || '/' || "
        "(SELECT COUNT(*) FROM RDB$FIELDS) FROM RDB$DATABASE;"));
}

QString SlowDeletes(int milliseconds) {
    // The trigger spins by re-reading 'NOW' until the given number of milliseconds has passed, and
    // it does so once per deleted row. Two deleted rows at 500 cost about a second.
    return QStringLiteral(
               "SET TERM ^ ;\n"
               "CREATE TRIGGER TR_MOVIMENTO_LENTO FOR MOVIMENTO BEFORE DELETE AS\n"
               "DECLARE T0 TIMESTAMP;\n"
               "BEGIN\n"
               "  T0 = CAST('NOW' AS TIMESTAMP);\n"
               "  WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < %1) DO T0 = T0;\n"
               "END^\n"
               "SET TERM ; ^\n")
        .arg(milliseconds);
}

QString SlowCommitOfVersion2(int milliseconds) {
    // The update trigger marks the transaction in USER_TRANSACTION context, and the commit trigger
    // checks that mark. Only the transaction that set version 2 is slowed, since the mark ends
    // with its transaction.
    return QStringLiteral(
               "SET TERM ^ ;\n"
               "CREATE TRIGGER TR_CONFIGURAR_VERSAO_2 FOR CONFIGURAR AFTER UPDATE AS\n"
               "BEGIN\n"
               "  IF (NEW.VERSAO_BANCO_DADOS = 2) THEN RDB$SET_CONTEXT('USER_TRANSACTION', 'ABD_LENTO', "
               "'1');\n"
               "END^\n"
               "CREATE TRIGGER TR_COMMIT_LENTO ON TRANSACTION COMMIT AS\n"
               "DECLARE T0 TIMESTAMP;\n"
               "BEGIN\n"
               "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'ABD_LENTO') = '1') THEN\n"
               "  BEGIN\n"
               "    T0 = CAST('NOW' AS TIMESTAMP);\n"
               "    WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < %1) DO T0 = T0;\n"
               "  END\n"
               "END^\n"
               "SET TERM ; ^\n")
        .arg(milliseconds);
}

QStringList RecordLines(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    static const QRegularExpression time(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString l = line;
        if (!time.match(l).hasMatch())
            qFatal("record line without its time: %s", qPrintable(l));
        // Skipping 24 characters drops the stamp, which is 23 characters long (10 for the date, 1
        // space, 12 for the time with milliseconds), plus the space after it.
        lines << l.mid(24);
    }
    return lines;
}

QStringList RecordOf(const QStringList& record, const QString& tag) {
    QStringList out;
    // The prefix includes the brackets and a trailing space, so with tag "bk" the line "[bk] done"
    // gives "done". Lines of other tags are skipped.
    const QString prefix = QLatin1Char('[') + tag + QStringLiteral("] ");
    for (const QString& l : record)
        if (l.startsWith(prefix))
            out << l.mid(prefix.size());
    return out;
}

QString BackupFolder(const QString& stem) {
    const QString f = WorkFolder() + QLatin1Char('/') + stem + QLatin1Char('-') +
                      QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(f);
    if (const passwd* pw = getpwnam("firebird"))
        if (chown(f.toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
            qWarning("chown failed");
    return f + QLatin1Char('/');
}

// Each Lortu built with the default folder gets a new BackupFolder. The database SQL commits the
// PASTA_BACKUP change before the variant runs.
Lortu::Lortu(const QString& variant, const QString& folder, const QString& stem)
    : backupFolder(folder),
      db(DemoSql() +
             QStringLiteral("\nUPDATE CONFIGURAR SET PASTA_BACKUP = '%1' WHERE ID = 1;\nCOMMIT;\n")
                 .arg(folder) +
             variant,
         stem) {}

Lortu::~Lortu() {
    // Only folders under the work folder are removed, so a folder such as "/root/" passed by a
    // test is left alone. This body runs before db is destroyed.
    if (backupFolder.startsWith(WorkFolder()))
        QDir(backupFolder).removeRecursively();
}

QStringList Lortu::BackupFiles() const {
    // Only files are listed, sorted by name; since the names carry yyyyMMdd.hhmm stamps, that is
    // also the order in time.
    return QDir(backupFolder).entryList(QDir::Files, QDir::Name);
}

} // namespace abd::test
