/*
 * Tests the main window TfPrincipal and the login dialog TfLogin as a person would use them: their
 * texts, limits and focus order, how keys move focus or close the dialog, how the callbacks add
 * lines to the log panes, and the text of the error box. Each slot builds its own windows. The one
 * piece of shared state is LogPane's clock, which PaneClock freezes so that paint timing depends
 * only on what the test advances. Modal dialogs block inside their own event loop, so OnNextModal
 * must be armed before the call that opens one, and its check then runs from inside that loop.
 */
#include "app/Application.h"
#include "app/LogPane.h"
#include "app/TfLogin.h"
#include "app/TfPrincipal.h"
#include "firebird/Failure.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QtTest>

using namespace abd;

namespace {
/// Runs `check` on the next modal widget that appears, then closes it.
void OnNextModal(const std::function<void(QWidget*)>& check) {
    // The timer has no parent and deletes itself once it has found a modal widget. Until then it
    // polls every 20 ms, from any event loop that is running, including a dialog's own nested
    // loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopping comes before the check, because a check that sends keys or accepts the box
            // may process events; a tick during the check would otherwise run it a second time on
            // the same modal widget.
            timer->stop();
            timer->deleteLater();
            check(w);
        }
    });
    timer->start(20);
}

// Sends a single key press and release to `w`, with no modifiers unless some are given.
void SendKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w, key, mods);
}

/// The panes' clock, stopped, for as long as this lives: time passes only when the test says so.
class PaneClock {
public:
    // The installed function reads `now_` through `this`, so LogPane sees every later Advance. The
    // clock starts at 0 and moves only when the test calls Advance.
    PaneClock() {
        LogPane::SetClock([this] { return now_; });
    }
    ~PaneClock() { LogPane::SetClock({}); }
    // Copying is deleted because LogPane holds a pointer to this very object. Moves are not
    // declared either, so the clock can never be read through a copy.
    PaneClock(const PaneClock&) = delete;
    PaneClock& operator=(const PaneClock&) = delete;
    // For example, Advance(LogPane::kPaintIntervalMs) makes a full paint interval pass between two
    // callbacks, with no real time passing.
    void Advance(qint64 ms) { now_ += ms; }

private:
    qint64 now_ = 0;
};
} // namespace

