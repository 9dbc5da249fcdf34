/*
 * Main window that turns run events into screen changes and guards the start and end of runs. The
 * constructor puts the instructions pane above a splitter of the backup, compaction and SQL panes.
 * It also builds the status bar with a hidden progress label and bar, the update action and its
 * button, and the pop-up menu with two check items and the rehearsal item. Last, it creates the
 * RunSession with the window as its UpgradeHost. A run starts in StartRun after the login, reports
 * back through Show one RunEvent at a time, and finishes in RunFinished on the Ended event.
 * RequestEnd and closeEvent share the ending_ flag, so a close during a run waits until the run
 * stops.
 */
#include "app/TfPrincipal.h"

#include "app/SessionEnd.h"
#include "app/TfLogin.h"
#include "upgrade/UpgradeScripts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace abd {

namespace {
// Panes use the tool-tip colours for base and text, and Tab moves focus on instead of typing into
// them.
LogPane* MakePane(QWidget* parent, const char* name, const QString& initial) {
    auto* pane = new LogPane(initial, parent);
    pane->setObjectName(QLatin1String(name));
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pane->setFocusPolicy(Qt::StrongFocus);
    pane->setTabChangesFocus(true);
    pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    pane->setPalette(palette);
    return pane;
}

// Items 1 and 3 take the target version through %1.
const QStringList kInstructions{
    QStringLiteral("1. Atualizar banco de dados para versão %1;").arg(TargetVersion()),
    QStringLiteral("2. Verificar qual a versão atual do banco de dados (Lortu menu Ajuda, Sobre);"),
    QStringLiteral("3. Atualizar somente se a versão anterior for menor que %1;").arg(TargetVersion()),
    QStringLiteral("4. Efetuar um backup do banco de dados (Arquivo, Banco Dados, Backup);"),
    QStringLiteral("5. Sair do Lortu todos os usuários;"),
    QStringLiteral("6. Clique no botão atualizar somente após executar os itens acima (usuário sysdba); "),
    QStringLiteral("7. Compactar o banco de dados (Arquivo, Banco Dados, Ferramentas, Compactar).")};
} // namespace

TfPrincipal::TfPrincipal(QWidget* parent) : QMainWindow(parent), TfBase(this) {
    setObjectName(QStringLiteral("fPrincipal"));
    setWindowTitle(AppTitle());

    auto* client = new QWidget(this);
    setCentralWidget(client);
    mAtualizar = MakePane(client, "mAtualizar", kInstructions.join(QLatin1Char('\n')));
    mAtualizar->setFixedHeight(186);
    mBackup = MakePane(client, "mBackup", QStringLiteral("Backup versão anterior."));
    mCompactar = MakePane(client, "mCompactar", QStringLiteral("Compactar: Backup Versão Atual e Restaurar"));
    mSQL = MakePane(client, "mSQL", QStringLiteral("SQL: Atualizado"));

    Splitter = new QSplitter(Qt::Vertical, client);
    Splitter->setHandleWidth(2);
    Splitter->setChildrenCollapsible(false);
    Splitter->addWidget(mBackup);
    Splitter->addWidget(mCompactar);
    Splitter->addWidget(mSQL);
    Splitter->setStretchFactor(0, 0);
    Splitter->setStretchFactor(1, 0);
    // When the window resizes, only the SQL pane grows; the backup and compaction panes start at
    // 65 pixels against its 400.
    Splitter->setStretchFactor(2, 1);
    Splitter->setSizes({65, 65, 400});

    auto* stack = new QVBoxLayout(client);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(mAtualizar);
    stack->addWidget(Splitter, 1);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    lProgresso = new QLabel(this);
    lProgresso->setObjectName(QStringLiteral("lProgresso"));
    pbProgresso = new QProgressBar(this);
    pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
    // The range of 0 to 1000 matches the per-mille progress of run events, so 500 shows as 50%.
    pbProgresso->setRange(0, 1000);
    pbProgresso->setFormat(QStringLiteral("%p%"));
    pbProgresso->setMaximumWidth(160);
    StatusBar1->addPermanentWidget(lProgresso);
    StatusBar1->addPermanentWidget(pbProgresso);
    lProgresso->hide();
    pbProgresso->hide();

    // Commands, in their order.
    aBackup = new QAction(QStringLiteral("Backup"), this);
    aBackup->setToolTip(QStringLiteral("Backup"));
    aCompactar = new QAction(QStringLiteral("Compactar"), this);
    aCompactar->setToolTip(QStringLiteral("Compactar"));
    aAtualizar = new QAction(QStringLiteral("&Atualizar"), this);
    alBase << aBackup << aCompactar << aAtualizar;
    // aBackup and aCompactar are bound to nothing: the run executes their handlers on its own thread.
    connect(aAtualizar, &QAction::triggered, this, [this] { RunGuarded([this] { aAtualizarExecute(); }); });

    bAtualizar = new QPushButton(aAtualizar->text(), client);
    bAtualizar->setObjectName(QStringLiteral("bAtualizar"));
    // The button is outside the layout, placed absolutely over the 186-pixel instructions pane.
    // raise() keeps it drawn above that pane.
    bAtualizar->setGeometry(539, 153, 75, 25);
    bAtualizar->raise();
    // A click goes through the action, so the button and the command share one handler and its
    // error trap.
    connect(bAtualizar, &QPushButton::clicked, aAtualizar, &QAction::trigger);
    connect(aAtualizar, &QAction::changed, this, [this] {
        bAtualizar->setText(aAtualizar->text());
        bAtualizar->setEnabled(aAtualizar->isEnabled());
        bAtualizar->setVisible(aAtualizar->isVisible());
    });

    // Pop-up menu with its two check items, both checked.
    miBackup = pmBase->addAction(QStringLiteral("Backup"));
    miBackup->setToolTip(QStringLiteral("Backup"));
    miCompactar = pmBase->addAction(QStringLiteral("Compactar"));
    miCompactar->setToolTip(QStringLiteral("Compactar"));
    for (QAction* item : {miBackup, miCompactar}) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    pmBase->addSeparator();
    miEnsaiar = pmBase->addAction(QStringLiteral("Ensaiar a atualização..."));
    miEnsaiar->setToolTip(QStringLiteral("Aplica as versões numa cópia do banco de dados, sem alterá-lo"));
    connect(miEnsaiar, &QAction::triggered, this, [this] { RunGuarded([this] { miEnsaiarExecute(); }); });
    pmBase->setToolTipsVisible(true);
    client->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on the client area or on the splitter opens the pop-up menu at the pointer.
    connect(client, &QWidget::customContextMenuRequested, this,
            [this, client](const QPoint& at) { pmBase->popup(client->mapToGlobal(at)); });
    Splitter->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Splitter, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmBase->popup(Splitter->mapToGlobal(at)); });

    setTabOrder(mAtualizar, mBackup);
    setTabOrder(mBackup, bAtualizar);
    setTabOrder(bAtualizar, mCompactar);
    setTabOrder(mCompactar, mSQL);

    // The cast picks the UpgradeHost base, which is private and can only be reached from inside
    // the class.
    session_ = std::make_unique<RunSession>(static_cast<UpgradeHost&>(*this));
    // The run asks for its login through this window's dialog.
    Upgrade().LoginDialog = [this](LoginValues& values) { return Login(values); };

    // The height is 406 plus whatever the status bar's hint exceeds 19 pixels by. A hint of 23
    // gives 410.
    resize(632, 406 + StatusBar1->sizeHint().height() - 19);
    bAtualizar->setFocus();
}

