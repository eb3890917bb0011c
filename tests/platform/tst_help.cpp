/*
 * Tests how HelpService finds and opens a contents page, without launching anything. Before each
 * test, init points the singleton at a fresh temporary folder and swaps its opener for a lambda
 * that records the URL and returns a chosen success flag. showContents is expected to match a page
 * to the help file's base name with an html or htm ending and pass its local-file URL to the
 * opener. Each call adds one Request to the service's log, whether a page opened or not. cleanup
 * unhooks the folder and the opener, because the service outlives every test.
 */
#include "platform/Help.h"
#include "platform/Prompter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using platform::HelpService;

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensTheContentsPage_data();
    void opensTheContentsPage();
    void withoutAPageNothingOpens();

private:
    // Creates an empty file, since only the page's name matters to the lookup.
    void addPage(const QString &name) { QVERIFY(QFile(m_dir->filePath(name)).open(QIODevice::WriteOnly)); }

    // Held by pointer so init can put a fresh directory in place for each test; replacing it
    // destroys the previous QTemporaryDir and, with it, its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QUrl> m_opened;
    // What the fake opener returns; withoutAPageNothingOpens sets it false to act as a desktop
    // that refuses the page.
    bool m_openSucceeds = true;
};

void TestHelp::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_opened.clear();
    m_openSucceeds = true;
    HelpService &help = HelpService::instance();
    // The log lives on the singleton and would still hold the previous test's requests, which
    // would break the size checks.
    help.clearRequests();
    help.setHelpFolder(m_dir->path());
    help.setOpener([this](const QUrl &url) {
        m_opened << url;
        return m_openSucceeds;
    });
}

void TestHelp::cleanup()
{
    // The opener captures this test object, so both hooks are dropped before the object can go
    // away.
    HelpService::instance().setHelpFolder(QString());
    HelpService::instance().setOpener({});
}

void TestHelp::opensTheContentsPage_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("expected");

    // A page that differs only in case is still found; when both spellings exist, the exact one
    // wins; and the base name decides, so this program's htm page beats another program's html
    // page.
    QTest::newRow("other case") << QStringList{"Marrowbyhelp.html"} << "marrowbyhelp.hlp" << "Marrowbyhelp.html";
    QTest::newRow("exact spelling wins") << QStringList{"MARROWBYHELP.html", "Marrowbyhelp.html"}
                                         << "Marrowbyhelp.hlp" << "Marrowbyhelp.html";
    QTest::newRow("htm, not another program's page") << QStringList{"Marrowbyhelp.html", "lorvane32.htm"}
                                                     << "lorvane32.hlp" << "lorvane32.htm";
}

void TestHelp::opensTheContentsPage()
{
    QFETCH(QStringList, pages);
    QFETCH(QString, helpFile);
    QFETCH(QString, expected);

    for (const QString &page : pages)
        addPage(page);
    const QString path = QDir(m_dir->path()).absoluteFilePath(expected);

    // The data argument 3 must come back unchanged in the logged Request.
    QVERIFY(HelpService::instance().showContents(helpFile, 3));
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    const QList<HelpService::Request> &log = HelpService::instance().requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log[0].helpFile, helpFile);
    QCOMPARE(log[0].command, QString("contents"));
    QCOMPARE(log[0].data, 3);
    QCOMPARE(log[0].page, path);
}

void TestHelp::withoutAPageNothingOpens()
{
    HelpService &help = HelpService::instance();
    // A page with the right base name but a txt ending does not count, so the opener is never
    // called.
    addPage("Marrowbyhelp.txt");
    QVERIFY(!help.showContents("Marrowbyhelp.hlp"));
    QVERIFY(m_opened.isEmpty());

    // A page that the desktop fails to open is logged as not opened.
    addPage("lorvane32.html");
    // The page is found and handed to the opener once, but the false return makes showContents
    // fail.
    m_openSucceeds = false;
    QVERIFY(!help.showContents("lorvane32.hlp"));
    QCOMPARE(m_opened.size(), 1);

    QCOMPARE(help.requests().size(), 2);
    QCOMPARE(help.requests()[0].helpFile, QString("Marrowbyhelp.hlp"));
    // The page stays empty in the log both when no page was found and when the open failed; only a
    // successful open records the path.
    QVERIFY(help.requests()[0].page.isEmpty());
    QVERIFY(help.requests()[1].page.isEmpty());

    // A person's help command says why nothing opened.
    platform::ScriptedPrompter told;
    // While installed, Prompter::instance() is the scripted prompter, so the message texts are
    // captured rather than shown.
    platform::ScopedPrompter installed(told);
    QVERIFY(!help.showContentsOrSay("Marrowbyhelp.hlp", 0, "Marrowby "));
    QVERIFY(!help.showContentsOrSay("lorvane32.hlp", 0, "LorvanePro"));
    QCOMPARE(told.texts(), QStringList({"Help is not installed: no page for Marrowbyhelp.hlp was found in the folder\n"
                                            + QDir::toNativeSeparators(m_dir->path()),
                                        "The help page could not be opened:\n"
                                            + QDir::toNativeSeparators(m_dir->filePath("lorvane32.html"))}));
    // The caption is passed on as given, trailing space included.
    QCOMPARE(told.calls()[0].caption, QString("Marrowby "));
}

QTEST_GUILESS_MAIN(TestHelp)
#include "tst_help.moc"
