/*
 * Drives a shown main window through a run in tests: a Driver polls every 10 ms for the active
 * modal widget, filling or cancelling the login dialog and recording, then closing, each message
 * box. Handled widgets are kept as guarded pointers so each one is acted on once. Free helpers pin
 * the upgrade clock, hook the run's log lines, prepare the window's options, click the update
 * button and wait for the run to end, and gather all visible text for checks.
 */
#include "tests/upgrade/WindowDriver.h"

#include "app/TfLogin.h"
#include "app/TfPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <memory>

namespace abd::test {

Driver::Driver(const QString& database)
    : Driver(LoginValues{Host(), database, QStringLiteral("SYSDBA"), Password()}) {}

Driver::Driver(const LoginValues& values) : login(values) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
}

void Driver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal stays active across many polls, so one already in handled_ is skipped and never
    // filled or closed twice.
    if (!modal || handled_.contains(QPointer<QWidget>(modal)))
        return;
    handled_ << modal;
    if (auto* d = qobject_cast<TfLogin*>(modal)) {
        if (cancel) {
            d->reject();
            return;
        }
        d->eServidor->setText(login.Servidor);
        d->eBancoDados->setText(login.BancoDados);
        d->eUsuario->setText(login.Usuario);
        d->eSenha->setText(login.Senha);
        // The fields are set before OK is clicked, so the dialog acts on the test's values.
        d->bOK->click();
    } else if (auto* b = qobject_cast<QMessageBox*>(modal)) {
        boxes << Box{b->windowTitle(), b->text(), b->icon(), b->frameGeometry()};
        // The box is recorded before OnBox sees it, so a handler can read boxes.last() as well as
        // its argument.
        if (OnBox)
            OnBox(boxes.last());
        // The first listed button is clicked whatever its role.
        b->buttons().first()->click();
    }
}

QStringList Lines(LogPane* pane) {
    return pane->Text().split('\n');
}

QStringList Added(LogPane* pane, int initial) {
    return Lines(pane).mid(initial);
}

QDateTime Pinned(int n) {
    // Call n gives the base time plus 61·n seconds: n = 0 is the base itself, n = 2 comes 122
    // seconds later.
    return QDateTime(QDate(2024, 1, 31), QTime(14, 5)).addSecs(61 * n);
}

void PinClock(TfPrincipal& w) {
    auto calls = std::make_shared<int>(0);
    // The counter is shared by every copy of the lambda, so each call of Now moves one step on.
    w.Upgrade().Now = [calls] { return Pinned((*calls)++); };
}

void OnLine(TfPrincipal& w, Pane pane, const QString& prefix, std::function<void()> action) {
    // done is shared with the tap, so the action fires only for the first matching line; the tap
    // stays installed but does nothing afterwards.
    auto done = std::make_shared<bool>(false);
    w.Session().SetLineTap([pane, prefix, action, done](Pane p, const QString& line) {
        if (!*done && p == pane && line.startsWith(prefix)) {
            *done = true;
            action();
        }
    });
}

void OnWindowThread(TfPrincipal& w, const std::function<void()>& action) {
    // BlockingQueuedConnection waits until the action has run; calling it from the window's own
    // thread would deadlock, so it suits code on the run's thread.
    QMetaObject::invokeMethod(&w, action, Qt::BlockingQueuedConnection);
}

void Prepare(TfPrincipal& w, bool backup, bool compactar) {
    w.show();
    w.miBackup->setChecked(backup);
    w.miCompactar->setChecked(compactar);
    // A 50 ms pause keeps runs that retry a connection short.
    w.Upgrade().sqlcPrincipal.SetReconnectPause(50);
}

void Click(TfPrincipal& w) {
    if (!w.bAtualizar->isVisible())
        qFatal("the update button is gone");
    w.bAtualizar->click();
    // The run goes on its own thread while the window's event loop runs here.
    if (!QTest::qWaitFor([&] { return !w.RunActive(); }, 600000))
        qFatal("the run did not end");
}

QString AllVisibleText(TfPrincipal& w, const QList<Box>& boxes) {
    // The texts are joined without separators, so the result suits substring searches only.
    QString all = w.mAtualizar->Text() + w.mBackup->Text() + w.mCompactar->Text() + w.mSQL->Text() +
                  w.StatusBar1->currentMessage();
    for (const Box& b : boxes)
        all += b.caption + b.text;
    return all;
}

} // namespace abd::test
