#include "app/Program.h"

#include "app/Application.h"
#include "app/TfPrincipal.h"
#include "firebird/ClientLibrary.h"
#include "startup/Process.h"
#include "startup/StopSignals.h"

#include <QSessionManager>
#include <cstdio>

namespace abd {

int RunProgram(int argc, char** argv, const std::function<void(TfPrincipal&)>& started) {
    os::PrepareProcess();
    // The handlers come first: from here on a signal ends the program in order, never half-way.
    StopSignals::InstallHandlers();
    Aplicacao app(argc, argv);
    TfPrincipal fPrincipal;
    QObject::connect(&StopSignals::Instance(), &StopSignals::Received, &fPrincipal, [&](int signal) {
        // Whoever sent the signal is not there to answer a box.
        SetEnding();
        fPrincipal.RequestEnd(QStringLiteral("sinal ") + StopSignals::Name(signal));
    });
    // The system asks before the user's session ends: while a run works the answer is no, and the run is
    // asked to end in order, as for a close.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &fPrincipal, [&](QSessionManager& manager) {
        if (!fPrincipal.Session().Running())
            return;
        if (manager.allowsInteraction())
            manager.cancel();
        SetEnding();
        fPrincipal.RequestEnd(QStringLiteral("fim da sessão do usuário"));
    });
    // A server that stopped answering: the window may be gone already, the text goes to standard error.
    fPrincipal.Session().OnAbandon = [&](const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(AppTitle()), os::TerminalText(text).constData());
        std::fflush(stderr);
        return 1;
    };
    fPrincipal.show();
    if (started)
        started(fPrincipal);
    const int result = app.exec();
    // The connection's last close; a failure there is still shown.
    RunGuarded([&] { fPrincipal.EndSession(); });
    ClientLibrary::Shutdown();
    StopSignals::ProgramEnded();
    return result;
}

} // namespace abd
