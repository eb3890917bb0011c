// The browser's plain logic: DDL texts, the names they refuse, generator
// values, the "New" templates and the incremental-search prefix.
#include "engine/Error.h"
#include <QObject>
#include "workbench/MetaCommands.h"

#include <QTest>
#include <functional>

using namespace metacmd;

// Registers std::function<QStringList()> with Qt's meta-type system, which QTest::addColumn<Build>
// and QFETCH need for a column that carries a builder instead of a plain value.
Q_DECLARE_METATYPE(std::function<QStringList()>)

class TestMetaCommands : public QObject {
    Q_OBJECT
private slots:
    // Each test is a data-driven pair: the _data slot fills a table of rows, and QTest runs the
    // matching slot once per row, with QFETCH reading that row's columns.
    void statements_data();
    void statements();
    void refused_data();
    void refused();
    void templates_data();
    void templates();
    void searchPrefix_data();
    void searchPrefix();
};

using Build = std::function<QStringList()>;

// Rows hold a builder rather than its result, so the statement is produced only when statements()
// calls it; a builder that threw while the table was being filled would abort the whole table
// instead of failing one row.
void TestMetaCommands::statements_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QStringList>("expected");
    // Wraps a builder of one statement as a Build that returns a one-element list, so single
    // statements and the two-statement balance share one column and one QCOMPARE.
    auto one = [](std::function<QString()> f) { return Build([f] { return QStringList{f()}; }); };
    QTest::newRow("drop udf") << one([] { return dropStatement(Dropped::Udf, "F1"); })
                              << QStringList{"drop external function F1"};
    QTest::newRow("drop generator") << one([] { return dropStatement(Dropped::Generator, "G1"); })
                                    << QStringList{"drop generator G1"};
    // The "$" inside "P$1" passes through unchanged, so it counts as a name character.
    QTest::newRow("drop procedure") << one([] { return dropStatement(Dropped::Procedure, "P$1"); })
                                    << QStringList{"drop procedure P$1"};
    QTest::newRow("drop column") << one([] { return dropColumnStatement("T", "C"); }) << QStringList{"alter table T drop C"};
    QTest::newRow("one blank before the constraint")
        << one([] { return dropConstraintStatement("T", "UQ_T"); }) << QStringList{"alter table T drop constraint UQ_T"};
    QTest::newRow("index off") << one([] { return indexStateStatement("IX", false); }) << QStringList{"alter index IX InActive"};
    // Deactivation comes first and activation last, so the index is left active.
    QTest::newRow("balance ends active") << Build([] { return balanceStatements("IX"); })
                                         << QStringList{"alter index IX InActive", "alter index IX Active"};
    QTest::newRow("statistics") << one([] { return statisticsStatement("IX"); }) << QStringList{"set statistics index IX"};
    QTest::newRow("trigger on") << one([] { return triggerStateStatement("TR", true); }) << QStringList{"alter trigger TR Active"};
    // The blanks around " -42 " are dropped and the minus sign is kept.
    QTest::newRow("generator value trimmed")
        << one([] { return setGeneratorStatement("G", " -42 "); }) << QStringList{"set generator G to -42"};
    // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value; the refused rows try one
    // more.
    QTest::newRow("generator 64-bit") << one([] { return setGeneratorStatement("G", "9223372036854775807"); })
                                      << QStringList{"set generator G to 9223372036854775807"};
    // The type text goes into the statement exactly as given, without being held to the name
    // rules.
    QTest::newRow("add column, type as typed")
        << one([] { return addColumnStatement("T", "C2", "varchar(10) not null"); })
        << QStringList{"alter table T add C2 varchar(10) not null"};
    // A 40-character name comes back as its first 31 characters.
    QTest::newRow("copy name cut to 31") << one([] { return copyColumnName(QString(40, 'X')); })
                                         << QStringList{QString(31, 'X')};
}

// build() runs here, so an engine::Error thrown by a builder escapes and fails only this row.
void TestMetaCommands::statements()
{
    QFETCH(Build, build);
    QFETCH(QStringList, expected);
    QCOMPARE(build(), expected);
}

// Every row's builder must throw engine::Error, and "named" is a piece of text its message must
// contain, usually the rejected name in quotes.
void TestMetaCommands::refused_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("named");
    auto one = [](std::function<QString()> f) { return Build([f] { return QStringList{f()}; }); };
    // A blank in the name is refused, so nothing such as "cascade" can ride along in the dropped
    // name.
    QTest::newRow("name with a blank") << one([] { return dropStatement(Dropped::Table, "T1 cascade"); }) << "T1 cascade";
    QTest::newRow("comment in a column") << one([] { return dropColumnStatement("T", "A--"); }) << "A--";
    QTest::newRow("second statement") << one([] { return triggerStateStatement("TR;DROP", true); }) << "TR;DROP";
    QTest::newRow("quoted target") << one([] { return copyColumnStatement("T", "\"B\"", "A"); }) << "\"B\"";
    QTest::newRow("generator fraction") << one([] { return setGeneratorStatement("G", "1.5"); }) << "1.5";
    QTest::newRow("generator text") << one([] { return setGeneratorStatement("G", "1; drop table T"); })
                                    << "1; drop table T";
    // 9223372036854775808 is 2^63, one past the signed 64-bit maximum accepted in statements_data.
    QTest::newRow("generator beyond 64 bits") << one([] { return setGeneratorStatement("G", "9223372036854775808"); })
                                              << "9223372036854775808";
    // A command with no object, and names the server would read as others.
    QTest::newRow("copy without target") << one([] { return copyColumnStatement("T", "", "A"); }) << "\"\"";
    // An empty name is reported as "\"\"", the quotes with nothing between them.
    QTest::newRow("index of a table without one") << one([] { return indexStateStatement("", false); }) << "\"\"";
    QTest::newRow("mixed case") << one([] { return dropStatement(Dropped::Table, "MixedCase"); })
                                << "\"MixedCase\" differs from its upper case: a dialect-1 statement would name "
                                   "MIXEDCASE instead";
    QTest::newRow("lower-case column") << one([] { return dropColumnStatement("T", "Col"); }) << "\"Col\"";
    QTest::newRow("reserved word") << one([] { return dropStatement(Dropped::View, "ORDER"); })
                                   << "\"ORDER\" is a reserved word";
    // The lower-case "order" is reported as "ORDER": the reserved-word check sees the upper-case
    // form, and the message names that refusal rather than the lower case.
    QTest::newRow("typed column, reserved word") << one([] { return addColumnStatement("T", "order", "integer"); })
                                                 << "\"ORDER\" is a reserved word";
    // A name that brings its own quotes is quoted again in the message, which gives ""C"".
    QTest::newRow("typed column, quoted") << one([] { return addColumnStatement("T", "\"C\"", "integer"); })
                                          << "\"\"C\"\" is not a plain identifier";
    // newTemplate also checks the table name it is given; it throws before .lines can be read.
    QTest::newRow("index template on a quoted table")
        << Build([] { return newTemplate(NewObject::Index, "MixedCase").lines; }) << "\"MixedCase\"";
}

