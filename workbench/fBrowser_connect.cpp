// Connections: the alias and login dialogs, the command-line connect, the
// parameter sets applied to the alias before each connection, and the
// after-connect step that brings the window to life.
#include "workbench/fBrowser.h"

#include "engine/SqlText.h"
#include "engine/Error.h"
#include "engine/Runtime.h"
#include "engine/Transaction.h"
#include "platform/Modal.h"
#include "platform/Prompter.h"
#include "workbench/ConnectParams.h"
#include "workbench/DM1.h"
#include "workbench/Repository.h"
#include "workbench/Launcher.h"
#include "workbench/fAliases.h"
#include "workbench/fExternal.h"
#include "workbench/fLoginPrompt.h"
#include "workbench/mysimplere.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>


void TfmBrowser::MakeUserParams()
{
    // Derived from AliasParams alone, so AliasParams must be filled before this runs; connectAll
    // calls it right before ConnectUserDB writes the result into the alias.
    UserParams = connectparams::makeUserParams(AliasParams);
}

void TfmBrowser::MakeNationalParams()
{
    // Built from the same AliasParams as the user set, and written into the alias by
    // ConnectNationalDB just before DatabaseN opens.
    NationalParams = connectparams::makeNationalParams(AliasParams);
}

void TfmBrowser::ConnectUserDB()
{
    // All three databases share CurrentAlias (applyConnectionParams sets it on each), so the alias
    // is rewritten just before each open; opening first would connect with whatever parameter set
    // the previous open left there.
    engine::Session::defaultSession().modifyAlias(CurrentAlias, UserParams);
    DM->Database.open();
}

void TfmBrowser::ConnectNationalDB()
{
    engine::Session::defaultSession().modifyAlias(CurrentAlias, NationalParams);
    DM->DatabaseN.open();
}

void TfmBrowser::ConnectDebugDB()
{
    // The debug connection gets the alias parameters as read, replacing the user or national set
    // that the two earlier opens left in the alias; the saves call this again to reopen DataBase2
    // after closing it.
    engine::Session::defaultSession().modifyAlias(CurrentAlias, AliasParams);
    DM->DataBase2.open();
}

void TfmBrowser::applyConnectionParams(const QString &user, const QString &password)
{
    // The same login lines go to every database, e.g. user ann and password x give "USER NAME=ann"
    // and "PASSWORD=x"; the other parameters reach the databases through the alias at each open.
    const QStringList lines{QStringLiteral("USER NAME=") + user, QStringLiteral("PASSWORD=") + password};
    for (engine::Database *db : {&DM->Database, &DM->DatabaseN, &DM->DataBase2}) {
        db->setAliasName(CurrentAlias);
        db->setParams(lines);
    }
}

bool TfmBrowser::connectAll()
{
    // Opens in a fixed order, user, national, debug; the first engine error skips the rest and
    // lands in the catch with whatever opened before it.
    try {
        MakeUserParams();
        MakeNationalParams();
        ConnectUserDB();
        ConnectNationalDB();
        ConnectDebugDB();
    } catch (const engine::Error &e) {
        ShowError(connectparams::connectFailureText(e));
        // The earlier connection was closed before this one was tried.
        SetUnconnectedState();
        SetError();
        return false;
    }
    // Only a full set of three connections puts the alias into the caption; a failure leaves the
    // "None" caption that SetUnconnectedState writes.
    setWindowTitle(connectparams::captionWithDatabase(windowTitle(), CurrentAlias));
    return true;
}

void TfmBrowser::SBConnectClick()
{
    // The procedure tab is picked before the dialogs and again after them, since the connect shows
    // or hides tabs of this same tab widget in ShowDebuggerControls.
    showWorkArea(TSDebugger, SBGoDebugger);
    PagePCProcTrig->setCurrentWidget(TSProc);
    ConnectInteractive();
    PagePCProcTrig->setCurrentWidget(TSProc);
    SBGoDebugger->setChecked(true);
    DefaultCursor();
}

