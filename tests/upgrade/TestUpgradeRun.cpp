/*
 * Runs the upgrade window TfPrincipal end to end against test databases and checks what each run
 * leaves behind: pane lines, message boxes, status and progress bars, the run's record file,
 * backup files and the database's own state. Each test builds a database fixture, a window and a
 * driver that answers the login and collects message boxes. Click then starts the run, and the
 * checks afterwards read its result. Faults and stops are injected through the run's OnStageEntry
 * hook, OnLine callbacks on pane lines, slowed statements and extra connections. One driver serves
 * one run, so a second run in the same test gets a fresh driver.
 */
#include "app/TfLogin.h"
#include "app/TfPrincipal.h"
#include "firebird/DatabaseConnection.h"
#include "firebird/Errors.h"
#include "firebird/ServiceClient.h"
#include "tests/support/Relay.h"
#include "tests/support/TestServer.h"
#include "tests/upgrade/WindowDriver.h"
#include "upgrade/BackupNames.h"
#include "upgrade/RunLog.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextBlock>
#include <QTimer>
#include <QUuid>
#include <QtTest>

using namespace abd;
using namespace abd::test;

// Each private slot is a test case that QtTest runs in turn. A slot whose name ends in _data feeds
// rows to the slot of the same name without the suffix, which reads them with QFETCH.
class TestUpgradeRun : public QObject {
    Q_OBJECT
private slots:
    // The records of the runs go to a folder of the tests, not the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The full run from version 1 with backup and compaction, under a pinned clock, so every time
    // stamp and backup file name checked below is fixed.
    void fromVersion1WithBackupAndCompaction() {
        Lortu l;
        TfPrincipal w;
        Prepare(w);
        PinClock(w);
        // The driver is made before Click and kept for the whole test. Its login fields (Usuario
        // here, Servidor and Senha elsewhere) feed the login dialog, and boxes collects each
        // message box shown.
        Driver driver(l.db.Path());
        driver.login.Usuario = "sysdba";
        Click(w);

        const QString file = QFileInfo(l.db.Path()).fileName();
        // Added skips the seven lines the pane holds before any run (the refused run below finds
        // exactly seven). What is left is the separator, the starting version, the backup, one
        // success line for each step from 002 to 005, and the compaction.
        QCOMPARE(Added(w.mAtualizar, 7),
                 (QStringList{"-----------------", "Banco dados versão 1", "", "Backup versão 1", "",
                              "002 versão atualizada com sucesso.", "003 versão atualizada com sucesso.",
                              "004 versão atualizada com sucesso.", "005 versão atualizada com sucesso.", "",
                              "Compactar"}));
        // Exactly one box: the final notice, with caption and text both Concluído.
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].caption, QStringLiteral("Concluído"));
        QCOMPARE(driver.boxes[0].text, QStringLiteral("Concluído"));
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Concluído."));
        // Beside the status text, the progress bar stays at its end with the stage that ended.
        QVERIFY(w.pbProgresso->isVisible());
        // The bar is left showing 1000 rather than hidden, and the label keeps the name of the
        // last stage.
        QCOMPARE(w.pbProgresso->value(), 1000);
        QCOMPARE(w.lProgresso->text(), QStringLiteral("fim"));
        // After a completed run the start button is hidden and the window's connection is closed.
        QVERIFY(!w.bAtualizar->isVisible());
        QVERIFY(!w.Upgrade().sqlcPrincipal.Connected());
        // The user name reaches the connection as typed and the service manager upper-cased.
        QCOMPARE(w.Upgrade().sqlcPrincipal.Param("User_Name"), QStringLiteral("sysdba"));
        QCOMPARE(w.Upgrade().Usuario, QStringLiteral("SYSDBA"));

        // The backup pane: its lines around the server's report.
        const QString backupName = l.backupFolder + file + ".20240131.1405.versao.1.fbk";
        const QStringList backup = Lines(w.mBackup);
        // Index 4 is the start stamp that is repeated at the end of the pane, and index 5 is its
        // blank line, so the server's report begins at index 6.
        QCOMPARE(backup.mid(0, 6), (QStringList{"Backup versão anterior.", "Backup versão 1", "Backup:",
                                                backupName, "31/01/2024 14:05:00.000 Início", ""}));
        // A server that allows parallel workers (Firebird 5 here, with MaxParallelWorkers = 2) is asked for
        // them all, in the backup and in the compaction's backup, verification and restore; the pane says how
        // many before the server's report, whose gbak uses them. Older servers are asked for none.
        const QString workers =
            QStringLiteral("Trabalhadores paralelos: 2 (MaxParallelWorkers do servidor).");
        // The server generation is read from the environment, not from the server. ABD_FIREBIRD
        // must therefore match the server these tests talk to.
        const bool parallel = qEnvironmentVariable("ABD_FIREBIRD") == "5";
        // With the workers line at index 6, the server's first report line moves to index 7.
        // Without it, that line stays at 6.
        const qsizetype report = parallel ? 7 : 6;
        if (parallel) {
            QCOMPARE(backup[6], workers);
            QVERIFY2(!backup.filter(QRegularExpression("use up to 2 parallel workers")).isEmpty(),
                     qPrintable(backup.join('\n')));
            // The count is three: one line each for the compaction's backup, verification and
            // restore.
            QCOMPARE(Lines(w.mCompactar).filter(workers).size(), 3);
        } else {
            // On older servers neither pane may carry the workers line at all.
            QVERIFY(!(w.mBackup->Text() + w.mCompactar->Text()).contains("Trabalhadores paralelos"));
        }
        QCOMPARE(backup[report], QStringLiteral("gbak:readied database %1 for backup ").arg(l.db.Path()));
        // The last four lines close the pane: a blank line, the start stamp again, the end stamp
        // and the duration. From 14:05:00.000 to 14:06:01.000 gives 00:01:01.000.
        QCOMPARE(backup.mid(backup.size() - 4),
                 (QStringList{"", "31/01/2024 14:05:00.000 Início", "31/01/2024 14:06:01.000 Fim",
                              "00:01:01.000 Tempo"}));
        // The compaction pane.
        const QString compactName = l.backupFolder + file + ".20240131.1407.fbk";
        const QStringList compact = Lines(w.mCompactar);
        // The compaction pane opens with its heading, then the backup file at index 2 (a later
        // test reads it back from there), the start stamp, and then the Close Database and Backup
        // stage headings.
        QCOMPARE(compact.mid(0, 8),
                 (QStringList{"Compactar: Backup Versão Atual e Restaurar", "", compactName,
                              "31/01/2024 14:07:02.000 Início", "", "Close Database", "", "Backup"}));
        // gbak's opened line shows that the compaction's backup went to that very file.
        QVERIFY(compact.contains(QStringLiteral("gbak:opened file %1 ").arg(compactName)));
        // Restored once beside the backup, opened and dropped, before it replaced the database.
        const QString scratchName = l.backupFolder + file + ".20240131.1407.verificacao.fdb";
        // The scratch name uses the compaction's stamp and a verificacao part with the .fdb
        // extension, inside the backup folder.
        QVERIFY(compact.contains("Verificação do backup: restauração em " + scratchName));
        QVERIFY(compact.contains("Backup verificado: o banco restaurado abriu e foi apagado."));
        QCOMPARE(compact.mid(compact.size() - 4),
                 (QStringList{"", "31/01/2024 14:07:02.000 Início", "31/01/2024 14:08:03.000 Fim",
                              "00:01:01.000 Tempo"}));
        // Only these two files remain in the backup folder. The scratch database is not among
        // them.
        QCOMPARE(l.BackupFiles(),
                 (QStringList{QFileInfo(backupName).fileName(), QFileInfo(compactName).fileName()}));
        // The SQL pane: echoes and outcome lines of the four scripts.
        const QStringList sql = Lines(w.mSQL);
        QCOMPARE(sql[0], QStringLiteral("SQL: Atualizado"));
        QVERIFY(!w.mSQL->Text().contains("ERROR"));
        // At least one statement reported a processed row, followed by its bracketed time.
        QVERIFY(w.mSQL->Text().contains("\n1 row processed ["));
        // The version 2 script's four messages, each echo cut at 50 characters.
        QString version2 = sql.mid(1, 10).join('\n');
        // The result lines carry run times, so each bracketed hh:mm:ss.zzz is replaced by [T]
        // before comparing.
        version2.replace(QRegularExpression("\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]"), "[T]");
        QCOMPARE(
            version2,
            QStringLiteral("\nALTER TRIGGER TR_CLIENTE_SALDO_DELETE\nAS\nDECLA ...\nOk [T].\n"
                           "\nUPDATE CONFIGURAR\nSET VERSAO_BANCO_DADOS = 2\nW ...\n1 row processed [T]."));
        // QTRY_VERIFY keeps processing events until the override cursor is gone or its timeout
        // passes. After that, no TfLogin child may remain.
        QTRY_VERIFY(!QApplication::overrideCursor());
        QVERIFY(w.findChildren<TfLogin*>().isEmpty());
        // This echo ends with " ..." right after the statement's first line.
        QVERIFY(sql.contains("ALTER TRIGGER TR_HISTORICO_UPDATE_DELETE INACTIVE; ..."));

        // The record of the run holds what the four panes and the status bar showed, in order; no password.
        const QString logName = w.Session().LogFileName();
        QVERIFY(logName.startsWith(RunLog::Folder() + "/"));
        QVERIFY2(QFileInfo(logName).fileName().endsWith("_" + file + ".log"), qPrintable(logName));
        const QStringList record = RecordLines(logName);
        // Each section of the record matches its pane as shown. For atualizar the seven earlier
        // lines are left out; for backup, compactar and sql the pane's first line is left out.
        QCOMPARE(RecordOf(record, "atualizar"), Added(w.mAtualizar, 7));
        QCOMPARE(RecordOf(record, "backup"), Lines(w.mBackup).mid(1));
        QCOMPARE(RecordOf(record, "compactar"), Lines(w.mCompactar).mid(1));
        QCOMPARE(RecordOf(record, "sql"), Lines(w.mSQL).mid(1));
        QCOMPARE(RecordOf(record, "status"), QStringList{"Concluído."});
        QCOMPARE(RecordOf(record, "mensagem"), QStringList{"Concluído"});
        // The record's first line names the server and the database path.
        QVERIFY(record.first().startsWith("[execução] Servidor: 127.0.0.1; banco de dados: " + l.db.Path()));
        // The file is read as raw bytes, so the password is looked for in the whole file, not only
        // in the sections RecordOf extracts.
        QFile raw(logName);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(!raw.readAll().contains(Password().toUtf8()));

        // The database afterwards.
        const TempDatabase& db = l.db;
        // Concatenating the two columns checks both in one query: version 5 followed by the
        // EXPURGO flag.
        QCOMPARE(db.Scalar("SELECT VERSAO_BANCO_DADOS || EXPURGO FROM CONFIGURAR WHERE ID = 1;"),
                 QStringLiteral("5N"));
        // Both triggers must be active afterwards: the sum of their inactive flags is 0.
        QCOMPARE(db.Scalar("SELECT SUM(RDB$TRIGGER_INACTIVE) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME IN "
                           "('TR_HISTORICO_UPDATE_DELETE', 'TR_CREDITO_DEBITO_UPDATE');"),
                 QStringLiteral("0"));
        // No movement of history 11 remains. The CLIENTE balances add up to 150 over three rows,
        // and history 11 now carries C.
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM MOVIMENTO WHERE HISTORICO_ID = 11;"), QStringLiteral("0"));
        QCOMPARE(db.Scalar("SELECT CAST(SUM(SALDO) AS INTEGER) || '/' || COUNT(*) FROM CLIENTE;"),
                 QStringLiteral("150/3"));
        QCOMPARE(db.Scalar("SELECT CREDITO_DEBITO FROM HISTORICO WHERE ID = 11;"), QStringLiteral("C"));
        // Adding one to the stored field position counts from one. PORTA, SSL and
        // VERSAO_BANCO_DADOS must come out as 23, 24 and 44.
        QCOMPARE(db.Scalar("SELECT RDB$FIELD_POSITION + 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                           "'CONFIGURAR' "
                           "AND RDB$FIELD_NAME = 'PORTA';"),
                 QStringLiteral("23"));
        QCOMPARE(db.Scalar("SELECT RDB$FIELD_POSITION + 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                           "'CONFIGURAR' "
                           "AND RDB$FIELD_NAME = 'SSL';"),
                 QStringLiteral("24"));
        QCOMPARE(db.Scalar("SELECT RDB$FIELD_POSITION + 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                           "'CONFIGURAR' "
                           "AND RDB$FIELD_NAME = 'VERSAO_BANCO_DADOS';"),
                 QStringLiteral("44"));
        // The domain and the index exist. The version 5 rollback test below shows that step 5 is
        // what creates them.
        QCOMPARE(db.Scalar("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'DM_CHAR_01';"),
                 QStringLiteral("1"));
        QCOMPARE(
            db.Scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IN_EDICAO_CODIGO_BARRAS';"),
            QStringLiteral("1"));
    }

    // Checks that events are still handled during a run, that the menu stays locked throughout,
    // and that the window can still be resized.
    void windowStaysAliveDuringARun() {
        Lortu l(SlowDeletes(1000));
        TfPrincipal w;
        Prepare(w, false, false);
        Driver driver(l.db.Path());
        // A timer of the window's thread, as a desktop's ping would be: it fires while the server works.
        QElapsedTimer sinceLast;
        // longestGap is the largest interval between two consecutive fires, whether or not a run
        // is active.
        qint64 longestGap = 0;
        int firesDuringRun = 0;
        bool controlsUsable = false;
        bool echoShownWhileServerWorks = false;
        QTimer ping;
        QObject::connect(&ping, &QTimer::timeout, [&] {
            // The first fire has no earlier fire to measure from.
            if (sinceLast.isValid())
                longestGap = std::max(longestGap, sinceLast.elapsed());
            sinceLast.start();
            // Only fires during the run count toward firesDuringRun and the flags.
            if (!w.RunActive())
                return;
            ++firesDuringRun;
            // A single enabled control at any fire during the run sets this, and nothing resets
            // it.
            controlsUsable |=
                w.miBackup->isEnabled() || w.miCompactar->isEnabled() || w.aAtualizar->isEnabled();
            const QString sql = w.mSQL->toPlainText();
            // This becomes true only if the slow delete's echo is already the last text in the
            // pane, with no result after it yet, while the run is active.
            if (sql.endsWith("\nDELETE FROM MOVIMENTO WHERE HISTORICO_ID = 11;"))
                echoShownWhileServerWorks = true;
            // The twentieth fire asks for a resize. Its effect is checked after the run.
            if (firesDuringRun == 20)
                w.resize(800, 600);
        });
        // Started before Click and stopped after it, so every fire during the run is observed.
        ping.start(10);
        Click(w);
        ping.stop();
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].caption, QStringLiteral("Concluído"));
        // Two deletes of a second each ran meanwhile; the generous bound is for slow machines, the strict
        // figure is the benchmark's.
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        // More than 50 fires at a 10 ms interval span at least half a second of the run.
        QVERIFY(firesDuringRun > 50);
        QVERIFY(echoShownWhileServerWorks);
        QVERIFY(!controlsUsable);
        // The resize requested mid-run took effect.
        QCOMPARE(w.size(), QSize(800, 600));
        // After the run the menu can be used again.
        QVERIFY(w.miBackup->isEnabled() && w.miCompactar->isEnabled());
    }

    // A stop made by closing the window while step 4's delete is slowed at the server.
    void closeDuringAVersionStep() {
        // 60000 makes the delete last far longer than the 30000 ms bound below, so ending within
        // that bound shows the statement was cancelled rather than awaited.
        Lortu l(SlowDeletes(60000));
        TfPrincipal w;
        Prepare(w, false, false);
        Driver driver(l.db.Path());
        // Once version 4's DELETE is at the server, the window is asked to close.
        OnLine(w, Pane::Sql, "DELETE FROM MOVIMENTO", [&] {
            // invokeMethod with &w as context runs the lambda in the window's thread, so the
            // single-shot timer is created there whichever thread makes the callback. The close
            // then follows 500 ms later.
            QMetaObject::invokeMethod(&w, [&] { QTimer::singleShot(500, &w, [&] { w.close(); }); });
        });
        QElapsedTimer elapsed;
        elapsed.start();
        Click(w);
        // The statement was cancelled, not waited for.
        QVERIFY2(elapsed.elapsed() < 30000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!w.isVisible());
        // A close produces no message box.
        QVERIFY(driver.boxes.isEmpty());
        const QStringList added = Added(w.mAtualizar, 7);
        QVERIFY(added.contains("003 versão atualizada com sucesso."));
        QVERIFY(!added.contains("004 versão atualizada com sucesso."));
        // The pane ends with step 4's failure followed by the interruption line.
        QCOMPARE(added.mid(added.size() - 2),
                 (QStringList{"004 Erro: versão não foi atualizada.", "Atualização interrompida."}));
        QVERIFY(w.mSQL->Text().contains("ERROR: operation was cancelled"));
        QVERIFY(!w.Upgrade().sqlcPrincipal.Connected());
        const QStringList record = RecordLines(w.Session().LogFileName());
        QCOMPARE(RecordOf(record, "atualizar"), added);
        // The record notes that the stop came from closing the window.
        QVERIFY(record.contains("[execução] Pedido de encerramento (janela fechada)."));
        // Nothing of step 4 is in the database.
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS || EXPURGO FROM CONFIGURAR;"), QStringLiteral("3S"));
        QCOMPARE(l.db.Scalar("SELECT COUNT(*) FROM MOVIMENTO WHERE HISTORICO_ID = 11;"), QStringLiteral("2"));
        QCOMPARE(l.db.Scalar("SELECT CREDITO_DEBITO FROM HISTORICO WHERE ID = 11;"), QStringLiteral("D"));
    }

    // With driver.cancel set the login is cancelled, and nothing in the panes, boxes or connection
    // may change.
    void cancelChangesNothing() {
        Lortu l;
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        driver.cancel = true;
        // The three panes are concatenated into one snapshot, so any appended line changes it.
        const QString before = w.mAtualizar->Text() + w.mBackup->Text() + w.mSQL->Text();
        Click(w);
        QCOMPARE(w.mAtualizar->Text() + w.mBackup->Text() + w.mSQL->Text(), before);
        QVERIFY(driver.boxes.isEmpty());
        QVERIFY(w.bAtualizar->isVisible());
        QVERIFY(w.StatusBar1->currentMessage().isEmpty());
        // The connection keeps the Database parameter it had before the login, and Servidor stays
        // empty, so no login value was applied.
        QCOMPARE(w.Upgrade().sqlcPrincipal.Param("Database"), QStringLiteral("lortu"));
        QVERIFY(w.Upgrade().Servidor.isEmpty());
    }

    // An attachment made before the click must block the run, reported as a count of one user.
    void refusedWhileSomebodyIsAttached() {
        Lortu l;
        // other stays attached for the whole first run and is closed only before the second.
        DatabaseConnection other("x", SettingsFor(l.db.Path()));
        other.Open();
        TfPrincipal w;
        Prepare(w);
        w.move(0, 0); // the box is centred on the screen, not on the window
        {
            // A scope of its own: a driver still polling would answer the next run's dialogs.
            Driver driver(l.db.Path());
            Click(w);
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes[0].caption, QStringLiteral("Informação"));
            QCOMPARE(driver.boxes[0].text, QStringLiteral("Usuário conectado: 1\n\nSair todos."));
            QCOMPARE(driver.boxes[0].icon, QMessageBox::Information);
            // Allowed to be within 2 pixels in Manhattan distance of the centre of the screen's
            // available area, to absorb rounding.
            const QPoint screenCentre = w.screen()->availableGeometry().center();
            QVERIFY2((driver.boxes[0].frame.center() - screenCentre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("%1,%2")
                                    .arg(driver.boxes[0].frame.center().x())
                                    .arg(driver.boxes[0].frame.center().y())));
            QVERIFY(w.bAtualizar->isVisible());
            // Still seven lines, the count before any run: the refusal appended nothing.
            QCOMPARE(Lines(w.mAtualizar).size(), 7);
            QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
        }

        // Once the other has left, the next click runs (with a new login dialog).
        other.Close();
        // Both items are unchecked, so the second run skips backup and compaction.
        w.miBackup->setChecked(false);
        w.miCompactar->setChecked(false);
        // A fresh driver for the new login dialog, since the first one ended with its scope.
        Driver again(l.db.Path());
        Click(w);
        QCOMPARE(again.boxes.size(), 1);
        QCOMPARE(again.boxes[0].caption, QStringLiteral("Concluído"));
    }

    // Each row sets the starting state with one SQL statement and lists the lines that run appends
    // to the update pane.
    void versions_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("version 5") << "UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 5;"
                                   << QStringList{"-----------------", "Banco dados versão 5", "",
                                                  "Banco dados já esta atualizado."};
        QTest::newRow("version 4") << "UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 4;"
                                   << QStringList{"-----------------", "Banco dados versão 4", "",
                                                  "005 versão atualizada com sucesso."};
        // Moving row 1 to ID 2 leaves no row 1, which is read as version 0, so all four steps from
        // 002 to 005 run.
        QTest::newRow("no row 1") << "UPDATE CONFIGURAR SET ID = 2;"
                                  << QStringList{"-----------------",
                                                 "Banco dados versão 0",
                                                 "",
                                                 "002 versão atualizada com sucesso.",
                                                 "003 versão atualizada com sucesso.",
                                                 "004 versão atualizada com sucesso.",
                                                 "005 versão atualizada com sucesso."};
    }
    // An up-to-date database gets no box and no status message. Any other row gets one box and a
    // status message.
    void versions() {
        QFETCH(QString, variant);
        QFETCH(QStringList, lines);
        Lortu l(variant);
        TfPrincipal w;
        Prepare(w, false, false);
        Driver driver(l.db.Path());
        Click(w);
        QCOMPARE(Added(w.mAtualizar, 7), lines);
        QVERIFY(!w.bAtualizar->isVisible());
        // The up-to-date case is recognised from the last expected line.
        const bool upToDate = lines.last().startsWith("Banco dados já");
        QCOMPARE(driver.boxes.size(), upToDate ? 0 : 1);
        QCOMPARE(w.StatusBar1->currentMessage().isEmpty(), upToDate);
        // Both menu items unchecked: the service manager was asked for the count only.
        QCOMPARE(Lines(w.mBackup).size(), 1);
        QCOMPARE(Lines(w.mCompactar).size(), 1);
        QVERIFY(l.BackupFiles().isEmpty());
        if (upToDate)
            QVERIFY(w.Upgrade().sqlcPrincipal.Connected()); // left open until the program ends
    }

    // A NULL backup folder stops the run at once with the conversion error in a critical box. Only
    // the separator line was added to the pane.
    void nullBackupFolder() {
        Lortu l("UPDATE CONFIGURAR SET PASTA_BACKUP = NULL;");
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        Click(w);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].caption, QStringLiteral("Atualizar Banco Dados"));
        QCOMPARE(driver.boxes[0].text,
                 QStringLiteral("Não é possível converter tipo de variant (Null) em tipo (OleStr)"));
        QCOMPARE(driver.boxes[0].icon, QMessageBox::Critical);
        QVERIFY(!w.bAtualizar->isVisible());
        QCOMPARE(Added(w.mAtualizar, 7), QStringList{"-----------------"});
        QTRY_VERIFY(!QApplication::overrideCursor());
        QVERIFY(w.findChildren<TfLogin*>().isEmpty());
    }

    // Starts at version 2 with TR_CREDITO_DEBITO_UPDATE already dropped, so the step that alters
    // it meets a missing trigger.
    void missingTriggerIsReportedAndTheStepStillCommits() {
        Lortu l(
            "UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 2;\nCOMMIT;\nDROP TRIGGER TR_CREDITO_DEBITO_UPDATE;");
        TfPrincipal w;
        Prepare(w, false, false);
        Driver driver(l.db.Path());
        Click(w);
        QVERIFY(Added(w.mAtualizar, 7).contains("003 versão atualizada com sucesso."));
        // The server's error appears in the SQL pane with the trigger named in its detail, yet
        // step 3 is still reported as updated.
        QVERIFY(Lines(w.mSQL).contains("ERROR: unsuccessful metadata update"));
        QVERIFY(w.mSQL->Text().contains("Trigger TR_CREDITO_DEBITO_UPDATE not found"));
        QCOMPARE(driver.boxes.last().caption, QStringLiteral("Concluído"));
        // The later steps ran too: version 5.
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
    }

    // Starts at version 4 with DM_CHAR_01 already defined, so step 5's own definition fails with a
    // metadata error.
    void failingVersion5RollsBack() {
        Lortu l("UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 4;\nCREATE DOMAIN DM_CHAR_01 AS CHAR(1);");
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        Click(w);
        const QStringList added = Added(w.mAtualizar, 7);
        // Step 5's failure is the last line, and compaction never began.
        QCOMPARE(added.last(), QStringLiteral("005 Erro: versão não foi atualizada."));
        QVERIFY(!added.contains("Compactar"));
        QCOMPARE(driver.boxes.size(), 1);
        // The box shows the connection layer's error, which begins with its bracketed prefixes.
        QVERIFY2(driver.boxes[0].text.startsWith("[Dravix][Phys][FB]unsuccessful metadata update"),
                 qPrintable(driver.boxes[0].text));
        QVERIFY(Lines(w.mSQL).contains("ERROR: unsuccessful metadata update"));
        QVERIFY(w.StatusBar1->currentMessage() != QStringLiteral("Concluído."));
        w.Upgrade().sqlcPrincipal.Close();
        // The version stays 4 and none of step 5's columns or its index exist: the whole step was
        // rolled back.
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("4"));
        QCOMPARE(
            l.db.Scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'CONFIGURAR' AND "
                        "RDB$FIELD_NAME IN ('PORTA', 'SSL');"),
            QStringLiteral("0"));
        QCOMPARE(
            l.db.Scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IN_EDICAO_CODIGO_BARRAS';"),
            QStringLiteral("0"));
        // The backup written before the steps stays.
        QCOMPARE(l.BackupFiles().size(), 1);
    }

    // Two endings for the intruder's visit, each paired with the start of the sentence the box
    // must give.
    void othersWhoCameInNeverLoseTheirWork_data() {
        QTest::addColumn<bool>("staysAttached");
        QTest::addColumn<QString>("said");
        QTest::newRow("still attached") << true << "há outra conexão ao banco de dados (1)";
        QTest::newRow("committed and left")
            << false << "depois do início do backup, o banco de dados registrou";
    }

    void othersWhoCameInNeverLoseTheirWork() {
        // SYSDBA passes the maintenance shutdown: while the compaction's backup runs, somebody attaches as
        // SYSDBA and records a sale. The restore would put back the database as it was before that sale.
        QFETCH(bool, staysAttached);
        QFETCH(QString, said);
        Lortu l;
        TfPrincipal w;
        Prepare(w, false, true);
        Driver driver(l.db.Path());
        // Created inside the callback and kept alive here. It is reset only after the box check,
        // so in the first row it is still attached when the run ends.
        std::unique_ptr<DatabaseConnection> intruder;
        // Fires when the compaction pane shows gbak's closing-file line.
        OnLine(w, Pane::Compactar, "gbak:closing file", [&] {
            intruder = std::make_unique<DatabaseConnection>("x", SettingsFor(l.db.Path()));
            intruder->ExecSQLScalar(
                "INSERT INTO CLIENTE (ID, NOME) VALUES (9001, 'venda durante a compactação')");
            intruder->Commit();
            // In the second row the intruder commits and leaves, so no attachment remains to be
            // counted.
            if (!staysAttached)
                intruder->Close();
        });
        Click(w);
        // The callback did run.
        QVERIFY(intruder);
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(driver.boxes[0].text.startsWith("A compactação não foi feita: " + said),
                 qPrintable(driver.boxes[0].text));
        QVERIFY(!w.Upgrade().sqlcPrincipal.Connected());
        intruder.reset();
        // Upgraded, online, with the sale.
        QCOMPARE(l.db.Scalar("SELECT MON$SHUTDOWN_MODE || '/' || (SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR) "
                             "|| '/' || (SELECT COUNT(*) FROM CLIENTE WHERE ID = 9001) FROM MON$DATABASE;"),
                 QStringLiteral("0/5/1"));
        // No maintenance record is left for this host and database.
        QVERIFY(!w.Upgrade().Maintenance.Holds(Host(), l.db.Path()));
    }

    void othersAreKeptOutFromTheCountToTheEnd() {
        // During the run the database is shut down for maintenance: a user who is not SYSDBA cannot attach.
        // Afterwards it is online for everybody. (The user tries until the compaction's backup starts: on a
        // Classic server even a refused attachment counts a transaction, which would stop the compaction.)
        Lortu l;
        // A user who is not SYSDBA makes the attempts. It is dropped right after the run.
        l.db.Isql("CREATE USER ABD_VENDEDOR PASSWORD 'vende';");
        TfPrincipal w;
        Prepare(w, false, true);
        Driver driver(l.db.Path());
        QStringList refusals;
        // Called with each stage's name as the stage is entered. Every call except those for
        // verificação and restauração tries one attachment as the seller and records the outcome.
        w.Upgrade().OnStageEntry = [&](const QString& stage) {
            if (stage == QStringLiteral("verificação") || stage == QStringLiteral("restauração"))
                return;
            ConnectionSettings seller = SettingsFor(l.db.Path());
            seller.SetValue(QStringLiteral("User_Name"), QStringLiteral("ABD_VENDEDOR"));
            seller.SetValue(QStringLiteral("Password"), QStringLiteral("vende"));
            DatabaseConnection c("vendedor", seller);
            c.AutoReconnect = false;
            try {
                c.Open();
                refusals << stage + ": entrou";
            } catch (const DatabaseError& e) {
                // Only error code 335544528 counts as the maintenance refusal. Any other error
                // keeps its text, which then fails the check below.
                refusals << stage + (e.ErrorCode() == 335544528 ? QStringLiteral(": em manutenção")
                                                                : ": " + QString(e.what()));
            }
        };
        Click(w);
        l.db.Isql("DROP USER ABD_VENDEDOR;");
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY2(driver.boxes[0].caption == QStringLiteral("Concluído"), qPrintable(driver.boxes[0].text));
        // Every entry except the count's must have been refused. The count's entry passes the
        // check whatever its outcome.
        for (const QString& r : refusals)
            QVERIFY2(r.endsWith(": em manutenção") || r.startsWith("contagem"), qPrintable(r));
        // At least six stage entries were tried.
        QVERIFY2(refusals.size() >= 6, qPrintable(refusals.join(" | ")));
        // Online again after the run.
        QCOMPARE(l.db.Scalar("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;"), QStringLiteral("0"));
    }

    void aShutdownIsLiftedOnlyWhenThisProgramMadeIt() {
        Lortu l;
        // Shuts the database down through the service manager, as another program would, without
        // adding an entry to the window's Maintenance list.
        const auto shutDown = [&] {
            ServiceSettings s = ServiceSettingsFor(l.db.Path());
            ServiceClient c;
            c.SetMode(s, DatabaseMode::Maintenance);
        };
        const auto mode = [&] { return l.db.Scalar("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE;"); };
        // Somebody else's: refused, nothing done, the shutdown left as it is.
        shutDown();
        {
            // In its own scope, so this window and its driver are gone before the second run.
            TfPrincipal w;
            Prepare(w, false, false);
            Driver driver(l.db.Path());
            Click(w);
            QCOMPARE(driver.boxes.size(), 1);
            QVERIFY2(driver.boxes[0].text.contains("feita por outro programa ou pelo administrador"),
                     qPrintable(driver.boxes[0].text));
            QVERIFY(w.bAtualizar->isVisible());
            // The mode is unchanged and the version is still 1.
            QCOMPARE(mode(), QStringLiteral("1"));
            QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
        }
        // One that an earlier run of this program left (its record says so): lifted with a word, and the run
        // goes on.
        TfPrincipal w;
        Prepare(w, false, false);
        QVERIFY(w.Upgrade().Maintenance.Add(Host(), l.db.Path()));
        Driver driver(l.db.Path());
        Click(w);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].caption, QStringLiteral("Concluído"));
        QVERIFY(Lines(w.mAtualizar)
                    .contains(QStringLiteral("O banco de dados tinha ficado em manutenção desde uma execução "
                                             "anterior deste programa; foi "
                                             "colocado on-line de novo.")));
        QCOMPARE(mode(), QStringLiteral("0"));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
        // The record is removed once the database is back online.
        QVERIFY(!w.Upgrade().Maintenance.Holds(Host(), l.db.Path()));
    }

    void backupFolderNamedError() {
        // A backup folder whose name contains ERROR: its appearance in the backup pane must not be
        // taken as a failure.
        Lortu l(QString(), BackupFolder(QStringLiteral("ERROR-backups")));
        TfPrincipal w;
        Prepare(w, true, false);
        Driver driver(l.db.Path());
        Click(w);
        QVERIFY(w.mBackup->Text().contains("ERROR-backups"));
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].caption, QStringLiteral("Concluído"));
        QCOMPARE(l.BackupFiles().size(), 1);
    }

    // Two runs on one fixture, each with the run's Locale set on its window before the click.
    void pinnedLocale() {
        Lortu l;
        {
            // Not Brazilian Portuguese: the time stamps take the locale's separators.
            TfPrincipal w;
            Prepare(w, true, false);
            PinClock(w);
            w.Upgrade().Locale = QLocale(QLocale::German, QLocale::Germany);
            Driver driver(l.db.Path());
            driver.login.Usuario = "sysdba";
            Click(w);
            // Index 4 of the backup pane is the start stamp. The German locale writes its date
            // with dots.
            QCOMPARE(Lines(w.mBackup).mid(4, 1), QStringList{"31.01.2024 14:05:00.000 Início"});
            QCOMPARE(w.Upgrade().Usuario, QStringLiteral("SYSDBA"));
        }
        // And its upper-case rules: a Turkish dotted i, as the service manager then receives it.
        TfPrincipal t;
        Prepare(t, false, false);
        t.Upgrade().Locale = QLocale(QLocale::Turkish, QLocale::Turkey);
        Driver turkish(l.db.Path());
        turkish.login.Usuario = "admin";
        Click(t);
        // Upper-casing admin under Turkish rules gives a capital dotted I (U+0130), which Usuario
        // must carry. The connection keeps the name as typed.
        QCOMPARE(t.Upgrade().Usuario, QStringLiteral("ADM\u0130N"));
        QCOMPARE(t.Upgrade().sqlcPrincipal.Param("User_Name"), QStringLiteral("admin"));
    }

    void namesWithAccentsReachTheServerAsTheyStand() {
        // A Brazilian installation: accents (and a "€", which Latin-1 lacks) in the database's folder and in
        // the backup folder of CONFIGURAR; the whole run with backup and compaction.
        const QString dataFolder = BackupFolder(QStringLiteral("São Paulo €"));
        Lortu l({}, BackupFolder(QStringLiteral("Cópias Diárias €")),
                dataFolder.mid(WorkFolder().size() + 1) + QStringLiteral("lortu"));
        QVERIFY(l.db.Path().startsWith(dataFolder));
        TfPrincipal w;
        Prepare(w);
        PinClock(w);
        Driver driver(l.db.Path());
        Click(w);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QStringLiteral("Concluído"));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
        // The files on disk carry exactly those names.
        const QString file = QFileInfo(l.db.Path()).fileName();
        const QString backupName = l.backupFolder + file + ".20240131.1405.versao.1.fbk";
        const QString compactName = l.backupFolder + file + ".20240131.1407.fbk";
        QCOMPARE(l.BackupFiles(),
                 (QStringList{QFileInfo(backupName).fileName(), QFileInfo(compactName).fileName()}));
        QVERIFY(QFile::exists(backupName));
        QVERIFY(QFile::exists(l.db.Path()));
        // The panes show them right, in the program's lines and in the server's alike.
        const QStringList backup = Lines(w.mBackup);
        QCOMPARE(backup[3], backupName);
        // On a server with parallel workers, their line comes before the server's report.
        const qsizetype report = backup.value(6).startsWith("Trabalhadores paralelos") ? 7 : 6;
        QCOMPARE(backup[report], QStringLiteral("gbak:readied database %1 for backup ").arg(l.db.Path()));
        QVERIFY(Lines(w.mCompactar).contains(QStringLiteral("gbak:opened file %1 ").arg(compactName)));
        // UTF-8 text misread as Latin-1 turns accented letters into sequences starting with Ã, so
        // its absence from every visible text shows no such mix-up.
        QVERIFY(!AllVisibleText(w, driver.boxes).contains(QStringLiteral("Ã")));
    }

    void aNameThatCannotBeCarriedIsRefusedBeforeAnything() {
        Lortu l;
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path() + QChar(0xD800)); // half a character: no encoding carries it
        Click(w);
        QCOMPARE(driver.boxes.size(), 1);
        // The message names the code point and says nothing was done. The pane keeps its seven
        // lines and the version stays 1.
        QCOMPARE(driver.boxes[0].text,
                 QStringLiteral("O campo Banco Dados tem um caractere que não pode ser enviado ao "
                                "servidor como está (U+D800). Nada foi feito."));
        QVERIFY(w.bAtualizar->isVisible());
        QCOMPARE(Lines(w.mAtualizar).size(), 7);
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("1"));
    }

    void aServerOnAnotherPortTakesEveryConnection() {
        // The server text carries its own port: the count, the database and the services all go through it.
        Lortu l;
        // The relay listens on 3061, and Accepted reports how many connections it took.
        Relay relay(3061, 0);
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        // The spaces around the server text must be trimmed, and /3061 selects the port.
        driver.login.Servidor = QStringLiteral(" 127.0.0.1/3061 ");
        Click(w);
        QCOMPARE(driver.boxes.size(), 1);
        QCOMPARE(driver.boxes[0].text, QStringLiteral("Concluído"));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
        // The count, an opening for the other count, the shutdown, the backup, the opening, a new attachment
        // after each of the four steps, the compaction's watch and its backup, its verification (a restore
        // and an opening), its restore, and the return online.
        QCOMPARE(relay.Accepted(), 15);
    }

    void aServerThatRefusesParallelWorkersBacksUpWithOne() {
        // Asked of a server that does not know the request (Firebird 3 and 4 refuse its item at the start):
        // the pane says so and the backup runs with one, as the rest of the run does.
        if (qEnvironmentVariable("ABD_FIREBIRD") == "5")
            QSKIP("Firebird 5 knows the request");
        Lortu l;
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        // Forces three workers as the backup stage begins, which these older servers refuse.
        w.Upgrade().OnStageEntry = [&](const QString& entering) {
            if (entering == "backup")
                w.Upgrade().ParallelWorkers = 3;
        };
        Click(w);
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Concluído."));
        const QStringList backup = Lines(w.mBackup);
        // The pane announces three workers, reports the refusal once, and shows a single readied
        // line, so the backup ran only once.
        QVERIFY(backup.contains("Trabalhadores paralelos: 3 (MaxParallelWorkers do servidor)."));
        QCOMPARE(backup.filter("O servidor recusou os trabalhadores paralelos (").size(), 1);
        QVERIFY(backup.filter(QRegularExpression("^gbak:readied database")).size() == 1);
        // Refused once, the rest of the run asks for none.
        QVERIFY(!w.mCompactar->Text().contains("Trabalhadores paralelos"));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), QStringLiteral("5"));
    }

    // Each row names a stage and the version the database must hold when a stop lands right before
    // it. Before the count or the backup nothing ran (1). Before step 3 only step 2 ran (2). From
    // the compaction on, every step ran (5).
    void aStopBeforeAStageNeverStartsIt_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("version");
        QTest::newRow("count") << "contagem"
                               << "1";
        QTest::newRow("backup") << "backup"
                                << "1";
        QTest::newRow("step 3") << "versão 3"
                                << "2";
        QTest::newRow("compaction") << "compactação"
                                    << "5";
        QTest::newRow("verification") << "verificação"
                                      << "5";
        QTest::newRow("restore") << "restauração"
                                 << "5";
    }
    void aStopBeforeAStageNeverStartsIt() {
        QFETCH(QString, stage);
        QFETCH(QString, version);
        Lortu l;
        TfPrincipal w;
        Prepare(w);
        PinClock(w);
        Driver driver(l.db.Path());
        // The request lands right before the stage's entry, and has reached the run when the entry comes.
        w.Upgrade().OnStageEntry = [&](const QString& entering) {
            if (entering != stage)
                return;
            OnWindowThread(w, [&] { w.Session().RequestStop("teste"); });
            QVERIFY(QTest::qWaitFor([&] { return w.Upgrade().StopRequested(); }, 10000));
        };
        Click(w);
        QCOMPARE(Lines(w.mAtualizar).last(), QStringLiteral("Atualização interrompida."));
        QCOMPARE(l.db.Scalar("SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR;"), version);
        const QString backup = w.mBackup->Text();
        const QString compactar = w.mCompactar->Text();
        // gbak lines reach the backup pane only when the stop came after the backup stage.
        QCOMPARE(backup.contains("gbak:"), stage != "contagem" && stage != "backup");
        // The echo is expected only when the stop came after all version steps.
        QCOMPARE(w.mSQL->Text().contains("ALTER TRIGGER TR_HISTORICO_UPDATE_DELETE INACTIVE"),
                 stage == "compactação" || stage == "verificação" || stage == "restauração");
        // The compaction's own backup ran only when the stop came at verification or restore.
        const bool afterBackup = stage == "verificação" || stage == "restauração";
        QCOMPARE(compactar.contains("Close Database"), afterBackup);
        // Never a restore after the request: the database was not dropped and rebuilt.
        QVERIFY(!compactar.contains("gbak:created database " + l.db.Path()));
        // Only a stop before the final restore leaves a gbak created line, and that line belongs
        // to the scratch verification restore.
        QCOMPARE(compactar.contains("gbak:created database"), stage == "restauração");
        QVERIFY(!w.StatusBar1->currentMessage().startsWith("Concluído"));
        if (afterBackup)
            QVERIFY(Lines(w.mCompactar).last().endsWith(" Tempo"));
        // No scratch verification file is left behind in any row.
        QCOMPARE(l.BackupFiles().filter(".verificacao.").size(), 0);
    }

    void aBackupThatDoesNotRestoreNeverReplacesTheDatabase_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // After the run, %1 is replaced by the backup file and %2 by the scratch name.
        QTest::newRow("an index that fails")
            << "index"
            << "A compactação não foi feita: o backup %1 não pôde ser restaurado. "
               "O banco de dados continua como estava, já na versão 5.";
        // Somebody's file under the scratch name: it is not restored over, and not dropped.
        QTest::newRow("the name is taken")
            << "taken"
            << "A compactação não foi feita: já existe o arquivo %2 no servidor, onde o "
               "backup seria restaurado para verificação. O banco de dados continua "
               "como estava, já na versão 5.";
        // A stop while the scratch restore runs waits for it, drops the scratch and never replaces.
        QTest::newRow("a stop") << "stop"
                                << "";
    }
    void aBackupThatDoesNotRestoreNeverReplacesTheDatabase() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // Only the index row builds the database with an index that fails on restore.
        Lortu l(fault == "index" ? IndexThatFailsOnRestore() : QString());
        TfPrincipal w;
        Prepare(w, false, true);
        Driver driver(l.db.Path());
        QString scratch;
        const QByteArray theirs = "não é um banco de dados";
        // At the verification entry the scratch name is derived from the compaction file. In the
        // taken row a foreign file is written there first.
        w.Upgrade().OnStageEntry = [&](const QString& stage) {
            if (stage != "verificação")
                return;
            scratch = VerificationFileName(w.Upgrade().CompactionFile());
            if (fault == "taken") {
                QFile f(scratch);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(theirs);
            }
        };
        // The stop row asks for a stop on the window thread as soon as the verification line
        // appears in the compaction pane.
        if (fault == "stop")
            OnLine(w, Pane::Compactar, "Verificação do backup",
                   [&] { OnWindowThread(w, [&] { w.Session().RequestStop("teste"); }); });
        Click(w);
        const QString compactar = w.mCompactar->Text();
        // The third line of the compaction pane is the backup file name.
        const QString file = Lines(w.mCompactar).value(2);
        QVERIFY2(file.endsWith(".fbk"), qPrintable(file));
        if (fault == "stop") {
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes[0].text, QStringLiteral("Atualização interrompida."));
            QCOMPARE(Lines(w.mAtualizar).last(), QStringLiteral("Atualização interrompida."));
            // In the stop row the verification already under way finished, and its scratch
            // database was dropped, before the stop took effect.
            QVERIFY(compactar.contains("Backup verificado: o banco restaurado abriu e foi apagado."));
        } else {
            QCOMPARE(driver.boxes.size(), 1);
            QCOMPARE(driver.boxes[0].text, QString(message).replace("%1", file).replace("%2", scratch));
            QVERIFY(Lines(w.mCompactar).last().endsWith(" Tempo"));
        }
        if (fault == "index")
            QVERIFY(compactar.contains("ERROR:attempt to store duplicate value"));
        // The database was never dropped for a restore: online, upgraded, with all its rows.
        QVERIFY(!compactar.contains("gbak:created database " + l.db.Path()));
        // Shutdown mode 0, version 5, and three MOVIMENTO rows.
        QCOMPARE(
            l.db.Scalar(
                "SELECT MON$SHUTDOWN_MODE || '/' || (SELECT VERSAO_BANCO_DADOS FROM CONFIGURAR) || '/' || "
                "(SELECT COUNT(*) FROM MOVIMENTO) FROM MON$DATABASE;"),
            QStringLiteral("0/5/3"));
        QFile left(scratch);
        // Afterwards the scratch file exists only in the taken row, and then it holds exactly the
        // bytes that were written.
        QCOMPARE(left.exists(), fault == "taken");
        if (fault == "taken") {
            QVERIFY(left.open(QIODevice::ReadOnly));
            QCOMPARE(left.readAll(), theirs);
        }
    }

    void theMenusRehearsal() {
        // The pop-up menu's command runs the rehearsal after the same login; the button stays for the run.
        Lortu l;
        // A snapshot of the database's live state, which the rehearsal must leave identical.
        const QString before = LiveState(l);
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        QCOMPARE(w.miEnsaiar->text(), QStringLiteral("Ensaiar a atualização..."));
        // trigger() starts the rehearsal without Click, so the wait below polls for up to 600000
        // ms until the run is no longer active.
        w.miEnsaiar->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !w.RunActive(); }, 600000));
        QVERIFY2(driver.boxes.isEmpty(), qPrintable(driver.boxes.value(0).text));
        QCOMPARE(Lines(w.mAtualizar).last(),
                 QStringLiteral("Ensaio concluído: todas as versões seriam aplicadas."));
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("Ensaio concluído."));
        QVERIFY(w.bAtualizar->isVisible() && w.bAtualizar->isEnabled() && w.miEnsaiar->isEnabled());
        QCOMPARE(LiveState(l), before);
        // Only the rehearsal's backup, named with .ensaio.fbk, remains in the folder.
        QCOMPARE(l.BackupFiles().filter(".ensaio.fbk").size(), 1);
        QCOMPARE(l.BackupFiles().size(), 1);
    }

    void aRecordThatCannotBeWrittenIsSaid() {
        // Something that is no folder stands where the records go.
        const QString folder = RunLog::Folder();
        // The folder is removed and a plain file is created at its path, so creating the record
        // must fail.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Its destructor removes the blocking file when the test leaves, even after a failed
        // QVERIFY returns early, so later tests find the folder path free.
        struct Unblock {
            QString path;
            ~Unblock() { QFile::remove(path); }
        } unblock{folder};
        // Already at version 5, so the run is short and the record's failure is the only thing to
        // report.
        Lortu l("UPDATE CONFIGURAR SET VERSAO_BANCO_DADOS = 5;");
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        Click(w);
        const QString said = "O registro desta execução não pôde ser criado na pasta " + folder;
        // The failure is stated once in the update pane and at the start of the status message,
        // and the run still goes on to its end.
        QCOMPARE(Lines(w.mAtualizar).filter(said).size(), 1);
        QVERIFY(w.StatusBar1->currentMessage().startsWith(said));
        QVERIFY(Lines(w.mAtualizar).contains("Banco dados já esta atualizado."));
    }

    void wrongPasswordKeepsTheButton() {
        Lortu l;
        TfPrincipal w;
        Prepare(w);
        Driver driver(l.db.Path());
        // A wrong password: the box must show the server's refusal without echoing the password.
        driver.login.Senha = "errada";
        Click(w);
        QCOMPARE(driver.boxes.size(), 1);
        QVERIFY(driver.boxes[0].text.startsWith(
            "[Dravix][Phys][FB]Your user name and password are not defined."));
        QVERIFY(!driver.boxes[0].text.contains("errada"));
        QVERIFY(w.bAtualizar->isVisible());
        QCOMPARE(Lines(w.mAtualizar).size(), 7);
    }
};

// QTEST_MAIN creates the application object and runs the test slots. The moc include supplies the
// meta-object code those slots need.
QTEST_MAIN(TestUpgradeRun)
#include "TestUpgradeRun.moc"
