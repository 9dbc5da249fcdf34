/*
 * Checks that SummarizeRehearsal turns a RehearsalOutcome and the versions to rehearse into
 * summary lines, plus a Failure message when a step would fail. Each step record reads as version,
 * milliseconds, the step's own error, the count of commands that would fail, and the first such
 * error. An empty Failure means the rehearsal passed.
 */
#include "upgrade/RehearsalSummary.h"

#include <QtTest>

using namespace abd;

// What the rehearsal says at its end, from what it measured.
class TestRehearsalSummary : public QObject {
    Q_OBJECT
private slots:
    void everyStepWouldApply() {
        RehearsalOutcome o;
        o.BackupMs = 2000;
        o.RestoreMs = 3000;
        // The estimate is the backup (2000), the steps (100+200+300+400 = 3000), the compaction's
        // backup (2000) and two restores of 3000, which gives 11000 ms.
        o.Steps = {{2, 100, {}, 0, {}}, {3, 200, {}, 0, {}}, {4, 300, {}, 0, {}}, {5, 400, {}, 0, {}}};
        const RehearsalSummary s = SummarizeRehearsal(o, {2, 3, 4, 5});
        QVERIFY(s.Failure.isEmpty());
        // The estimate: the backup, the steps, then the compaction's backup and its two restores.
        QCOMPARE(s.Lines,
                 (QStringList{
                     "Resumo do ensaio:", "Backup: 00:00:02.000", "Restauração na cópia: 00:00:03.000",
                     "Versão 2: seria aplicada (00:00:00.100).", "Versão 3: seria aplicada (00:00:00.200).",
                     "Versão 4: seria aplicada (00:00:00.300).", "Versão 5: seria aplicada (00:00:00.400).",
                     "Estimativa da atualização neste banco de dados: 00:00:11.000 (backup, "
                     "versões e compactação com a verificação).",
                     "Ensaio concluído: todas as versões seriam aplicadas."}));
    }

    void commandsThatWouldFailAreCountedOverTheSteps() {
        RehearsalOutcome o;
        o.Steps = {{4, 10, {}, 1, "unsuccessful metadata update"}, {5, 20, {}, 2, "table unknown"}};
        const RehearsalSummary s = SummarizeRehearsal(o, {4, 5});
        QVERIFY(s.Failure.isEmpty());
        // Failing commands do not fail their step, and the closing line adds 1 + 2 = 3 of them.
        // The first three lines are the header, the backup and the restore, hence mid(3, 2).
        QCOMPARE(
            s.Lines.mid(3, 2),
            (QStringList{"Versão 4: seria aplicada, mas 1 comando falharia (00:00:00.010); o primeiro erro: "
                         "unsuccessful metadata update",
                         "Versão 5: seria aplicada, mas 2 comandos falhariam (00:00:00.020); o primeiro "
                         "erro: table unknown"}));
        QCOMPARE(s.Lines.last(),
                 QStringLiteral("Ensaio concluído: as versões seriam aplicadas, mas 3 comandos "
                                "falhariam; veja as linhas ERROR no painel SQL."));
    }

    void aFailingStepEndsItAndTheRestAreNotTried() {
        RehearsalOutcome o;
        o.BackupMs = 1000;
        o.RestoreMs = 1000;
        o.Steps = {{2, 100, {}, 0, {}}, {3, 50, "attempt to store duplicate value", 0, {}}};
        // Only versions 2 and 3 have records, so 4 and 5 are listed as not rehearsed. The estimate
        // counts only the steps tried: 1000 + 100 + 50 + 1000 + 2 × 1000 = 4150 ms. No closing
        // "Ensaio concluído" line follows.
        const RehearsalSummary s = SummarizeRehearsal(o, {2, 3, 4, 5});
        QCOMPARE(s.Failure,
                 QStringLiteral("Ensaio: a versão 3 falharia. O banco de dados não foi alterado."));
        QCOMPARE(
            s.Lines.mid(3),
            (QStringList{"Versão 2: seria aplicada (00:00:00.100).",
                         "Versão 3: falharia (00:00:00.050): attempt to store duplicate value",
                         "Versão 4: não ensaiada, pois a versão 3 falharia.",
                         "Versão 5: não ensaiada, pois a versão 3 falharia.",
                         "Estimativa da atualização neste banco de dados: 00:00:04.150 (backup, versões e "
                         "compactação com a verificação)."}));
    }
};

QTEST_GUILESS_MAIN(TestRehearsalSummary)
#include "TestRehearsalSummary.moc"
