// Unchanged saves, plain and with debug info, against the catalogue: every
// parameter form, mixed line ends, objects stored without source.
#include "WorkbenchFixture.h"
#include "engine/StatementLog.h"
#include "support/GuiTestMain.h"
#include "workbench/Foproc.h"
#include "workbench/mysimplere.h"

#include <QCheckBox>
#include <QTableWidget>
#include <QTest>

using namespace wbtest;

namespace {

// Opens the object through its chooser dialog, as a user picks it there.
void open(TfmBrowser &b, const QString &name, bool trigger = false)
{
    // The hook stands in for the chooser's modal run. It starts with result 0, shows the form, and
    // accepts only when the named row is found, so an unknown name leaves the open cancelled. The
    // previous hook is put back after the click, so later opens see it again.
    const platform::ModalHook previous = platform::setModalHook([&](QDialog &d) {
        auto &c = static_cast<TChooserDialog &>(d);
        c.setResult(0);
        c.FormShow();
        // Triggers are found by RDB$TRIGGER_NAME and procedures by RDB$PROCEDURE_NAME. With the
        // wrong column for the kind, locate would find no row.
        if (c.Query1.locate(trigger ? "RDB$TRIGGER_NAME" : "RDB$PROCEDURE_NAME", name))
            c.OKBtnClick();
        return c.result();
    });
    trigger ? b.SBOpenTrigClick() : b.SBOpenProcClick();
    platform::setModalHook(previous);
}

const QStringList kObjects{
    "CREATE DOMAIN DD SMALLINT DEFAULT 5 NOT NULL", "CREATE DOMAIN DN INTEGER",
    "CREATE DOMAIN DC VARCHAR(10) CHARACTER SET UTF8 DEFAULT 'x' COLLATE UNICODE_CI",
    "CREATE TABLE T (C VARCHAR(20) CHARACTER SET UTF8, N INTEGER, V VARCHAR(5) CHARACTER SET UTF8 COLLATE UNICODE)",
    "CREATE PROCEDURE PDOM (A DD, C TYPE OF DD, J DC COLLATE UNICODE, M DN NOT NULL, I DC, B DD DEFAULT 7, "
    "Q DC DEFAULT 'y') RETURNS (R DD, W TYPE OF DC NOT NULL) AS\nbegin\n  R = A + B;\n  W = Q;\n  suspend;\nend",
    "CREATE PROCEDURE PCOL (D TYPE OF COLUMN T.C, H TYPE OF COLUMN T.V COLLATE UNICODE_CI) "
    "RETURNS (S TYPE OF COLUMN T.N) AS\nbegin\n  S = 1;\n  suspend;\nend",
    "CREATE PROCEDURE PSET (E VARCHAR(63) CHARACTER SET UTF8, H VARCHAR(5) CHARACTER SET UTF8 COLLATE UNICODE_CI, "
    "K CHAR(3) CHARACTER SET OCTETS, O VARCHAR(4) CHARACTER SET NONE, G INTEGER NOT NULL, F SMALLINT DEFAULT 0, "
    "L INTEGER = NULL, V VARCHAR(4) DEFAULT 'a:b') RETURNS (U VARCHAR(70) CHARACTER SET UTF8 NOT NULL) AS\n"
    "begin\n  U = E || V;\n  suspend;\nend",
    "CREATE PROCEDURE PNUM (B NUMERIC(3,2), C DECIMAL(9,3), D NUMERIC(15,2), N NUMERIC(4,0), "
    "E BLOB SUB_TYPE 1 SEGMENT SIZE 100 CHARACTER SET UTF8, F BLOB SUB_TYPE 0, G BLOB SUB_TYPE -5, J FLOAT, "
    "K DATE, M BLOB) AS\nbegin\n  exit;\nend",
    "CREATE PROCEDURE PMIX AS\nbegin\r\n  exit;\n/*#TP1*/\r\nend", "CREATE TRIGGER TNOSRC FOR T AFTER INSERT AS\nbegin\nend",
    "CREATE TRIGGER TMIX FOR T BEFORE INSERT POSITION 3 AS\r\nbegin\n  new.N = 1;\r\n/*#TP1*/\n  new.N = 2;\r\nend",
    "CREATE PROCEDURE PNOSRC (A INTEGER) RETURNS (R INTEGER) AS\nbegin\n  R = A + 1;\n  suspend;\nend",
    // Some tools store objects without their source.
    "UPDATE RDB$PROCEDURES SET RDB$PROCEDURE_SOURCE = NULL WHERE RDB$PROCEDURE_NAME = 'PNOSRC'",
    "UPDATE RDB$TRIGGERS SET RDB$TRIGGER_SOURCE = NULL WHERE RDB$TRIGGER_NAME = 'TNOSRC'"};

struct Bench : WindowBench {
    // With a UTF8 default, the parameters declared NONE differ from the default.
    explicit Bench(bool utf8Default = false)
    {
        // The UTF8 default statement is placed ahead of kObjects, so every object is created under
        // that default.
        prepare((utf8Default ? QStringList{"ALTER DATABASE SET DEFAULT CHARACTER SET UTF8"} : QStringList()) + kObjects,
                true);
        start();
    }
    // The value goes in column 2 of the given row. Callers count rows from 1.
    void setInput(int row, const QString &value) { b().SGInput->setItem(row, 2, new QTableWidgetItem(value)); }

