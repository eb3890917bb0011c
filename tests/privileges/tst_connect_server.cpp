// Logins the embedded engine cannot refuse: a wrong password against the
// loopback server; and a connection the server ends under pending work.
#include "PrivilegesFixture.h"
#include "platform/PanelStatusBar.h"
#include "support/GuiTestMain.h"

#include <QPushButton>
#include <QToolButton>

using namespace privtest;

class TestConnectServer : public QObject {
    Q_OBJECT
private slots:
    void init() { clearSettings(); }
    void wrongPasswordKeepsThePage();
    void rightPasswordConnects();
    void commitTheServerLostSaysNothingWasCommitted_data();
    void commitTheServerLostSaysNothingWasCommitted();
};

void TestConnectServer::wrongPasswordKeepsThePage()
{
    TestDatabase db;
    ScopedAlias alias("SRVDB", testsupport::serverPrefix() + db.path());
    Program p;
    p.selectAlias("SRVDB");
    LoginAnswers login;
    login.user = "SYSDBA";
    login.password = "wrong";
    p.w.cntbtn->click();
    QCOMPARE(p.prompter.calls().size(), 1);
    const QString shown = p.prompter.calls().first().text;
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
    ScopedAlias alias("SRVDB", testsupport::serverPrefix() + db.path());
    Program p;
    p.selectAlias("SRVDB");
    LoginAnswers login;
    login.user = "SYSDBA";
    login.password = testsupport::serverPassword();
    p.w.cntbtn->click();
    QVERIFY(p.prompter.calls().isEmpty());
    QVERIFY(GrantData->grantdb.isConnected());
    QCOMPARE(p.w.Grantsb->panelText(0), QString(" DataBase: SRVDB"));
}

void TestConnectServer::commitTheServerLostSaysNothingWasCommitted_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("grant groups") << 2;
    QTest::newRow("user groups") << 3;
}

void TestConnectServer::commitTheServerLostSaysNothingWasCommitted()
{
    // The server ends the window's connection while a page's work waits for
    // "Save and Commit" (the grants of a grant group, a user group's new
    // member): the commit fails, nothing is committed, and the message says
    // so with the work that was lost.
    QFETCH(int, page);
    TestDatabase db;
    {
        auto d = pageDatabase(db);
    }
    const QStringList committed = committedState(db);
    ScopedAlias alias("SRVDB", testsupport::serverPrefix() + db.path());
    Program p;
    p.selectAlias("SRVDB");
    LoginAnswers login;
    login.user = "SYSDBA";
    login.password = testsupport::serverPassword();
    p.w.cntbtn->click();
    QVERIFY(GrantData->grantdb.isConnected());
    p.clickTab(page);
    QAbstractButton *commit = page == 2 ? static_cast<QAbstractButton *>(p.w.Commitbtn) : p.w.okbtn;
    if (page == 2) {
        QVERIFY(GrantData->MetaGrantDef.locate("GGNAME", "GG"));
        select(p.w.Metatreegrant, "Tables");
        p.w.MoveallBtn->click();
    } else {
        QVERIFY(GrantData->usersdef.locate("UGNAME", "U1"));
        p.w.mvbtn->click();
    }
    const QStringList lost = GrantData->transaction.pending();
    QVERIFY(!lost.isEmpty() && commit->isEnabled());

    const QString id = testsupport::scalar(GrantData->grantdb, "select current_connection from rdb$database").toString();
    auto admin = db.connectServer("SYSDBA", testsupport::serverPassword(), "Admin");
    testsupport::exec(*admin, "delete from mon$attachments where mon$attachment_id = " + id);
    p.prompter.clear();
    commit->click();

    QCOMPARE(p.prompter.calls().size(), 1);
    const QString shown = p.prompter.calls().first().text;
    QVERIFY2(shown.contains(engine::KeptTransaction::lostWorkText({}) + "\r\n" + lost.first()), qPrintable(shown));
    QCOMPARE(committedState(db), committed);
    QVERIFY(p.w.isEnabled() && !commit->isEnabled());
    QCOMPARE(p.w.Grantsb->panelText(2), QString());
}

DUNMOOR_GUI_TEST_MAIN(TestConnectServer)
#include "tst_connect_server.moc"
