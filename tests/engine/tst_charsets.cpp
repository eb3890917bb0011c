// The runtime folder's copy of the character-set module, and its sets on the loopback server.
#include "engine/Runtime.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

using engine::Runtime;
using testsupport::scalar;

namespace {
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void put(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
}
} // namespace

class TestCharsets : public QObject {
    Q_OBJECT
private slots:
    void moduleFoundBesideTheClientLibrary();
    void earlierRuntimeFolderIsMendedAtStart();
    void setsThroughTheLoopbackServer();
};

void TestCharsets::moduleFoundBesideTheClientLibrary()
{
    QVERIFY(!Runtime::paths().intlSource.isEmpty());
    QCOMPARE(Runtime::paths().intlSource, Runtime::intlModuleFolder(Runtime::clientLibraryPath()));
    // Firebird's own layout elsewhere; half a module is none.
    QTemporaryDir d;
    const QString lib = d.filePath("lib/libfbclient.so.3.0.7");
    put(d.filePath("intl/fbintl.conf"), "conf");
    QCOMPARE(Runtime::intlModuleFolder(lib), QString());
    put(d.filePath("intl/libfbintl.so"), "so");
    QCOMPARE(Runtime::intlModuleFolder(lib), d.filePath("intl"));
}

void TestCharsets::earlierRuntimeFolderIsMendedAtStart()
{
    const QString testRoot = Runtime::paths().root, source = Runtime::paths().intlSource;
    const QByteArray module = bytes(source + "/libfbintl.so");
    QTemporaryDir d;
    const QString intl = d.path() + "/intl";
    // As earlier versions left it (no module), half a module with a stale
    // configuration, and links, which the engine does not take.
    const QList<std::function<void()>> layouts{
        [] {},
        [&] { put(intl + "/fbintl.conf", "old"); put(intl + "/libfbintl.so", module.left(4096)); },
        [&] { QDir(intl).removeRecursively(); QFile::link(source, intl); },
        [&] { QFile::remove(intl + "/libfbintl.so"); QFile::link(source + "/libfbintl.so", intl + "/libfbintl.so"); },
    };
    for (const auto &layout : layouts) {
        layout();
        Runtime::prepare(d.path());
        Runtime::prepare(testRoot);
        QVERIFY(!QFileInfo(intl).isSymLink() && !QFileInfo(intl + "/libfbintl.so").isSymLink());
        QCOMPARE(bytes(intl + "/fbintl.conf"), bytes(source + "/fbintl.conf"));
        QVERIFY(bytes(intl + "/libfbintl.so") == module && bytes(source + "/libfbintl.so") == module);
    }
}

void TestCharsets::setsThroughTheLoopbackServer()
{
    testsupport::TestDatabase t(1, "WIN1251");
    auto server = t.connectServer("SYSDBA", testsupport::serverPassword());
    testsupport::exec(*server, "create table T (RU varchar(9), K varchar(9) character set KOI8R, "
                               "L varchar(9) character set ISO8859_1)");
    testsupport::exec(*server, "insert into T values ('Ёлка', 'Щука', 'Crème')");
    auto local = t.connect("SYSDBA", "Local");
    const QStringList columns{"RU", "K", "L"}, texts{"Ёлка", "Щука", "Crème"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(scalar(*local, "select " + columns[i] + " from T").toString(), texts[i]);
        // One byte a character: stored in the column's own set.
        QCOMPARE(scalar(*local, "select octet_length(" + columns[i] + ") from T").toInt(), int(texts[i].size()));
    }
}

DUNMOOR_TEST_MAIN(TestCharsets)

#include "tst_charsets.moc"