// Every slot creates its widgets on the stack. A dialog is therefore gone, and its result already
// read, before the next slot starts.
class TestWindows : public QObject {
    Q_OBJECT
private slots:
    // Checks the state at start: seven instruction lines, the heading of each pane, an empty
    // status bar, both menu marks on, and focus on bAtualizar.
    void mainWindowAtStart() {
        TfPrincipal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Atualizar Banco Dados"));
        const QStringList lines = w.mAtualizar->Text().split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("1. Atualizar banco de dados para versão 5;"));
        QCOMPARE(lines[5],
                 QStringLiteral(
                     "6. Clique no botão atualizar somente após executar os itens acima (usuário sysdba); "));
        QCOMPARE(
            lines[6],
            QStringLiteral("7. Compactar o banco de dados (Arquivo, Banco Dados, Ferramentas, Compactar)."));
        QCOMPARE(w.mBackup->Text(), QStringLiteral("Backup versão anterior."));
        QCOMPARE(w.mCompactar->Text(), QStringLiteral("Compactar: Backup Versão Atual e Restaurar"));
        QCOMPARE(w.mSQL->Text(), QStringLiteral("SQL: Atualizado"));
        QVERIFY(w.StatusBar1->currentMessage().isEmpty());
        QVERIFY(w.miBackup->isChecked() && w.miCompactar->isChecked());
        // The two check items, then, apart, the rehearsal.
        const QList<QAction*> menu = w.pmBase->actions();
        QCOMPARE(menu.size(), 4);
        QCOMPARE(menu.mid(0, 2), (QList<QAction*>{w.miBackup, w.miCompactar}));
        QVERIFY(menu[2]->isSeparator());
        QCOMPARE(menu[3], w.miEnsaiar);
        QVERIFY(!w.miEnsaiar->isCheckable());
        QCOMPARE(w.alBase, (QList<QAction*>{w.aBackup, w.aCompactar, w.aAtualizar}));
        QCOMPARE(w.bAtualizar->text(), QStringLiteral("&Atualizar"));
        QCOMPARE(w.aBackup->toolTip(), QStringLiteral("Backup"));
        QCOMPARE(QApplication::focusWidget(), w.bAtualizar);
        for (QPlainTextEdit* p : {w.mAtualizar, w.mBackup, w.mCompactar, w.mSQL}) {
            QVERIFY(p->isReadOnly());
            QCOMPARE(p->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        }
        // Tab order: mAtualizar, mBackup, bAtualizar, mCompactar, mSQL.
        w.mAtualizar->setFocus();
        // Focus starts on mAtualizar. Each Tab press must move it to the next widget in the list,
        // so bAtualizar comes between the two upper panes and the two lower ones.
        for (QWidget* expected :
             std::initializer_list<QWidget*>{w.mBackup, w.bAtualizar, w.mCompactar, w.mSQL}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), expected);
        }

        // Choosing a menu item toggles its mark and nothing else.
        w.miBackup->trigger();
        // trigger() flips a checkable action. Only miBackup changes; miCompactar keeps its mark.
        QVERIFY(!w.miBackup->isChecked());
        QVERIFY(w.miCompactar->isChecked());
    }

    void callbacksAppendLines() {
        PaneClock clock;
        TfPrincipal w;
        w.ConsolePut("primeira");
        w.ConsolePut("segunda\r\nlinha");
        QCOMPARE(w.mSQL->Text(), QStringLiteral("SQL: Atualizado\nprimeira\nsegunda\nlinha"));
        QCOMPARE(w.StatusBar1->currentMessage(), QStringLiteral("segunda\r\nlinha"));
        w.ConsolePut(QString());
        QCOMPARE(w.mSQL->Text(), QStringLiteral("SQL: Atualizado\nprimeira\nsegunda\nlinha\n"));
        // An echo ends with the CR after its terminator: still one line, whether or not more lines follow in
        // the same burst; a CR inside a text breaks the line as the text engine does.
        w.ConsolePut("UPDATE T SET N = 1;\r");
        // The empty put left the text ending "linha\n". The echo then adds "UPDATE T SET N = 1;"
        // on a new line and drops its trailing CR, which gives "linha\n\nUPDATE T SET N = 1;".
        QCOMPARE(w.mSQL->Text(),
                 QStringLiteral("SQL: Atualizado\nprimeira\nsegunda\nlinha\n\nUPDATE T SET N = 1;"));
        // A CR inside the text splits it, so "a\rb" becomes the two lines "a" and "b".
        w.ConsolePut("a\rb");
        // A full paint interval passes between "a\rb" and "fim". The lines must still appear in
        // order, with no line lost or merged.
        clock.Advance(LogPane::kPaintIntervalMs);
        w.ConsolePut("fim");
        QVERIFY(w.mSQL->Text().endsWith("UPDATE T SET N = 1;\na\nb\nfim"));
        // The backup pane keeps the trailing blank of "gbak: x ". The empty put that follows adds
        // one empty line, so the text ends "gbak: x \n".
        w.ProgressBackup("gbak: x ");
        w.ProgressBackup(QString());
        QCOMPARE(w.mBackup->Text(), QStringLiteral("Backup versão anterior.\ngbak: x \n"));
        w.ProgressCompactar("c");
        QCOMPARE(w.mCompactar->Text(), QStringLiteral("Compactar: Backup Versão Atual e Restaurar\nc"));
    }

    // Counts paint events on mSQL's viewport to show the pacing. The first line after a quiet
    // moment is painted at once. A burst that arrives while the frozen clock stands still is
    // painted only when the event loop runs again.
    void panesPaintBurstsTogether() {
        TfPrincipal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        struct PaintCounter : QObject {
            int paints = 0;
            // The filter returns false, so every paint still reaches the viewport; it only counts
            // them.
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        w.mSQL->viewport()->installEventFilter(&counter);
        // No event loop runs between these lines. After a quiet moment a line is painted before the callback
        // returns; the lines of a burst, with no time passing, are painted together once the event loop runs
        // again.
        PaneClock clock;
        // The first line comes after a quiet moment, so it is painted before ConsolePut returns,
        // with no event loop running.
        w.ConsolePut("uma linha");
        QCOMPARE(counter.paints, 1);
        // No time passes between these fifty lines, so none of them is painted synchronously and
        // the count stays at 1.
        for (int i = 0; i < 50; ++i)
            w.ConsolePut(QStringLiteral("linha %1").arg(i));
        QCOMPARE(counter.paints, 1);
        const int before = counter.paints;
        // QTRY_VERIFY spins the event loop until the last line is in the document. Only then may
        // the delayed paint happen, so the count must rise above its earlier value.
        QTRY_VERIFY(
            w.mSQL->toPlainText().endsWith("linha 49")); // in the document itself, not only in a buffer
        QVERIFY(counter.paints > before);
    }

    // A message that ends in a letter gets a full stop added. One that already ends in ")" or "."
    // is shown unchanged.
    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Erro Restaurar"
                                << "Erro Restaurar.";
        QTest::newRow("paren") << "Não é possível converter tipo de variant (Null) em tipo (Integer)"
                               << "Não é possível converter tipo de variant (Null) em tipo (Integer)";
        QTest::newRow("stop") << "x."
                              << "x.";
    }
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(std::make_exception_ptr(Failure(message))), shown);
    }

    // std::throw_with_nested wraps "interna" inside "externa". The box shows the innermost
    // message, with a stop added. A SilentAbort gives empty text.
    void errorBoxUsesInnermostMessageAndSilentAbort() {
        std::exception_ptr nested;
        try {
            try {
                throw Failure("interna");
            } catch (...) {
                std::throw_with_nested(Failure("externa"));
            }
        } catch (...) {
            nested = std::current_exception();
        }
        QCOMPARE(ErrorBoxText(nested), QStringLiteral("interna."));
        QVERIFY(ErrorBoxText(std::make_exception_ptr(SilentAbort())).isEmpty());
    }

    // OnNextModal is armed first because RunGuarded shows the box modally and blocks until it
    // closes. The check copies out the box's title, text, icon and button count, then accepts the
    // box so that RunGuarded returns.
    void errorBoxFromAHandler() {
        TfPrincipal w;
        w.show();
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failure here returns only from the lambda. The captured values then stay empty, so
            // the comparisons after RunGuarded fail as well.
            QVERIFY(box);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons().size();
            box->accept();
        });
        RunGuarded([] { throw Failure("Erro Backup"); });
        QCOMPARE(caption, QStringLiteral("Atualizar Banco Dados"));
        QCOMPARE(text, QStringLiteral("Erro Backup."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
        QVERIFY(w.isVisible());
    }

    // Checks the dialog's fixed layout: the field limits 31, 70, 31 and 32, masked echo with '*'
    // in the password field, the buddy label of each accelerator, and OK disabled while all four
    // fields are empty.
    void loginDialogLayout() {
        TfLogin d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Login"));
        QCOMPARE(d.eServidor->maxLength(), 31);
        QCOMPARE(d.eBancoDados->maxLength(), 70);
        QCOMPARE(d.eUsuario->maxLength(), 31);
        QCOMPARE(d.eSenha->maxLength(), 32);
        QCOMPARE(d.eSenha->echoMode(), QLineEdit::Password);
        QVERIFY(d.eServidor->toolTip().startsWith("IP ou nome do servidor. Exemplo: "));
        // The server tooltip gives several examples, joined by ", " and a final " e ".
        QVERIFY(d.eServidor->toolTip().contains(", ") && d.eServidor->toolTip().contains(" e "));
        QCOMPARE(d.eBancoDados->toolTip(),
                 QStringLiteral("Apelido ou pasta e nome do banco de dados. Exemplo: tessoral, teste e "
                                "C:\\Arquivos de programas\\Tessoral\\Banco Dados\\Tessoral.fdb"));
        QCOMPARE(d.lServidor->text(), QStringLiteral("Ser&vidor"));
        QCOMPARE(d.lServidor->buddy(), static_cast<QWidget*>(d.eServidor));
        QCOMPARE(d.lUsuario->text(), QStringLiteral("&Usuário"));
        QCOMPARE(d.bOK->text(), QStringLiteral("OK"));
        QCOMPARE(d.bCancelar->text(), QStringLiteral("Cancelar"));
        QVERIFY(!d.bOK->isEnabled()); // four empty fields
        QCOMPARE(d.eSenha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d.eSenha),
                 int('*'));
    }

    // Three fields are filled and the password is empty, so OK starts disabled. While it is
    // disabled, Enter and Down move focus forward, even with Shift held. Up moves focus back, and
    // from eServidor it wraps round to bCancelar.
    void loginFocusEnterAndArrows() {
        TfLogin d;
        d.eServidor->setText("127.0.0.1");
        d.eBancoDados->setText("LORTU");
        d.eUsuario->setText("SYSDBA");
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eUsuario));
        QVERIFY(!d.bOK->isEnabled());
        // OK disabled: Enter and Down move on, Up moves back, wrapping around at the first field.
        SendKey(d.eUsuario, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eSenha));
        SendKey(d.eSenha, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eUsuario));
        SendKey(d.eUsuario, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eSenha));
        d.eServidor->setFocus();
        SendKey(d.eServidor, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.bCancelar));
        QVERIFY(d.isVisible());
        // A password of one blank enables OK; Enter in a field then confirms.
        d.eSenha->setFocus();
        SendKey(d.eSenha, Qt::Key_Space);
        QVERIFY(d.bOK->isEnabled());
        // A server of blanks alone names no server.
        d.eServidor->setText(QStringLiteral("   "));
        QVERIFY(!d.bOK->isEnabled());
        d.eServidor->setText(QStringLiteral(" 10.0.0.5/3051 "));
        QVERIFY(d.bOK->isEnabled());
        // OK is now enabled, so Enter in a field accepts the dialog and hides it.
        SendKey(d.eSenha, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    // With all four fields filled, the keypad Enter key in a middle field confirms just as Return
    // does.
    void defaultsFilledConfirmOnEnter() {
        TfLogin d;
        d.eServidor->setText("127.0.0.1");
        d.eBancoDados->setText("LORTU");
        d.eUsuario->setText("SYSDBA");
        d.eSenha->setText("pomelarix");
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QVERIFY(d.bOK->isEnabled());
        SendKey(d.eUsuario, Qt::Key_Enter);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.isVisible());
    }

    // A result of -1 means the dialog stays open. focusAfter then names, by objectName, the widget
    // that must hold focus afterwards.
    void loginEnter_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("result"); // -1: the dialog stays open
        QTest::addColumn<QString>("focusAfter");
        QTest::newRow("on OK") << "bOK" << true << 0 << int(QDialog::Accepted) << "";
        QTest::newRow("on Cancelar, OK enabled") << "bCancelar" << true << 0 << int(QDialog::Rejected) << "";
        QTest::newRow("on Cancelar, OK disabled")
            << "bCancelar" << false << 0 << int(QDialog::Rejected) << "";
        QTest::newRow("Shift+Enter in a field")
            << "eUsuario" << true << int(Qt::ShiftModifier) << int(QDialog::Accepted) << "";
        QTest::newRow("Ctrl+Enter in a field")
            << "eUsuario" << true << int(Qt::ControlModifier) << int(QDialog::Accepted) << "";
        QTest::newRow("Shift+Enter, OK disabled")
            << "eUsuario" << false << int(Qt::ShiftModifier) << -1 << "eSenha";
        // Enter in the last field moves focus to bCancelar. OK is skipped because it is disabled.
        QTest::newRow("Enter in the last field, OK disabled") << "eSenha" << false << 0 << -1 << "bCancelar";
    }
    void loginEnter() {
        QFETCH(QString, focus);
        QFETCH(bool, okEnabled);
        QFETCH(int, modifiers);
        QFETCH(int, result);
        QFETCH(QString, focusAfter);
        TfLogin d;
        d.eServidor->setText("127.0.0.1");
        // Emptying only the database field is enough to leave OK disabled.
        d.eBancoDados->setText(okEnabled ? "LORTU" : "");
        d.eUsuario->setText("SYSDBA");
        d.eSenha->setText("x");
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(d.bOK->isEnabled(), okEnabled);
        // The widget is found by objectName, so every name in the table must match a child of the
        // dialog.
        auto* target = d.findChild<QWidget*>(focus);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        SendKey(target, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        if (result < 0) {
            QVERIFY(d.isVisible());
            QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
        } else {
            QVERIFY(!d.isVisible());
            QCOMPARE(d.result(), result);
        }
    }

    // Typing past a field's maximum is cut off: 40 keys give 31 characters, 80 give 70, and 40
    // give 32.
    void loginLengthsAndAccelerators() {
        TfLogin d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.eServidor->setFocus();
        QTest::keyClicks(d.eServidor, QString(40, 'a'));
        QCOMPARE(d.eServidor->text().size(), 31);
        QTest::keyClicks(d.eBancoDados, QString(80, 'b'));
        QCOMPARE(d.eBancoDados->text().size(), 70);
        QTest::keyClicks(d.eSenha, QString(40, 'c'));
        QCOMPARE(d.eSenha->text().size(), 32);
        // Non-ASCII characters one by one (keyClicks would abort on them).
        d.eUsuario->setFocus();
        // QTest::sendKeyEvent carries the character as text with Qt::Key_unknown, which delivers
        // "ç" without a key code.
        QTest::sendKeyEvent(QTest::Click, d.eUsuario, Qt::Key_unknown, QStringLiteral("ç"), Qt::NoModifier);
        QCOMPARE(d.eUsuario->text(), QStringLiteral("ç"));
        // Alt+V reaches eServidor through its label "Ser&vidor". Alt+S reaches eSenha in the same
        // way.
        QTest::keyClick(&d, Qt::Key_V, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eServidor));
        QTest::keyClick(&d, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.eSenha));
        // Emptying one field disables OK.
        QVERIFY(d.bOK->isEnabled());
        d.eBancoDados->clear();
        QVERIFY(!d.bOK->isEnabled());
    }

    void loginCancelPaths_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("escape") << 0;
        QTest::newRow("cancel button") << 1;
        QTest::newRow("close button") << 2;
    }
    void loginCancelPaths() {
        QFETCH(int, how);
        TfLogin d;
        d.eServidor->setText("a");
        d.eBancoDados->setText("b");
        d.eUsuario->setText("c");
        d.eSenha->setText("d");
        // The action is scheduled before exec() so that it runs inside the dialog's own loop.
        // Escape, the Cancelar button and closing the dialog must each end exec() with Rejected.
        QTimer::singleShot(50, [&] {
            if (how == 0)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (how == 1)
                d.bCancelar->click();
            else
                d.close();
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
    }

    // Cancelling the login started by bAtualizar must start no run. The button stays visible, and
    // the instructions keep their seven lines.
    void enterOnCancelarStartsNoRun() {
        TfPrincipal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        OnNextModal([](QWidget* modal) {
            // From the user field, as a person would: Tab to the password, to OK, to Cancelar; then Enter.
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(qobject_cast<TfLogin*>(modal)->bCancelar));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        // The login dialog opens from within this click, which is why OnNextModal was armed before
        // it.
        w.bAtualizar->click();
        QVERIFY(!w.RunActive());
        QVERIFY(w.bAtualizar->isVisible());
        QCOMPARE(w.mAtualizar->Text().split('\n').size(), 7);
    }

    // Down and Return inside a read-only pane are not taken by the window. Focus stays in mBackup,
    // and nothing starts.
    void mainWindowHasNoKeyPreview() {
        TfPrincipal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.mBackup->setFocus();
        SendKey(w.mBackup, Qt::Key_Down);
        SendKey(w.mBackup, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.mBackup));
        QVERIFY(w.bAtualizar->isVisible());
    }
};

// QTEST_MAIN builds a full QApplication, which the shown and focused widgets need.
QTEST_MAIN(TestWindows)
#include "TestWindows.moc"