void TfmBrowser::ConnectInteractive()
{
    // Every connection is closed before any dialog opens, so a cancel at either dialog leaves the
    // window unconnected rather than on the old database.
    m_latch.close();
    DM->CloseLists();
    DM->Database.close();
    DM->DataBase2.close();
    DM->DatabaseN.close();
    ReconnectPending = true;

    // A dialog that was never created counts as a cancel; the login dialog is checked here too
    // because it is needed right after the alias is chosen.
    if (!m_aliases || !m_login || platform::execModal(*m_aliases) != QDialog::Accepted) {
        ShowNotConnected();
        return;
    }
    repaint();
    CurrentAlias = m_aliases->SelectedAlias;
    m_login->LAlias->setText(CurrentAlias);
    // The user name is prefilled from the value part of the alias's user line; the password field
    // is left as it is.
    m_login->EditUserName->setText(connectparams::valueOfLine(m_aliases->UserLine));
    if (platform::execModal(*m_login) != QDialog::Accepted) {
        ShowNotConnected();
        return;
    }

    SetBusy();
    const QString user = m_login->EditUserName->text();
    const QString password = m_login->EditPassword->text();
    applyConnectionParams(user, password);
    // The alias dialog's parameter text, one entry per line, is the base that MakeUserParams and
    // MakeNationalParams derive from inside connectAll.
    AliasParams = m_aliases->MParams->toPlainText().split(QLatin1Char('\n'));
    if (!connectAll())
        return;
    // Stored upper-cased here, while the command-line path stores the name as given.
    LoginUser = connectparams::upperLatin(user);
    LoginPassword = password;
    AfterConnect();
    if (StatusFailed)
        return; // the after-connect step reported its own failure
    SetReady();
}

void TfmBrowser::ConnectFromCommandLine(const QStringList &arguments)
{
    // Arguments are read as alias, user, password; value() yields an empty string for a missing
    // index, so ["ALIAS"] connects with empty user and password. The parameter sets are emptied
    // first, so an empty first argument leaves none from an earlier connect.
    AliasParams.clear();
    UserParams.clear();
    NationalParams.clear();
    if (arguments.isEmpty() || arguments.first().isEmpty())
        return;
    CurrentAlias = arguments.value(0);
    applyConnectionParams(arguments.value(1), arguments.value(2));
    try {
        // The alias's own parameters come from the engine here, where the interactive path takes
        // them from the dialog's text.
        AliasParams = engine::Session::defaultSession().aliasParams(CurrentAlias);
    } catch (const engine::Error &e) {
        // An alias the engine does not know: the window opens unconnected.
        ShowError(e.message());
        CurrentAlias.clear();
        return;
    }
    UserParams = AliasParams;
    NationalParams = AliasParams;
    if (!connectAll())
        return;
    LoginUser = arguments.value(1);
    LoginPassword = arguments.value(2);
    // Set before AfterConnect, which then skips reopening the procedure and trigger choosers.
    StartedFromCommandLine = true;
    AfterConnect();
}

void TfmBrowser::AfterConnect()
{
    // Nothing that fails in here may leave the window disabled: every step
    // that can fail reports and the rest goes on; anything unforeseen ends in
    // the error state with its text.
    ProtocolUser = LoginUser;
    ExternalTablesPath.clear(); // the last database's folder is not this one's
    try {
        // MetaPresent is tested only after EnsureMetaStructures has run; the external path and
        // own-history steps run only when it is set.
        EnsureMetaStructures();
        if (MetaPresent)
            ReadExternalTablesPath();
        // OpenConnectionLists catches each transaction's error itself, so a list that fails to
        // open does not stop the controls from being shown.
        OpenConnectionLists();
        ShowDebuggerControls();
        ResetEditorControls();
        if (MetaPresent)
            OpenOwnHistory();
        ShowConnectedControls();
        if (!StartedFromCommandLine)
            ReopenChooserLists();
        // Reached only when no step threw; the catch leaves the enabled state as it was and marks
        // the error.
        setEnabled(true);
    } catch (const engine::Error &e) {
        ShowError(e.message());
        SetError();
    }
}