TfPrincipal::~TfPrincipal() = default;

void TfPrincipal::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centres only on the first show, so a window the user has moved stays there if it is hidden
    // and shown again.
    if (!centred_) {
        centred_ = true;
        CenterOnScreen();
        bAtualizar->setFocus();
    }
}

void TfPrincipal::aAtualizarExecute() {
    StartRun(RunKind::Upgrade);
}

void TfPrincipal::miEnsaiarExecute() {
    StartRun(RunKind::Rehearsal);
}

void TfPrincipal::StartRun(RunKind kind) {
    // A click during a run, or any click after an end was requested, starts nothing.
    if (runActive_ || ending_)
        return;
    RunRequest request;
    // RequestEnd can run while the modal login is open, so ending_ is checked again after it
    // returns.
    if (!Upgrade().AskLogin(request.Login) || ending_)
        return;
    // The marks as they are now: the menu cannot change them while the run goes on.
    request.Backup = miBackup->isChecked();
    request.Compactar = miCompactar->isChecked();
    request.Kind = kind;
    runActive_ = true;
    // Controls are disabled and progress is reset before the session starts. They are enabled
    // again only by the Ended event.
    SetRunControlsEnabled(false);
    pbProgresso->setValue(0);
    lProgresso->clear();
    // The block on ending the user's session lasts until RunFinished lifts it.
    os::BlockSessionEnd(*this, RunSession::HoldsSessionText());
    session_->Start(request);
}

void TfPrincipal::RunFinished(std::exception_ptr error) {
    SetRunControlsEnabled(true);
    os::AllowSessionEnd(*this);
    // After an end request, the run's error gets no box and the window closes. closeEvent lets the
    // close through only when the session no longer reports Running.
    if (ending_) {
        runActive_ = false;
        close();
        return;
    }
    // runActive_ stays true while the error box is open, so no new run starts from behind it.
    if (error)
        ShowErrorBox(error);
    runActive_ = false;
}

void TfPrincipal::SetRunControlsEnabled(bool enabled) {
    aAtualizar->setEnabled(enabled);
    miBackup->setEnabled(enabled);
    miCompactar->setEnabled(enabled);
    miEnsaiar->setEnabled(enabled);
}