// QFAIL marks a row whose builder returned normally; on a wrong message, QVERIFY2 prints the
// message that was actually thrown.
void TestMetaCommands::refused()
{
    QFETCH(Build, build);
    QFETCH(QString, named);
    try {
        build();
        QFAIL("no error");
    } catch (const engine::Error &e) {
        QVERIFY2(e.message().contains(named), qPrintable(e.message()));
    }
}

// The kind column is an int, cast back with NewObject(kind), so the enum needs no meta-type
// declaration of its own.
void TestMetaCommands::templates_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("textPage");
    // The caret is the index of the placeholder: "create domain " is 14 characters long, so
    // position 14 holds the "M" of MyDomain.
    QTest::newRow("domain") << int(NewObject::Domain) << QStringList{"create domain MyDomain as "} << 14 << false;
    QTest::newRow("table") << int(NewObject::Table) << QStringList{"create table MyTable ( )"} << 13 << true;
    // The table passed as "T1" appears in both the index and the constraint templates.
    QTest::newRow("index") << int(NewObject::Index) << QStringList{"create index MyIndex on T1", "()"} << 13 << true;
    QTest::newRow("generator") << int(NewObject::Generator) << QStringList{"create generator MyGen"} << 17 << true;
    // "declare external function " is 26 characters long, so the caret falls on MyFun.
    QTest::newRow("udf") << int(NewObject::Udf)
                         << QStringList{"declare external function MyFun MyType", "returns MyType [BY VALUE] ",
                                        "ENTRY_POINT \"MyEntryname\"", "MODULE_NAME \"MyModulename\""}
                         << 26 << true;
    QTest::newRow("view") << int(NewObject::View) << QStringList{"create view MyView as select ..."} << 12 << true;
    QTest::newRow("exception") << int(NewObject::Exception) << QStringList{"create exception MyException \"MyMessage\""}
                               << 17 << true;
    // A caret of -1 goes with having no placeholder on the first line; MyConstraint stands on the
    // second.
    QTest::newRow("constraint") << int(NewObject::Constraint)
                                << QStringList{"alter table T1", "add constraint MyConstraint"} << -1 << true;
}

void TestMetaCommands::templates()
{
    QFETCH(int, kind);
    QFETCH(QStringList, lines);
    QFETCH(int, caret);
    QFETCH(bool, textPage);
    // Every row is built for table "T1".
    const Template t = newTemplate(NewObject(kind), "T1");
    QCOMPARE(t.lines, lines);
    QCOMPARE(t.caret, caret);
    QCOMPARE(t.showsTextPage, textPage);
    if (caret >= 0) // the caret stands before the placeholder name
        QVERIFY(lines.first().mid(caret).startsWith("My"));
}

// Keys are fed one character at a time, and "reset" is what applySearchKey returned for the last
// key only.
void TestMetaCommands::searchPrefix_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("reset");
    QTest::newRow("letters upper-cased") << "ab" << "AB" << false;
    QTest::newRow("digits and signs as typed") << "a1$" << "A1$" << false;
    // A carriage return is neither dropped nor treated as a reset.
    QTest::newRow("control characters kept") << QString("a\rb") << QString("A\rB") << false;
    // Only the Latin "a" is upper-cased; "é" stays as typed.
    QTest::newRow("no other letters changed") << QString::fromUtf8("aé") << QString::fromUtf8("Aé") << false;
    // 0x1b is Escape: it empties the prefix and is the only key in these rows that returns true.
    QTest::newRow("escape empties") << QString("ab\x1b") << "" << true;
    // The literal is split because a \x escape takes every hex digit that follows, so "\x1bc"
    // would be one character, not Escape followed by "c".
    QTest::newRow("typing after escape") << QString("ab\x1b" "c") << "C" << false;
}

// p starts empty and is carried through every call, so the prefix builds up key by key.
void TestMetaCommands::searchPrefix()
{
    QFETCH(QString, keys);
    QFETCH(QString, prefix);
    QFETCH(bool, reset);
    QString p;
    bool last = false;
    for (QChar c : keys)
        last = applySearchKey(p, c);
    QCOMPARE(p, prefix);
    QCOMPARE(last, reset);
}

// QTEST_GUILESS_MAIN runs the tests under QCoreApplication, since this logic needs no widgets.
QTEST_GUILESS_MAIN(TestMetaCommands)
#include "tst_metacommands.moc"
