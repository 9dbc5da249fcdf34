#include "console/ConsoleProgram.h"

#include "console/ConsoleHost.h"
#include "console/Terminal.h"
#include "firebird/ClientLibrary.h"
#include "firebird/Errors.h"
#include "firebird/ParamBlocks.h"
#include "startup/Process.h"
#include "startup/StopSignals.h"
#include "startup/Translations.h"
#include "upgrade/RunSession.h"
#include "upgrade/UpgradeScripts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <optional>

namespace abd {

namespace {

/// How long the program's end waits for a reader of its standard output.
constexpr std::chrono::seconds kOutputBound{5};

void Error(const QString& text) {
    // On a terminal, over the progress line, which the next progress writes again below.
    static const bool terminal = os::ErrorIsTerminal();
    std::fprintf(stderr, "%s%s\n", terminal ? "\r\x1b[K" : "", os::TerminalText(text).constData());
    std::fflush(stderr);
}

// One literal a line, as the help prints them; %1 is the version the program brings the database to, %2
// the first step's.
const char* kDescription =
    "Atualiza o banco de dados do Lortu para a versão %1, como o botão Atualizar da janela: conta as\n"
    "conexões do servidor e recusa enquanto houver alguma, deixa o banco em manutenção até o fim, lê a\n"
    "versão, faz o backup, aplica as versões %2 a %1 e compacta o banco. Cada linha que a janela mostraria\n"
    "sai na saída padrão, precedida do nome do seu painel; as falhas, como a caixa de erro as mostraria,\n"
    "saem na saída de erro.\n"
    "\n"
    "A senha nunca vem da linha de comando: vem da variável de ambiente ISC_PASSWORD ou é pedida no\n"
    "terminal, sem eco.\n"
    "\n"
    "Códigos de saída:\n"
    "  0  concluído, ou o banco já estava na versão %1\n"
    "  1  outra falha (servidor inacessível, login recusado, uma consulta)\n"
    "  2  opções inválidas, ou nenhuma senha disponível\n"
    "  3  recusado: há usuários conectados, ou o banco está em manutenção feita por outro; nada foi feito\n"
    "  4  uma versão falhou: o banco ficou na versão anterior\n"
    "  5  o backup ou a compactação falhou\n"
    "  6  concluído, mas comandos das versões falharam e não foram aplicados (veja as linhas ERROR)\n"
    "  Com --ensaio: 0 se todas as versões seriam aplicadas sem erro, 6 se seriam aplicadas mas comandos\n"
    "     falhariam, 4 se uma falharia, 5 se o backup ou a restauração do ensaio falhou; os outros\n"
    "     como acima\n"
    "  128 + sinal  interrompido por SIGTERM (143), SIGINT (130) ou SIGHUP (129); a saída padrão fechada\n"
    "               (um pager encerrado, uma sessão SSH que caiu) conta como SIGHUP (129)";

/// An option's value, held to the login dialog's length.
bool Fill(QString& field, const QCommandLineParser& parser, const QCommandLineOption& option, int maxLength,
          bool server = false) {
    if (!parser.isSet(option))
        return true;
    field = parser.value(option);
    const QString name = QStringLiteral("--") + option.names().constFirst();
    // A server of blanks alone names no server.
    if (field.isEmpty() || (server && ParseServer(field).Host.isEmpty())) {
        Error(QStringLiteral("%1 não pode ficar vazio.").arg(name));
        return false;
    }
    if (field.size() > maxLength) {
        Error(QStringLiteral("%1 aceita no máximo %2 caracteres.").arg(name).arg(maxLength));
        return false;
    }
    return true;
}

} // namespace

int RunConsole(int argc, char** argv) {
    os::PrepareProcess();
    // The handlers come first: from here on a signal ends the program in order, never half-way.
    StopSignals::InstallHandlers();
    StopSignals::WatchSessionEnd();
    os::PrepareStreams();
    QCoreApplication app(argc, argv);
    // The records of the runs live in the same data folder as the window's.
    QCoreApplication::setApplicationName(QStringLiteral("atualizar-banco-dados"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ABD_VERSION));
    InstallQtTranslations(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QString::fromUtf8(kDescription)
            .arg(QString::number(TargetVersion()), QString::number(UpgradeSteps().front().Version)));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const LoginValues defaults = UpgradeRun::DefaultLogin();
    const QCommandLineOption servidor(
        QStringLiteral("servidor"),
        QStringLiteral("IP ou nome do servidor (padrão: %1).").arg(defaults.Servidor),
        QStringLiteral("servidor"));
    const QCommandLineOption bancoDados(
        QStringLiteral("banco-dados"),
        QStringLiteral("Apelido ou pasta e nome do banco de dados (padrão: %1).").arg(defaults.BancoDados),
        QStringLiteral("banco"));
    const QCommandLineOption usuario(QStringLiteral("usuario"),
                                     QStringLiteral("Usuário (padrão: %1).").arg(defaults.Usuario),
                                     QStringLiteral("usuario"));
    const QCommandLineOption semBackup(QStringLiteral("sem-backup"),
                                       QStringLiteral("Não faz o backup antes das versões."));
    const QCommandLineOption semCompactar(QStringLiteral("sem-compactar"),
                                          QStringLiteral("Não compacta o banco no fim."));
    const QCommandLineOption ensaio(
        QStringLiteral("ensaio"),
        QStringLiteral(
            "Ensaia a atualização numa cópia do banco de dados, mesmo com usuários conectados: o banco só "
            "é lido (um backup sem coleta de lixo), as versões são aplicadas numa restauração dele, "
            "apagada no fim, e um resumo diz o que cada versão faria e quanto a atualização levaria."));
    parser.addOptions({servidor, bancoDados, usuario, semBackup, semCompactar, ensaio});

    if (!parser.parse(app.arguments())) {
        Error(parser.errorText() + QStringLiteral("\nUse --help para ver as opções."));
        return kStatusUsage;
    }
    if (parser.isSet(help)) {
        std::printf("%s", os::TerminalText(parser.helpText()).constData());
        return kStatusConcluded;
    }
    if (parser.isSet(version)) {
        std::printf("atualizar-banco-dados-console %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return kStatusConcluded;
    }
    if (!parser.positionalArguments().isEmpty()) {
        Error(QStringLiteral("Argumento desconhecido: %1\nUse --help para ver as opções.")
                  .arg(parser.positionalArguments().constFirst()));
        return kStatusUsage;
    }

    LoginValues login = defaults;
    if (!Fill(login.Servidor, parser, servidor, 31, true) ||
        !Fill(login.BancoDados, parser, bancoDados, 70) || !Fill(login.Usuario, parser, usuario, 31))
        return kStatusUsage;
    login.Senha = qEnvironmentVariable("ISC_PASSWORD");
    if (login.Senha.isEmpty()) {
        const os::Prompted typed =
            os::AskPassword(QStringLiteral("Senha de %1 em %2: ").arg(login.Usuario, login.Servidor));
        if (typed.signal)
            return 128 + typed.signal;
        if (typed.ended) {
            Error(QStringLiteral("Nenhuma senha: a entrada terminou antes do Enter. Nada foi feito."));
            return kStatusUsage;
        }
        if (!typed.password) {
            Error(QStringLiteral(
                "Nenhuma senha: defina a variável de ambiente ISC_PASSWORD ou execute o programa "
                "num terminal, onde ela é pedida."));
            return kStatusUsage;
        }
        login.Senha = *typed.password;
    }
    if (login.Senha.isEmpty() || login.Senha.size() > 32) {
        Error(QStringLiteral("A senha deve ter de 1 a 32 caracteres."));
        return kStatusUsage;
    }

    ConsoleHost host;
    RunSession session(host);
    int signalled = 0;
    QObject::connect(&StopSignals::Instance(), &StopSignals::Received, &session, [&](int signal) {
        if (!session.Running())
            return;
        if (!signalled) {
            signalled = signal;
            Error(QStringLiteral(
                      "%1 recebido: a atualização para assim que puder; um backup ou uma restauração em "
                      "andamento vai até o fim.")
                      .arg(StopSignals::Name(signal)));
        }
        session.RequestStop(QStringLiteral("sinal ") + StopSignals::Name(signal));
    });
    // Nobody reads the output any more: the program ends as for a hang-up.
    host.OnOutputGone = [&] {
        if (!session.Running())
            return;
        if (!signalled) {
            signalled = StopSignals::kHangUp;
            Error(QStringLiteral(
                "A saída padrão foi fechada: a atualização para assim que puder, como para SIGHUP; "
                "um backup ou uma restauração em andamento vai até o fim."));
        }
        session.RequestStop(QStringLiteral("saída padrão fechada"));
    };
    session.OnAbandon = [&](const QString& text) {
        StopSignals::HoldSessionEnd(QString());
        // The process ends around the threads that wait on the server: the lines the writer still holds go
        // first, within a bound (the record has them all).
        host.FinishOutput(kOutputBound);
        Error(text);
        // The process ends without its exit handlers.
        os::RestoreStreams();
        return signalled ? 128 + signalled : kStatusFailed;
    };
    host.OnEnded = [&](std::exception_ptr error) {
        StopSignals::HoldSessionEnd(QString());
        if (!error) {
            QCoreApplication::exit(host.Refused()                       ? kStatusRefused
                                   : session.Run().FailedCommands() > 0 ? kStatusCommandsFailed
                                                                        : kStatusConcluded);
            return;
        }
        Error(ErrorBoxText(error));
        // The stop wins where it is what ended the run; a failure that a stage met on its own while the stop
        // waited for it (a restore that failed) keeps its own status.
        if (session.Run().StopActed())
            QCoreApplication::exit(128 + (signalled ? signalled : StopSignals::kTerminate));
        else if (session.Run().Phase() == RunPhase::Steps)
            QCoreApplication::exit(kStatusStepFailed);
        else if (session.Run().Phase() == RunPhase::Backup || session.Run().Phase() == RunPhase::Compaction)
            QCoreApplication::exit(kStatusStageFailed);
        else
            QCoreApplication::exit(kStatusFailed);
    };
    // As the window does: while the run works, the user's session waits for it.
    StopSignals::HoldSessionEnd(RunSession::HoldsSessionText());
    session.Start({login, !parser.isSet(semBackup), !parser.isSet(semCompactar),
                   parser.isSet(ensaio) ? RunKind::Rehearsal : RunKind::Upgrade});
    const int status = QCoreApplication::exec();
    // The connection's last close, as the window's end does: what a stopped or failed step left is rolled
    // back.
    try {
        session.CloseConnection();
    } catch (...) {
        Error(ErrorBoxText(std::current_exception()));
    }
    ClientLibrary::Shutdown();
    // A reader that does not read holds the last lines: after a bound they are given up, the record has them.
    if (!host.FinishOutput(kOutputBound))
        Error(
            QStringLiteral("A saída padrão não foi lida até o fim: as últimas linhas estão só no registro da "
                           "execução."));
    StopSignals::ProgramEnded();
    return status;
}

} // namespace abd
