// The connect and disconnect commands and the settling of the connection.
#include "privileges/grant_un.h"

#include "engine/Error.h"
#include "engine/Session.h"
#include "engine/Statement.h"
#include "platform/Modal.h"
#include "platform/PanelStatusBar.h"
#include "platform/Prompter.h"
#include "privileges/ImportPlan.h"
#include "privileges/dspar_un.h"
#include "privileges/gdata_un.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

using platform::Prompter;

namespace {

// The title of every confirmation this file asks.
const QString kConfirm = QStringLiteral("Confirmation");

// The hourglass while a step runs, the normal cursor again on every way out.
class BusyCursor {
public:
    // The flag records whether this object pushed the override, so on() and off() can be called
    // repeatedly and the destructor restores only a cursor this object set.
    BusyCursor() { on(); }
    ~BusyCursor() { off(); }
    void on()
    {
        if (!m_on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        m_on = true;
    }
    void off()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }

private:
    bool m_on = false;
};

// Questions and messages are met with the normal cursor; the hourglass
// comes back after them.
template<typename F>
auto withNormalCursor(F &&ask)
{
    // One level of override is lifted if any is set, and the struct below puts it back on return
    // or on a throw.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::restoreOverrideCursor();
    struct Again {
        bool busy;
        ~Again()
        {
            if (busy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    } again{busy};
    // The result of ask is computed before again's destructor brings the hourglass back.
    return ask();
}

QStringList loginParams(const QString &user, const QString &password)
{
    return {QStringLiteral("USER NAME=") + user, QStringLiteral("PASSWORD=") + password};
}

} // namespace

void TLorvane::connect1Click()
{
    // The toggle is set first, so the menu command takes the same path as pressing the button.
    cntbtn->setChecked(true);
    cntbtnClick();
}

void TLorvane::Disconnect1Click()
{
    dcntbtn->setChecked(true);
    dcntbtnClick();
}

bool TLorvane::askLogin()
{
    // The alias comes from row 0, column 1 of the parameter grid and is matched case-insensitively
    // against the session's aliases.
    const QString alias = gridText(0, 1);
    // After a delete the grid still shows the alias that is gone.
    if (alias.isEmpty()
        || !engine::Session::defaultSession().aliasNames().contains(alias, Qt::CaseInsensitive)) {
        // The disconnect toggle is checked again, so the buttons show no connection when the
        // refusal is thrown.
        dcntbtn->setChecked(true);
        throw engine::Error(QStringLiteral("Please, define alias first"));
    }
    GrantData->grantdb.setAliasName(alias);
    m_login->DBAlias->setText(alias);
    // The loop does not stop at a match, so the last USER NAME row wins.
    for (int r = 0; r < AliasParams->rowCount(); ++r)
        if (gridText(r, 0) == QLatin1String("USER NAME"))
            m_login->nmedit->setText(gridText(r, 1));
    const int answer = platform::execModal(*m_login);
    repaint();
    if (answer != QDialog::Accepted) {
        dcntbtn->setChecked(true);
        return false;
    }
    // The stored parameters are replaced by exactly the typed user name and password.
    GrantData->grantdb.setParams(loginParams(m_login->nmedit->text(), m_login->pswedit->text()));
    return true;
}

void TLorvane::takeCommandLine()
{
    const connectrules::CommandLine c = connectrules::commandLine(m_arguments);
    GrantData->grantdb.setAliasName(c.alias);
    GrantData->grantdb.setParams(loginParams(c.user, c.password));
    m_login->nmedit->setText(c.user);
    // Cleared once the command line has been used, so only the first connect skips the dialog.
    m_connectTag = false; // every later connect is interactive
}

void TLorvane::cntbtnClick()
{
    if (GrantData->grantdb.isConnected())
        return;
    // The login dialog runs before the hourglass is set; the command-line path skips the dialog
    // altogether.
    if (!m_connectTag && !askLogin())
        return;
    BusyCursor busy;
    if (m_connectTag)
        takeCommandLine();

    Grantsb->setPanelText(2, QStringLiteral("Connecting..."));
    Grantsb->repaint();
    try {
        // On failure the status text is cleared and the toggle reset; BusyCursor's destructor
        // restores the cursor while the error goes on.
        GrantData->grantdb.open();
    } catch (...) {
        dcntbtn->setChecked(true);
        Grantsb->setPanelText(2, QString());
        throw;
    }
    // A transaction is made sure of before openAdminPages probes the catalogue.
    GrantData->transaction.ensure();
    connect1->setEnabled(false);
    Disconnect1->setEnabled(true);
    Info1->menuAction()->setVisible(true);
    Alias1->menuAction()->setVisible(false);
    repaint();

    openAdminPages();
    FillMetaTree(true);
    Grantsb->setPanelText(2, QString());
    Grantsb->setPanelText(0, QStringLiteral(" DataBase: ") + GrantData->grantdb.aliasName());
    OpenTrigList();
    GrantPages->setCurrentWidget(GrantInfo);
    GrantPages->repaint();
    GrantPages->setTabVisible(0, false);
    GrantPages->setTabEnabled(0, false);
    GrantPages->setCurrentWidget(GrantInfo);
    Grantsb->repaint();
    // The cursor is restored before GrantPagesChange runs.
    busy.off();
    GrantPagesChange();
}

QStringList TLorvane::presentAdminTables()
{
    // Returns the trimmed first column of every row the catalogue query gives.
    return GrantData->transaction.run([] {
        engine::Statement s(&GrantData->grantdb);
        s.setParamCheck(false);
        s.setSql(connectrules::adminTablesQuery());
        s.open();
        QStringList present;
        for (int r = 0; r < s.rows().rowCount(); ++r)
            present << s.rows().text(r, 0).trimmed();
        return present;
    });
}

void TLorvane::showPages(bool allPages)
{
    // Example: allPages false touches only tab 1; true touches tabs 1 to 4. Tab 0 is never touched
    // here.
    for (int i = 1; i <= (allPages ? 4 : 1); ++i) {
        GrantPages->setTabVisible(i, true);
        GrantPages->setTabEnabled(i, true);
    }
    if (!allPages)
        return;
    for (QMenu *m : {Groups1, Users1, GrantAction1})
        m->menuAction()->setVisible(true);
    erasebtn->setEnabled(true);
    Erasemn->setEnabled(true);
}

void TLorvane::openAdminPages()
{
    // The six tables are counted in the catalogue: a probe that merely fails
    // (a lock, a lost right, a broken line) proves nothing about them.
    connectrules::TablesCheck check;
    // A probe that throws leaves only tab 1, after the error is shown under the normal cursor.
    try {
        check = connectrules::checkTables(presentAdminTables());
    } catch (const engine::Error &e) {
        withNormalCursor([&] { AppException(e.message()); });
        showPages(false);
        return;
    }
    if (check.state == connectrules::TablesState::Present) {
        // showPages runs only when tab 1 is still disabled.
        if (!GrantPages->isTabEnabled(1))
            showPages(true);
        return;
    }
    if (check.state == connectrules::TablesState::Partial) {
        // After a completion the tables are checked again from the start, which either opens all
        // pages or leads to the creation question.
        if (completeAdminTables(check.missing))
            openAdminPages(); // all six now, or none and the creation question
        else
            showPages(false);
        return;
    }
    const bool create = withNormalCursor([] {
        return Prompter::instance().confirm(
                   kConfirm, QStringLiteral("There are no GrantGroups in this database. Do you want to create them?"))
               == Prompter::Answer::Yes;
    });
    if (create) {
        repaint();
        // The full set of pages is shown only if the creation succeeded.
        showPages(createAdminTables());
    } else {
        showPages(false);
    }
}

bool TLorvane::completeAdminTables(const QStringList &missing)
{
    const Prompter::Answer answer = withNormalCursor([&] {
        return Prompter::instance().confirm(kConfirm, connectrules::partialTablesQuestion(missing),
                                            Prompter::Buttons::YesNoCancel);
    });
    // Cancel does nothing and returns false, so the caller shows only tab 1.
    if (answer == Prompter::Answer::Cancel)
        return false;
    repaint();
    privileges::AdminTables tables(*GrantData, progress());
    try {
        // Yes creates the missing tables; No drops the ones present.
        if (answer == Prompter::Answer::Yes) {
            tables.createMissing(missing);
        } else {
            // Rows are someone's work: their drop is a question of its own.
            const QStringList present = connectrules::presentOf(missing);
            const auto held = tables.rowsHeld(present);
            // Any answer but Yes to the rows question, whose default is No, returns without
            // dropping.
            if (!held.isEmpty() && withNormalCursor([&] {
                    return Prompter::instance().confirm(kConfirm, connectrules::dropRowsQuestion(held),
                                                        Prompter::Buttons::YesNoDefaultNo);
                }) != Prompter::Answer::Yes)
                return false;
            tables.dropPresent(present);
        }
    } catch (const engine::Error &e) {
        withNormalCursor([&] { AppException(e.message()); });
        return false;
    }
    return true;
}

bool TLorvane::createAdminTables()
{
    QStringList leftOut;
    try {
        // A list of names left out does not count as failure; it is shown as a warning.
        leftOut = CreateGrantTables();
    } catch (const engine::Error &e) {
        // The connection stays, with the privilege list only.
        withNormalCursor([&] {
            AppException(connectrules::creationFailedText(e.message(), e.category() == engine::ErrorCategory::NoPermission));
        });
        return false;
    }
    if (!leftOut.isEmpty())
        withNormalCursor([&] {
            Prompter::instance().message(Prompter::Icon::Warning, windowTitle(), privileges::leftOutText(leftOut));
        });
    // The catalogue is read again after creating; only a full set counts as success.
    const connectrules::TablesCheck check = connectrules::checkTables(presentAdminTables());
    if (check.state == connectrules::TablesState::Present)
        return true;
    withNormalCursor([&] { AppException(connectrules::partialTablesText(check.missing)); });
    return false;
}

void TLorvane::dcntbtnClick()
{
    if (!GrantData->grantdb.isConnected())
        return;
    const QString alias = GrantData->grantdb.aliasName();
    if (Prompter::instance().confirm(kConfirm, QStringLiteral("Disconnect from database %1?").arg(alias))
        != Prompter::Answer::Yes) {
        // On refusal the connect toggle is checked again, so it still shows the open connection.
        cntbtn->setChecked(true);
        return;
    }
    GrantPages->setTabVisible(0, true);
    GrantPages->setTabEnabled(0, true);
    GrantPages->setCurrentWidget(Connect);
    GrantPages->repaint();
    Grantsb->setPanelText(2, QStringLiteral("Disconnecting..."));
    Grantsb->repaint();
    // If the user chooses to stay connected, the window is not switched to its disconnected state.
    if (settleAndClose()) {
        showDisconnected();
        // The list stands on the alias just used, the grid shows it again.
        const QList<QTreeWidgetItem *> used = aliasbox->findItems(alias, Qt::MatchFixedString);
        if (!used.isEmpty())
            aliasbox->setCurrentItem(used.first());
    }
}

bool TLorvane::settleAndClose()
{
    try {
        disconnectdb();
    } catch (const engine::Error &e) {
        // The work is still pending: the user decides whether it goes.
        const QString question = e.message() + QStringLiteral("\r\n\r\nRoll back the changes and disconnect?");
        if (Prompter::instance().confirm(kConfirm, question) != Prompter::Answer::Yes) {
            stayConnected();
            return false;
        }
        // A throw from the roll-back or the close passes out of this method.
        GrantData->transaction.rollback();
        closeConnection();
    }
    return true;
}

void TLorvane::showDisconnected()
{
    connect1->setEnabled(true);
    Disconnect1->setEnabled(false);
    Erasemn->setEnabled(false);
    FillMetaTree(false);
    BtnEnabled(1);
    for (QMenu *m : {Groups1, Info1, Users1, GrantAction1})
        m->menuAction()->setVisible(false);
    hideWorkPages();
    for (QToolButton *b : {erasebtn, uplus, umodify, uminus, ugplus, ugmodify, ugminus})
        b->setEnabled(false);
    Alias1->menuAction()->setVisible(true);
    Grantsb->setPanelText(2, QString());
    Grantsb->setPanelText(0, QStringLiteral(" No Active DataBase"));
    Grantsb->repaint();
}

void TLorvane::stayConnected()
{
    GrantPages->setCurrentWidget(GrantInfo);
    GrantPages->setTabVisible(0, false);
    GrantPages->setTabEnabled(0, false);
    Grantsb->setPanelText(2, QString());
    cntbtn->setChecked(true);
}

void TLorvane::disconnectdb()
{
    if (GrantData->grantdb.isConnected()) {
        // The commit comes before the close: if it throws, nothing is closed and the connection
        // stays open.
        GrantData->transaction.commitFinally();
        closeConnection();
    }
}

void TLorvane::closeConnection()
{
    // The data sets are closed before the database.
    CloseDataSets();
    GrantData->grantdb.close();
}

bool TLorvane::FormClose()
{
    try {
        disconnectdb();
    } catch (const engine::Error &e) {
        // Closing would lose the pending work: the window stays.
        AppException(e.message());
        // False tells the caller to keep the window open.
        return false;
    }
    return true;
}