    // Every catalogue value of the object but what any ALTER rewrites (type, inputs count, leading
    // white space, implicit domains' names, the debug info's lines of the statement's whole text).
    QStringList catalogue(const QString &name)
    {
        auto db = t.connect(QStringLiteral("SYSDBA"), QStringLiteral("Check"));
        QStringList r, sources;
        // Runs one query with %1 replaced by the object name and appends "COLUMN=value" for each
        // cell, row by row. Equal lists therefore mean equal rows in equal order. NULL becomes
        // "<null>", a blob becomes hex, and anything else uses its string form.
        auto dump = [&](const QString &sql, const QStringList &skip) {
            engine::Statement s(db.get());
            s.setSql(QStringList{QString(sql).replace("%1", name)});
            s.open();
            const engine::RowSet &rows = s.rows();
            for (qsizetype i = 0; i < rows.rowCount(); ++i)
                for (int c = 0; c < rows.columnCount(); ++c) {
                    const QString column = rows.column(c).name;
                    const QByteArray *blob = rows.blobValue(i, c);
                    QString v = rows.isNull(i, c) ? "<null>" : blob ? blob->toHex() : rows.value(i, c).toString();
                    // Only procedure source is read as text, with leading white space removed.
                    // Trigger source stays hex.
                    if (column == "RDB$PROCEDURE_SOURCE" && blob)
                        v = QString::fromUtf8(*blob).remove(QRegularExpression("^\\s+"));
                    // The comma operator records every field source, trimmed, for the RDB$FIELDS
                    // pass before testing it. A source starting with RDB$, such as "RDB$12", is
                    // shown as RDB$n, so a renamed implicit domain still compares equal.
                    if (column == "RDB$FIELD_SOURCE" && (sources << v.trimmed(), v.startsWith("RDB$")))
                        v = "RDB$n";
                    if (!skip.contains(column))
                        r << column + "=" + v;
                }
        };
        // For a given name at most one of these two queries returns a row. Debug info is left out
        // of both.
        dump("select * from RDB$TRIGGERS where RDB$TRIGGER_NAME = '%1'", {"RDB$DEBUG_INFO"});
        dump("select * from RDB$PROCEDURES where RDB$PROCEDURE_NAME = '%1'",
             {"RDB$PROCEDURE_TYPE", "RDB$PROCEDURE_INPUTS", "RDB$DEBUG_INFO"});
        dump("select * from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = '%1' "
             "order by RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER", {});
        // Loops over a copy because dump appends to sources whenever a column is named
        // RDB$FIELD_SOURCE. For RDB$ domains the name and security class are skipped, while named
        // domains are compared whole.
        for (const QString &source : QStringList(sources))
            dump("select * from RDB$FIELDS where RDB$FIELD_NAME = '" + source + "'",
                 source.startsWith("RDB$") ? QStringList{"RDB$FIELD_NAME", "RDB$SECURITY_CLASS"} : QStringList{});
        return r;
    }
};

} // namespace

class TestUnchangedSave : public QObject {
    Q_OBJECT
private slots:
    void unchangedSaveKeepsTheCatalogue_data();
    void unchangedSaveKeepsTheCatalogue();
    void headersRunsAndObjectsWithoutSource();
    void quotedNamesInParametersAreRefused();
};

void TestUnchangedSave::unchangedSaveKeepsTheCatalogue_data()
{
    QTest::addColumn<bool>("debugFirst");
    QTest::addColumn<bool>("utf8Default");
    QTest::newRow("plain save") << false << false;
    QTest::newRow("debug save, then plain save") << true << false;
    QTest::newRow("plain save, UTF8 database") << false << true;
}

