// Logins the embedded engine cannot refuse: a wrong password against the
// loopback server; a connection the server ends under pending work.
#include "PrivilegesFixture.h"
#include "platform/PanelStatusBar.h"
#include "support/GuiTestMain.h"

#include <QPushButton>
#include <QToolButton>

using namespace privtest;

class TestConnectServer : public QObject {
    Q_OBJECT
private slots:
    // Saved settings from an earlier test would otherwise choose the alias or answers.
    void init() { clearSettings(); }
    void wrongPasswordKeepsThePage();
    void rightPasswordConnects();
    void commitTheServerLostSaysNothingWasCommitted_data();
    void commitTheServerLostSaysNothingWasCommitted();
};

void TestConnectServer::wrongPasswordKeepsThePage()
{
    TestDatabase db;
    // The server prefix sends the login through the loopback server, which checks passwords. The
    // alias stores no user.
    ScopedAlias alias("SRVDB", testsupport::serverPrefix() + db.path());
    Program p;
    p.selectAlias("SRVDB");
    LoginAnswers login;
    login.user = "SYSDBA";
    login.password = "wrong";
    p.w.cntbtn->click();
    // Exactly one prompt is expected: the server's login error.
    QCOMPARE(p.prompter.calls().size(), 1);
    const QString shown = p.prompter.calls().first().text;
    // Either wording of the server's login error is accepted.
    QVERIFY2(shown.contains("Your user name and password are not defined") || shown.contains("login"),
             qPrintable(shown));
    QVERIFY(!GrantData->grantdb.isConnected());
    QCOMPARE(p.w.GrantPages->currentWidget(), p.w.Connect);
    QCOMPARE(p.w.Grantsb->panelText(2), QString());
    QCOMPARE(p.w.Grantsb->panelText(0), QString(" No Active DataBase"));
    QVERIFY(p.w.dcntbtn->isChecked());
}

void TestConnectServer::rightPasswordConnects()
{
    TestDatabase db;
    {
        auto c = db.connect();
        createAdminTables(*c);
    }
    // Through the server, with all six tables present.
    ScopedAlias alias("SRVDB", testsupport::serverPrefix() + db.path());
    Program p;
    p.selectAlias("SRVDB");
    LoginAnswers login;
    login.user = "SYSDBA";
    // The right password for the loopback server, so no question is asked and the window connects.
    login.password = testsupport::serverPassword();
    p.w.cntbtn->click();
    QVERIFY(p.prompter.calls().isEmpty());
    QVERIFY(GrantData->grantdb.isConnected());
    QCOMPARE(p.w.Grantsb->panelText(0), QString(" DataBase: SRVDB"));
}

void TestConnectServer::commitTheServerLostSaysNothingWasCommitted_data()
{
    QTest::addColumn<int>("page"); // grant groups, or user groups
    // The page is the tab index that clickTab opens: 2 for grant groups, 3 for user groups.
    QTest::newRow("grant groups") << 2;
    QTest::newRow("user groups") << 3;
}

void TestConnectServer::commitTheServerLostSaysNothingWasCommitted()
{
    // The server ends the connection under a page's pending work: nothing
    // is committed, and the message names the work lost.
    QFETCH(int, page);
    TestDatabase db; // the window's the only other connection to it
    pageDatabase(db).reset();
    // A snapshot of the committed state, taken before the window connects. The end of the test
    // compares against it to show nothing was committed.
    const QStringList committed = committedState(db);
    ScopedAlias alias("SRVDB", testsupport::serverPrefix() + db.path());
    Program p;
    p.selectAlias("SRVDB");
    LoginAnswers login;
    login.password = testsupport::serverPassword();
    p.w.cntbtn->click();
    p.clickTab(page);
    // Each page has its own commit button. The static_cast gives both sides of the choice one
    // type.
    QAbstractButton *commit = page == 2 ? static_cast<QAbstractButton *>(p.w.Commitbtn) : p.w.okbtn;
    QVERIFY(page == 2 ? GrantData->MetaGrantDef.locate("GGNAME", "GG") : GrantData->usersdef.locate("UGNAME", "U1"));
    // Moving the Tables entries into the current group leaves work pending on that page.
    select(p.w.Metatreegrant, "Tables");
    (page == 2 ? static_cast<QAbstractButton *>(p.w.MoveallBtn) : p.w.mvbtn)->click();
    // The pending work as the transaction lists it. Its first entry must appear in the message.
    const QStringList lost = GrantData->transaction.pending();
    QVERIFY(!lost.isEmpty() && commit->isEnabled());
    // An admin attachment deletes every attachment but its own from mon$attachments, which ends
    // the window's connection on the server side.
    testsupport::exec(*db.connectServer("SYSDBA", testsupport::serverPassword(), "Admin"),
                      "delete from mon$attachments where mon$attachment_id <> current_connection");
    commit->click();
    const QString shown = p.prompter.texts().join('|');
    // The message is expected to hold the lost-work text, then CRLF, then the first pending item.
    QVERIFY2(shown.contains(engine::KeptTransaction::lostWorkText({}) + "\r\n" + lost.first()), qPrintable(shown));
    QCOMPARE(committedState(db), committed);
    // After the failure the window stays usable and the commit button is disabled.
    QVERIFY(p.w.isEnabled() && !commit->isEnabled());
}

DUNMOOR_GUI_TEST_MAIN(TestConnectServer)
#include "tst_connect_server.moc"
