// The runtime folder's copy of the character-set module.
#include "engine/Runtime.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

using engine::Runtime;

namespace {
// A marker instead of an empty array, so a missing file never equals an expected empty one.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void put(const QString &path, const QByteArray &content)
{
    // Parent folders are made first, so put can write into intl/ of a fresh temporary folder.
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
};

void TestCharsets::moduleFoundBesideTheClientLibrary()
{
    QVERIFY(!Runtime::paths().intlSource.isEmpty());
    QCOMPARE(Runtime::paths().intlSource, Runtime::intlModuleFolder(Runtime::clientLibraryPath()));
    // Firebird's own layout elsewhere; half a module is none.
    QTemporaryDir d;
    // The library file need not exist; only the intl folder beside its lib folder is looked at.
    const QString lib = d.filePath("lib/libfbclient.so.3.0.7");
    put(d.filePath("intl/fbintl.conf"), "conf");
    QCOMPARE(Runtime::intlModuleFolder(lib), QString());
    put(d.filePath("intl/libfbintl.so"), "so");
    // A folder counts only when both fbintl.conf and libfbintl.so are in it.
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
        [&] { put(intl + "/fbintl.conf", bytes(source + "/fbintl.conf")); }, // same size, its own time
        [&] { QDir(intl).removeRecursively(); QFile::link(source, intl); },
        [&] { QFile::remove(intl + "/libfbintl.so"); QFile::link(source + "/libfbintl.so", intl + "/libfbintl.so"); },
    };
    // Layouts run in order on the same folder, each starting from what the previous prepare left.
    // prepare(testRoot) then sets the runtime back to the suite's own root.
    for (const auto &layout : layouts) {
        layout();
        Runtime::prepare(d.path());
        Runtime::prepare(testRoot);
        QVERIFY(!QFileInfo(intl).isSymLink() && !QFileInfo(intl + "/libfbintl.so").isSymLink());
        QCOMPARE(bytes(intl + "/fbintl.conf"), bytes(source + "/fbintl.conf"));
        // The source module must stay unchanged, so mending a linked file replaces the link
        // instead of writing through it.
        QVERIFY(bytes(intl + "/libfbintl.so") == module && bytes(source + "/libfbintl.so") == module);
        // The copy keeps the source time, which is how a configuration of the same size but
        // another time is told apart.
        QCOMPARE(QFileInfo(intl + "/fbintl.conf").lastModified(), QFileInfo(source + "/fbintl.conf").lastModified());
    }
}

DUNMOOR_TEST_MAIN(TestCharsets)

#include "tst_charsets.moc"
