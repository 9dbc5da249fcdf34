// Saves PNG pictures of the main window and of the login dialog, rendered offscreen:
//   screenshots <folder>
#include "app/Application.h"
#include "app/TfLogin.h"
#include "app/TfPrincipal.h"
#include "upgrade/RunProgress.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <cstdio>

int main(int argc, char** argv) {
    // Setting the platform before the application object is built makes Qt render without a
    // display, so the tool runs on a machine with no screen; Qt reads the variable when the
    // application object is constructed.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    abd::Aplicacao app(argc, argv);
    // Without an argument the pictures go to "screenshots" under the working directory; mkpath
    // creates any missing parents and also succeeds when the folder already exists.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    abd::TfPrincipal main;
    main.show();
    // Running pending events lets layout and painting finish, so that grab() captures the laid-out
    // window.
    app.processEvents();
    const QString mainFile = folder + QStringLiteral("/principal.png");
    main.grab().save(mainFile);

    // Mid-run, as a person sees it: the lines so far, and the progress beside the status text.
    abd::TfPrincipal running;
    running.show();
    for (const char* line : {"-----------------", "Banco dados versão 1", "", "Backup versão 1", "",
                             "002 versão atualizada com sucesso."})
        running.mAtualizar->AppendLine(QString::fromUtf8(line));
    for (const char* line :
         {"Backup versão 1", "Backup:", "/var/lib/firebird/3.0/backup/LORTU.20241205.1402.versao.1.fbk",
          "05/12/2024 14:02:11.204 Início"})
        running.mBackup->AppendLine(QString::fromUtf8(line));
    running.mSQL->AppendLine(QStringLiteral("ALTER TRIGGER TR_HISTORICO_UPDATE_DELETE INACTIVE;"));
    // Hiding aAtualizar and showing pbProgresso with lProgresso puts the window in its mid-run
    // state for the picture.
    running.aAtualizar->setVisible(false);
    running.pbProgresso->show();
    running.lProgresso->show();
    running.pbProgresso->setValue(372);
    // 12 * 60000 is twelve minutes in milliseconds, handed with the step text to ProgressText for
    // the label.
    running.lProgresso->setText(abd::ProgressText(QStringLiteral("versão 3"), 12 * 60000));
    app.processEvents();
    const QString runningFile = folder + QStringLiteral("/progresso.png");
    running.grab().save(runningFile);

    abd::TfLogin login(&main);
    login.eServidor->setText(QStringLiteral("127.0.0.1"));
    login.eBancoDados->setText(QStringLiteral("LORTU"));
    login.eUsuario->setText(QStringLiteral("SYSDBA"));
    login.eSenha->setText(QStringLiteral("pomelarix"));
    login.show();
    app.processEvents();
    const QString loginFile = folder + QStringLiteral("/login.png");
    login.grab().save(loginFile);
    // The three paths go to standard output, one per line, in the order the pictures were saved.
    std::printf("%s\n%s\n%s\n", qPrintable(mainFile), qPrintable(runningFile), qPrintable(loginFile));
    return 0;
}
