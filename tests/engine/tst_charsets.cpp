// Databases and columns in the character sets of the engine's
// character-set module, and the runtime folder that makes the engine load it.
#include "engine/Error.h"
#include "engine/Runtime.h"
#include "engine/Statement.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using engine::Error;
using engine::Runtime;
using engine::Statement;
using testsupport::exec;
using testsupport::scalar;
using testsupport::TestDatabase;

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One column per set, each with a text only that set (and Unicode) holds.
struct SetText {
    const char *set;
    QString text;
};
const QList<SetText> &setTexts()
{
    static const QList<SetText> list{
        {"WIN1251", QStringLiteral("Съешь же ещё этих булок")},
        {"KOI8R", QStringLiteral("Щука и ёрш")},
        {"DOS866", QStringLiteral("Привет, мир")},
        {"ISO8859_1", QStringLiteral("Crème brûlée à Zürich")},
        {"WIN1250", QStringLiteral("Příliš žluťoučký kůň")},
        {"WIN1252", QStringLiteral("Œuvre – “façade” €5")},
    };
    return list;
}

QString createTableText()
{
    QStringList cols{QStringLiteral("ID integer not null primary key")};
    for (const SetText &s : setTexts())
        cols << QStringLiteral("C_%1 varchar(40) character set %1").arg(QLatin1String(s.set));
    return QStringLiteral("create table T (%1)").arg(cols.join(QStringLiteral(", ")));
}

// Inserts the texts by parameters and checks them from a second connection,
// each stored one byte a character (in its own set, not as UTF-8).
void roundTrip(engine::Database &writer, engine::Database &reader)
{
    exec(writer, createTableText());
    Statement ins(&writer);
    QStringList names, params;
    for (const SetText &s : setTexts()) {
        names << QStringLiteral("C_%1").arg(QLatin1String(s.set));
        params << QStringLiteral(":C_%1").arg(QLatin1String(s.set));
    }
    ins.setSql(QStringLiteral("insert into T (ID, %1) values (1, %2)").arg(names.join(','), params.join(',')));
    for (const SetText &s : setTexts())
        ins.setParam(QStringLiteral("C_%1").arg(QLatin1String(s.set)), s.text);
    ins.execute();

    Statement sel(&reader);
    sel.setSql(QStringLiteral("select %1 from T").arg(names.join(',')));
    sel.open();
    QCOMPARE(sel.rows().rowCount(), 1);
    for (int i = 0; i < setTexts().size(); ++i) {
        QCOMPARE(sel.rows().value(0, i).toString(), setTexts()[i].text);
        QCOMPARE(scalar(reader, QStringLiteral("select octet_length(%1) from T").arg(names[i])).toInt(),
                 int(setTexts()[i].text.size()));
    }
}
} // namespace

class TestCharsets : public QObject {
    Q_OBJECT
private slots:
    void moduleFoundBesideTheClientLibrary();
    void earlierRuntimeFolderIsMendedAtStart();
    void everySetInADatabaseAndItsColumns();
    void everySetThroughTheLoopbackServer();
    void textOutsideTheSetIsRefusedWithoutLoss();
};

void TestCharsets::moduleFoundBesideTheClientLibrary()
{
    // This machine's library: the module it names must be the one prepare() copied.
    const QString found = Runtime::intlModuleFolder(Runtime::clientLibraryPath());
    QVERIFY2(!found.isEmpty(), qPrintable(Runtime::clientLibraryPath()));
    QCOMPARE(Runtime::paths().intlSource, found);

    QTemporaryDir d;
    const QString distro = d.filePath("usr/lib/x86_64-linux-gnu");
    const QString own = d.filePath("opt/firebird");
    writeFile(distro + "/libfbclient.so.3.0.11", "lib");
    writeFile(own + "/lib/libfbclient.so.3.0.7", "lib");
    // Nothing there, then half a module: not taken.
    QCOMPARE(Runtime::intlModuleFolder(distro + "/libfbclient.so.3.0.11"), QString());
    writeFile(distro + "/firebird/3.0/intl/fbintl.conf", "conf");
    writeFile(own + "/intl/libfbintl.so", "so");
    QCOMPARE(Runtime::intlModuleFolder(distro + "/libfbclient.so.3.0.11"), QString());
    QCOMPARE(Runtime::intlModuleFolder(own + "/lib/libfbclient.so.3.0.7"), QString());
    writeFile(distro + "/firebird/3.0/intl/libfbintl.so", "so");
    writeFile(own + "/intl/fbintl.conf", "conf");
    QCOMPARE(Runtime::intlModuleFolder(distro + "/libfbclient.so.3.0.11"), distro + "/firebird/3.0/intl");
    QCOMPARE(Runtime::intlModuleFolder(own + "/lib/libfbclient.so.3.0.7"), own + "/intl");
    // Another version's module is not this library's.
    QCOMPARE(Runtime::intlModuleFolder(distro + "/libfbclient.so.4.0.1"), QString());
}