void TfmBrowser::ReadExternalTablesPath()
{
    // Only the first row's first column is read; a NULL there counts the same as no row.
    DM->Q6Show(QStringLiteral("select ExternalPath from meta$External"));
    if (!DM->Q6.isEmpty() && !DM->Q6.isNullAt(0, 0)) {
        ExternalTablesPath = DM->Q6.valueAt(0, 0).toString();
        return;
    }
    // The dialog is offered, as a starting choice, the folder that the runtime reports for this
    // connection's server name.
    if (fmExternal)
        fmExternal->Offer(engine::Runtime::ownExternalFolder(DM->Database.settings().serverName));
    // Left unset (or closed) leaves it empty.
    if (fmExternal && platform::execModal(*fmExternal) == 1) {
        ExternalTablesPath = fmExternal->ExternalTablesPath;
        repaint();
        DM->Q6Exec(QStringLiteral("insert into meta$External values (\"%1\")").arg(engine::quotedConstant(ExternalTablesPath)));
    }
}

void TfmBrowser::OpenConnectionLists()
{
    // The user and national lists are opened in two separate transactions: a failure in the first
    // is reported and the second is still tried.
    try {
        engine::TransactionGuard transaction(DM->Database);
        DM->OpenUserLists();
        if (MetaPresent)
            RefreshPointList();
        transaction.commit();
        // The status panel is cleared only when the user lists and point list opened and
        // committed.
        StatusPanel1->clear();
    } catch (const engine::Error &e) {
        ShowError(e.message());
    }

    try {
        engine::TransactionGuard transaction(DM->DatabaseN);
        DM->OpenNationalLists();
        transaction.commit();
    } catch (const engine::Error &e) {
        ShowError(e.message());
    }
}

void TfmBrowser::ShowDebuggerControls()
{
    // Without the repository these controls keep whatever state they had; SBRefreshAll is set
    // again by EnableBrowserButtons from MetaRenewPresent.
    if (MetaPresent) {
        button(QStringLiteral("SBRefreshAll"))->setEnabled(true);
        SBEraseMeta->setVisible(true);
        CBVerboseCol->setEnabled(true);
    }

    for (QWidget *p : {TSBPV, TSPPV, TSBPProtocol, TSTPProtocol, TSPointList})
        setTabShown(PagePCProcTrig, p, MetaPresent);
    setTabShown(PCSQL, TSHistory, MetaPresent);
    if (!MetaPresent) {
        // A tick kept from the last database would save debug blocks here.
        CBWithDebug->setChecked(false);
        CBWithDebug->setEnabled(false);
        return;
    }
    // If the repository call throws, SessionNumber keeps its earlier value and the button still
    // shows it, e.g. "Try # 3" from the previous session.
    try {
        ProtocolUser = DM->Database.currentUser();
        SessionNumber = repository().ensureSession(ProtocolUser);
    } catch (const engine::Error &e) {
        ShowError(e.message());
    }
    SBNewSession->setText(QStringLiteral("Try # %1").arg(SessionNumber));
    for (QWidget *w : std::initializer_list<QWidget *>{SBSpyMode, SBNewSession, SBDebugMode, CBWithDebug})
        w->setEnabled(true);
}

void TfmBrowser::ResetEditorControls()
{
    // Opening and creating become possible on connect, while the save, drop and run buttons wait
    // until an object is opened or created.
    for (const char *name : {"SBSyntaxOff", "SBSyntaxOn", "SBSPLine", "SBNewProc", "SBOpenProc", "SBNewTrig",
                             "SBOpenTrig"})
        button(QLatin1String(name))->setEnabled(true);
    SBSpyMode->setEnabled(true);
    // The last database's procedure goes with its text.
    InParamCount = 0;
    fillParamGrid(SGInput, QStringLiteral("Input param."), 0);
    fillParamGrid(SGOutput, QStringLiteral("Output param."), 0);
    for (QPlainTextEdit *e : {REProc, RETrig}) {
        e->clear();
        e->document()->setModified(false);
    }
    for (const char *name : {"SBSaveProc", "SBDebDropProc", "SBSaveTrig", "SBDebDropTrigger", "SBdebExecSQL",
                             "SBdebShowSet"})
        button(QLatin1String(name))->setEnabled(false);
}