void TestUnchangedSave::unchangedSaveKeepsTheCatalogue()
{
    QFETCH(bool, debugFirst);
    QFETCH(bool, utf8Default);
    Bench bench(utf8Default);
    TfmBrowser &b = bench.b();
    QStringList changed;
    // Only TMIX starts with 'T', so it is the only one opened and saved as a trigger. The
    // catalogue is taken before the open and compared after the saves.
    for (const QString name : {"PDOM", "PCOL", "PSET", "PNUM", "PMIX", "TMIX"}) {
        const bool trigger = name.startsWith('T');
        const QStringList before = bench.catalogue(name);
        open(b, name, trigger);
        // Under a UTF8 default the header leaves out CHARACTER SET UTF8 but keeps OCTETS and NONE,
        // which differ from the default.
        if (utf8Default && name == "PSET")
            QVERIFY(lines(b.REProc).at(1).startsWith("  (E VARCHAR(63), H VARCHAR(5) COLLATE UNICODE_CI, K CHAR(3) "
                                                      "CHARACTER SET OCTETS, O VARCHAR(4) CHARACTER SET NONE,"));
        // In the debug-first row each object is saved with debug info and then plainly. Otherwise
        // it gets one plain save.
        for (bool debug : debugFirst ? QList<bool>{true, false} : QList<bool>{false}) {
            b.CBWithDebug->setChecked(debug);
            trigger ? b.SBSaveTrigClick() : b.SBSaveProcClick();
        }
        // An object counts as changed if any text was recorded, the status shows failure, or its
        // catalogue differs. Texts are cleared so the next object starts empty.
        if (!bench.p.texts().isEmpty() || b.StatusFailed || bench.catalogue(name) != before)
            changed << name + ": " + bench.p.texts().join('\n');
        bench.p.clear();
    }
    // Comparing against an empty list reports every changed object with its texts at once.
    QCOMPARE(changed, QStringList());
}

void TestUnchangedSave::headersRunsAndObjectsWithoutSource()
{
    Bench bench;
    TfmBrowser &b = bench.b();
    open(b, "PDOM");
    QCOMPARE(lines(b.REProc).mid(1, 2).join('|'), QString("  (A DD, C TYPE OF DD, J DC COLLATE UNICODE, M DN NOT NULL, "
                                                          "I DC, B DD DEFAULT 7, Q DC DEFAULT 'y') |  RETURNS (R DD, "
                                                          "W TYPE OF DC NOT NULL)"));
    // The grids keep the plain types the run reads; the run works.
    open(b, "PSET");
    const QStringList values{"h\u00e9", "c", "xyz", "o", "1", "2", "3", "v"};
    for (int i = 0; i < values.size(); ++i)
        bench.setInput(i + 1, values.at(i));
    b.SBdebExecSQLClick();
    QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
    QCOMPARE(b.SGOutput->item(1, 2)->text(), QString("h\u00e9v"));

    // Snapshots taken before, so the end can prove the refused saves left both objects as they
    // were.
    const QStringList procBefore = bench.catalogue("PNOSRC"), trigBefore = bench.catalogue("TNOSRC");
    // No statement read back from sent may contain ALTER.
    engine::StatementRecorder sent;
    const QString opened = "%1 has no source in the database: only its header is shown.";
    const QString refused = "%1 has no source in the database: type its body to save it. Nothing was saved.";
    open(b, "PNOSRC");
    // With no source, the editor holds only the header built from the catalogue: ALTER, the
    // inputs, RETURNS and AS, with no body.
    QCOMPARE(lines(b.REProc), (QStringList{"ALTER PROCEDURE PNOSRC ", "  (A INTEGER) ", "  RETURNS (R INTEGER)", "AS "}));
    b.SBSaveProcClick();
    // The save is refused by a failed status, while the window stays enabled.
    QVERIFY(b.StatusFailed && b.isEnabled());
    // It still runs as the database holds it.
    bench.setInput(1, "4");
    // The stored body computes R = A + 1, so input 4 gives 5.
    b.SBdebExecSQLClick();
    QCOMPARE(b.SGOutput->item(1, 2)->text(), QString("5"));
    open(b, "TNOSRC", true);
    b.SBSaveTrigClick();
    // Each object adds two texts in order: one on opening, then one when its save is refused.
    QCOMPARE(bench.p.texts(), (QStringList{opened.arg("Procedure PNOSRC"), refused.arg("Procedure PNOSRC"),
                                           opened.arg("Trigger TNOSRC"), refused.arg("Trigger TNOSRC")}));
    for (const QString &s : sent.statements())
        QVERIFY2(!s.contains("ALTER", Qt::CaseInsensitive), qPrintable(s));
    QCOMPARE(bench.catalogue("PNOSRC"), procBefore);
    QCOMPARE(bench.catalogue("TNOSRC"), trigBefore);
}

void TestUnchangedSave::quotedNamesInParametersAreRefused()
{
    // A dialect-1 statement would name DM, another domain or none.
    WindowBench bench(false, 3);
    // Creates a domain whose quoted name is lowercase, and a procedure parameter typed by it.
    bench.prepare({"CREATE DOMAIN \"dm\" INTEGER", "CREATE PROCEDURE PQ (A \"dm\") AS BEGIN EXIT; END"}, false);
    // The prompt is answered No. Only one text may appear, it must start with the name "dm", and
    // the editor must not show PQ.
    bench.p.answer(platform::Prompter::Answer::No);
    bench.start();
    open(bench.b(), "PQ");
    QVERIFY2(bench.p.texts().size() == 1 && bench.p.texts().first().startsWith("The name \"dm\""),
             qPrintable(bench.p.texts().join('\n')));
    QVERIFY(bench.b().StatusFailed && !bench.b().REProc->toPlainText().contains("PQ"));
}

DUNMOOR_GUI_TEST_MAIN(TestUnchangedSave)
#include "tst_unchangedsave.moc"