void TestCharsets::earlierRuntimeFolderIsMendedAtStart()
{
    const QString testRoot = Runtime::paths().root;
    const QString source = Runtime::paths().intlSource;
    const QByteArray conf = fileBytes(source + "/fbintl.conf");
    const QByteArray module = fileBytes(source + "/libfbintl.so");
    QVERIFY(!conf.isEmpty() && !module.isEmpty());

    // What earlier versions left: configuration, no module; then a stale
    // configuration and half a module; then links, the way that does not work.
    QTemporaryDir d;
    const QString root = d.path();
    writeFile(root + "/firebird.conf", Runtime::configText(Runtime::paths()).toUtf8() + "# kept\n");
    const auto layouts = QList<std::function<void()>>{
        [] {},
        [&] {
            writeFile(root + "/intl/fbintl.conf", "intl_module = builtin {}\n");
            writeFile(root + "/intl/libfbintl.so", module.left(module.size() / 2));
        },
        [&] {
            QDir(root + "/intl").removeRecursively();
            QVERIFY(QFile::link(source, root + "/intl"));
        },
        [&] {
            QFile::remove(root + "/intl/libfbintl.so");
            QVERIFY(QFile::link(source + "/libfbintl.so", root + "/intl/libfbintl.so"));
        },
    };
    for (int i = 0; i < layouts.size(); ++i) {
        layouts[i]();
        Runtime::prepare(root);
        Runtime::prepare(testRoot);
        QVERIFY2(!QFileInfo(root + "/intl").isSymLink(), qPrintable(QString::number(i)));
        QVERIFY(!QFileInfo(root + "/intl/libfbintl.so").isSymLink());
        QVERIFY2(fileBytes(root + "/intl/fbintl.conf") == conf, qPrintable(QString::number(i)));
        QVERIFY2(fileBytes(root + "/intl/libfbintl.so") == module, qPrintable(QString::number(i)));
        QVERIFY(fileBytes(root + "/firebird.conf").endsWith("# kept\n"));
        // The system's own files stay as they were.
        QCOMPARE(fileBytes(source + "/libfbintl.so"), module);
    }

    // An engine started on the mended folder knows the sets.
    const QString isql = QStandardPaths::findExecutable("isql-fb");
    if (isql.isEmpty())
        QSKIP("isql-fb is not installed");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD", root);
    env.insert("FIREBIRD_LOCK", root + "/lock");
    env.insert("FIREBIRD_TMP", root + "/tmp");
    p.setProcessEnvironment(env);
    p.start(isql, {"-q"});
    p.write(QStringLiteral("create database '%1/t.fdb' user SYSDBA default character set WIN1251;\n"
                           "create table T (A varchar(5) character set KOI8R);\ncommit;\n"
                           "select rdb$character_set_name from rdb$database;\ndrop database;\n")
                .arg(root)
                .toUtf8());
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(out.contains("WIN1251") && !out.contains("not installed"), qPrintable(out));
}

void TestCharsets::everySetInADatabaseAndItsColumns()
{
    TestDatabase t(1, "WIN1251");
    auto writer = t.connect("SYSDBA", "Writer");
    auto reader = t.connect("SYSDBA", "Reader");
    roundTrip(*writer, *reader);
    // The database's default set reaches a column that names none.
    exec(*writer, "create table D (S varchar(20))");
    exec(*writer, QStringLiteral("insert into D values ('%1')").arg(QStringLiteral("Ёлка")));
    QCOMPARE(scalar(*reader, "select S from D").toString(), QStringLiteral("Ёлка"));
    QCOMPARE(scalar(*reader, "select octet_length(S) from D").toInt(), 4);
    QCOMPARE(scalar(*reader, "select trim(rdb$character_set_name) from rdb$database").toString(), QString("WIN1251"));
}

void TestCharsets::everySetThroughTheLoopbackServer()
{
    TestDatabase t(1, "ISO8859_1");
    auto writer = t.connectServer("SYSDBA", testsupport::serverPassword(), "Writer");
    auto reader = t.connect("SYSDBA", "Reader");
    roundTrip(*writer, *reader);
}

void TestCharsets::textOutsideTheSetIsRefusedWithoutLoss()
{
    TestDatabase t(1, "WIN1251");
    auto db = t.connect();
    exec(*db, "create table T (ID integer, S varchar(10))");
    exec(*db, QStringLiteral("insert into T values (1, '%1')").arg(QStringLiteral("Дом")));
    try {
        exec(*db, QStringLiteral("update T set S = '%1'").arg(QStringLiteral("中文")));
        QFAIL("a Chinese text went into a WIN1251 column");
    } catch (const Error &e) {
        QVERIFY2(e.message().contains("Cannot transliterate character between character sets"), qPrintable(e.message()));
    }
    auto other = t.connect("SYSDBA", "Other");
    QCOMPARE(scalar(*other, "select S from T").toString(), QStringLiteral("Дом"));
}

DUNMOOR_TEST_MAIN(TestCharsets)

#include "tst_charsets.moc"