void TfmBrowser::OpenOwnHistory()
{
    button(QStringLiteral("SBClearHistory"))->setEnabled(true);
    // Each user sees his own history only.
    DM->THistory.close();
    // The user name is escaped by singleQuotedConstant before it goes into the quoted filter, and
    // the table is closed before the filter changes.
    DM->THistory.setFilter(QStringLiteral("USERNAME='%1'").arg(engine::singleQuotedConstant(DM->GetUserName())));
    DM->THistory.setFiltered(true);
    try {
        DM->THistory.open();
    } catch (const engine::Error &e) {
        ShowError(e.message());
    }
}

void TfmBrowser::ShowConnectedControls()
{
    SQLBody->clear();
    for (const char *name : {"SBExecSQL", "SBsqlSPCut", "SBsqlSPCopy", "SBsqlSPPaste", "SBsqlSPUndo",
                             "SBsqlReadSQL", "SBsqlWriteSQL", "SBExecBk"})
        button(QLatin1String(name))->setEnabled(true);
    for (QMenu *m : {MetaBrowser1, MetaDebugger1, SQLMaster1})
        m->menuAction()->setVisible(true);
    for (QWidget *w : std::initializer_list<QWidget *>{SBGoBrowser, SBGoMaster, SBGoLorvane, PCMain})
        w->setEnabled(true);

    IsConnected = true;
    StatusReady = true;
    // A connect clears any earlier failure flag here, and that flag is what ConnectInteractive
    // checks after AfterConnect.
    StatusFailed = false;
    EnableBrowserButtons();
    UpdateStatusLight();
    LProcName->setText(QStringLiteral("Unknown"));
    LTrigName->setText(QStringLiteral("Unknown"));
}

void TfmBrowser::SetUnconnectedState()
{
    IsConnected = false;
    // The lists are closed before the databases they read from, then the menus are hidden and the
    // work-area switches that need a connection are disabled.
    DM->CloseLists();
    for (engine::Database *db : {&DM->Database, &DM->DatabaseN, &DM->DataBase2})
        db->close();
    setWindowTitle(connectparams::captionWithDatabase(windowTitle(), QStringLiteral("None")));
    for (QMenu *m : {MetaBrowser1, MetaDebugger1, SQLMaster1})
        m->menuAction()->setVisible(false);
    for (QWidget *w : std::initializer_list<QWidget *>{SBGoBrowser, SBGoMaster, SBGoLorvane, PCMain})
        w->setEnabled(false);
}

void TfmBrowser::ShowNotConnected()
{
    // The connections are already closed: the window looks as it did before
    // the first connect, so nothing offers a command that cannot run.
    SetUnconnectedState();
    ShowNoEvents();
    StatusPanel1->setText(QStringLiteral("   Hint: Connect to database."));
}

void TfmBrowser::EnableBrowserButtons()
{
    // Buttons opt in through the boolean enabledOnConnect property; the two lines after the loop
    // set their buttons from current state and take precedence over it.
    for (QAbstractButton *b : m_buttons)
        if (b->property("enabledOnConnect").toBool())
            b->setEnabled(true);
    button(QStringLiteral("SBRefreshAll"))->setEnabled(MetaRenewPresent);
    button(QStringLiteral("SBSetGenValue"))->setEnabled(DM->QGenerator.isActive() && !DM->QGenerator.isEmpty());
}

void TfmBrowser::OpenHistory()
{
    // Reopened with its grids frozen and left on the newest statement.
    engine::ControlsFrozen frozen(DM->THistory);
    // The close and reopen pick up statements added since the last open; the frozen guard holds
    // the grids until the method ends.
    try {
        DM->THistory.close();
        DM->THistory.open();
        DM->THistory.last();
    } catch (const engine::Error &e) {
        ShowError(e.message());
    }
}

void TfmBrowser::RememberCatalogueNames()
{
    DM->RememberAll();
}
void TfmBrowser::SBGoLorvaneClick() { launcher::GoLorvane(*this); }
