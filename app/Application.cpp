/*
 * Routes exceptions that escape a handler or an event to one error box, which becomes a line on
 * standard error once SetEnding has been called. The application object catches exceptions at
 * event delivery and passes them on to that box. SqlWaitCursor keeps one busy override cursor up
 * across passes that follow each other closely. Show raises it once, and HideAfter lowers it only
 * if no later call came in the meantime.
 */
#include "app/Application.h"

#include "firebird/Errors.h"
#include "firebird/Failure.h"
#include "startup/Process.h"
#include "startup/Translations.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace abd {

QString AppTitle() {
    return QStringLiteral("Atualizar Banco Dados");
}

namespace {
bool g_ending = false;
}

void SetEnding() {
    g_ending = true;
}

void ShowErrorBox(std::exception_ptr error) {
    const QString text = ErrorBoxText(error);
    // An empty text from a silent abort shows nothing; an empty text from any other error still
    // opens the box.
    if (text.isEmpty() && IsSilentAbort(error))
        return;
    if (g_ending) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(AppTitle()), os::TerminalText(text).constData());
        return;
    }
    QMessageBox box(QMessageBox::Critical, AppTitle(), text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ShowErrorBox(std::current_exception());
    }
}

Aplicacao::Aplicacao(int& argc, char** argv) : QApplication(argc, argv) {
    // The records of the runs live in this application's data folder, shared with the terminal program.
    setApplicationName(QStringLiteral("atualizar-banco-dados"));
    // Qt's own buttons speak Brazilian Portuguese; dates, times and upper case follow the system's locale.
    LoadTranslations();
}

void Aplicacao::LoadTranslations() {
    InstallQtTranslations(*this);
}

bool Aplicacao::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowErrorBox(std::current_exception());
        // Returning false reports the event as unhandled, and the event loop keeps running.
        return false;
    }
}

SqlWaitCursor::~SqlWaitCursor() {
    if (shown_)
        QApplication::restoreOverrideCursor();
}

void SqlWaitCursor::Show() {
    ++generation_;
    if (!shown_) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        shown_ = true;
    }
}

void SqlWaitCursor::HideAfter(int milliseconds) {
    // Each call moves the generation on, so a timer acts only if it is still the latest. Show (1),
    // HideAfter(50) (2, captured), then Show (3) within 50 ms: the timer sees 2 against 3 and
    // leaves the cursor up.
    const int generation = ++generation_;
    QTimer::singleShot(milliseconds, &timerContext_, [this, generation] {
        if (generation == generation_ && shown_) {
            QApplication::restoreOverrideCursor();
            shown_ = false;
        }
    });
}

} // namespace abd