void TfPrincipal::RequestEnd(const QString& reason) {
    ending_ = true;
    // An open dialog ends as if cancelled: the login starts no run, a box needs no answer.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible())
            dialog->reject();
    // With no run, the close is queued so it happens after the current handler returns, such as
    // the signal or session-end callback.
    if (session_->Running())
        session_->RequestStop(reason);
    else
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfPrincipal::closeEvent(QCloseEvent* event) {
    if (session_->Running()) {
        // The window stays open; RunFinished closes it once the run has stopped.
        event->ignore();
        RequestEnd(QStringLiteral("janela fechada"));
        return;
    }
    QMainWindow::closeEvent(event);
}

void TfPrincipal::EndSession() {
    session_->CloseConnection();
}

LogPane* TfPrincipal::PaneOf(Pane pane) const {
    switch (pane) {
    case Pane::Atualizar:
        return mAtualizar;
    case Pane::Backup:
        return mBackup;
    case Pane::Compactar:
        return mCompactar;
    case Pane::Sql:
        return mSQL;
    }
    // A value outside the four listed goes to the SQL pane.
    return mSQL;
}

void TfPrincipal::ConsolePut(const QString& message) {
    // The message goes both to the status bar and, as a new line, to the SQL pane.
    StatusBar1->showMessage(message);
    mSQL->AppendLine(message);
}

void TfPrincipal::ProgressBackup(const QString& line) {
    mBackup->AppendLine(line);
}
void TfPrincipal::ProgressCompactar(const QString& line) {
    mCompactar->AppendLine(line);
}

bool TfPrincipal::Login(LoginValues& values) {
    // A new dialog for every run, destroyed on every path.
    std::unique_ptr<TfLogin> dialog(new TfLogin(this));
    dialog->eServidor->setText(values.Servidor);
    dialog->eBancoDados->setText(values.BancoDados);
    dialog->eUsuario->setText(values.Usuario);
    dialog->eSenha->setText(values.Senha);
    // On cancel, `values` keeps what it held before.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    values.Servidor = dialog->eServidor->text();
    values.BancoDados = dialog->eBancoDados->text();
    values.Usuario = dialog->eUsuario->text();
    values.Senha = dialog->eSenha->text();
    return true;
}

namespace {
/// The refusal box: modal over the window, but centred on the screen.
class ScreenCentredBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        CenterOnScreen(this);
    }
};
} // namespace

void TfPrincipal::Information(const QString& text) {
    // No box opens once an end has been requested, matching RequestEnd, which rejects any dialog
    // already open.
    if (ending_)
        return;
    ScreenCentredBox box(QMessageBox::Information, QStringLiteral("Informação"), text, QMessageBox::NoButton,
                         this);
    // A custom OK button with the accept role closes the box.
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

void TfPrincipal::Concluded() {
    if (ending_)
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Concluído"), QStringLiteral("Concluído"),
                    QMessageBox::Ok, this);
    box.exec();
}

void TfPrincipal::Show(const RunEvent& event) {
    switch (event.What) {
    case RunEvent::Kind::Line:
        PaneOf(event.Where)->AppendLine(event.Text);
        break;
    case RunEvent::Kind::Status:
        StatusBar1->showMessage(event.Text);
        break;
    case RunEvent::Kind::Console:
        ConsolePut(event.Text);
        break;
    case RunEvent::Kind::Information:
        Information(event.Text);
        break;
    case RunEvent::Kind::Concluded:
        Concluded();
        break;
    case RunEvent::Kind::HideUpdateCommand:
        aAtualizar->setVisible(false);
        break;
    case RunEvent::Kind::Busy:
        SetBusy(event.On);
        break;
    case RunEvent::Kind::SqlWait:
        // On raises the SQL-wait cursor at once; off lowers it after the event's delay, unless
        // another pass raises it again first.
        if (event.On)
            sqlCursor_.Show();
        else
            sqlCursor_.HideAfter(event.Milliseconds);
        break;
    // A problem with the run's record goes both to the status bar and to the instructions pane.
    case RunEvent::Kind::RecordProblem:
        StatusBar1->showMessage(event.Text);
        mAtualizar->AppendLine(event.Text);
        break;
    case RunEvent::Kind::Progress:
        ShowProgress(event);
        break;
    case RunEvent::Kind::Ended:
        RunFinished(event.Error);
        break;
    }
}

void TfPrincipal::ShowProgress(const RunEvent& event) {
    // The bar and label appear at the first progress event and are not hidden again.
    pbProgresso->show();
    lProgresso->show();
    pbProgresso->setValue(event.Permille);
    lProgresso->setText(ProgressText(event.Text, event.RemainingMs));
}

void TfPrincipal::SetBusy(bool busy) {
    // Qt stacks override cursors, so each busy-on needs a matching busy-off to restore the normal
    // cursor.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace abd
