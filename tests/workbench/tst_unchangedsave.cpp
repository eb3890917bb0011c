// Procedures and triggers opened and saved back without a change, plain and
// with debug info, compared with the catalogue value by value from a second
// connection: parameters in every form Firebird 3 keeps, sources that mix
// line ends, and objects whose source the database does not hold.
#include "WorkbenchFixture.h"
#include "engine/StatementLog.h"
#include "support/GuiTestMain.h"
#include "workbench/Foproc.h"
#include "workbench/mysimplere.h"

#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

using platform::Prompter;
using testsupport::exec;
using namespace wbtest;

namespace {

// Chooses a name in whichever chooser dialog is shown, as a user would.
class ChooserAnswer {
public:
    QString name;
    ChooserAnswer()
    {
        m_previous = platform::setModalHook([this](QDialog &d) {
            auto *c = qobject_cast<TChooserDialog *>(&d);
            if (!c)
                return int(QDialog::Rejected);
            c->setResult(0);
            c->FormShow();
            const QString field = qobject_cast<TfmOpenProc *>(c) ? "RDB$PROCEDURE_NAME" : "RDB$TRIGGER_NAME";
            if (!c->Query1.locate(field, name))
                return int(QDialog::Rejected);
            c->OKBtnClick();
            return c->result();
        });
    }
    ~ChooserAnswer() { platform::setModalHook(m_previous); }

private:
    platform::ModalHook m_previous;
};

const QStringList kObjects{
    "CREATE DOMAIN DD SMALLINT DEFAULT 5 NOT NULL",
    "CREATE DOMAIN DC VARCHAR(10) CHARACTER SET UTF8 DEFAULT 'x' COLLATE UNICODE_CI",
    "CREATE DOMAIN DN INTEGER",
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
    "CREATE PROCEDURE PMIX AS\nbegin\r\n  exit;\n/*#TP1*/\r\nend",
    "CREATE TRIGGER TMIX FOR T BEFORE INSERT POSITION 3 AS\r\nbegin\n  new.N = 1;\r\n/*#TP1*/\n  new.N = 2;\r\nend",
    "CREATE PROCEDURE PNOSRC (A INTEGER) RETURNS (R INTEGER) AS\nbegin\n  R = A + 1;\n  suspend;\nend",
    "CREATE TRIGGER TNOSRC FOR T AFTER INSERT AS\nbegin\nend",
    // Some tools store objects without their source.
    "UPDATE RDB$PROCEDURES SET RDB$PROCEDURE_SOURCE = NULL WHERE RDB$PROCEDURE_NAME = 'PNOSRC'",
    "UPDATE RDB$TRIGGERS SET RDB$TRIGGER_SOURCE = NULL WHERE RDB$TRIGGER_NAME = 'TNOSRC'"};

struct Bench : WindowBench {
    // With a UTF8 default, the parameters declared without a set are UTF8
    // and those declared NONE differ from the default.
    explicit Bench(bool utf8Default = false)
    {
        prepare((utf8Default ? QStringList{"ALTER DATABASE SET DEFAULT CHARACTER SET UTF8"} : QStringList()) + kObjects,
                true);
        start();
    }
    void setInput(int row, const QString &value) { b().SGInput->setItem(row, 2, new QTableWidgetItem(value)); }

    // Every catalogue value of the object, read on a connection of its own.
    // What any ALTER rewrites is left out: a procedure's type and inputs
    // count, the leading white space of its source, the name and security
    // class of the domain made for each parameter, and the debug info,
    // which maps the compiled code to lines of the statement's whole text.
    QStringList catalogue(const QString &name)
    {
        auto db = t.connect(QStringLiteral("SYSDBA"), QStringLiteral("Check"));
        QStringList r;
        auto dump = [&](const QString &sql, const QStringList &skip) {
            engine::Statement s(db.get());
            s.setSql(QStringList{sql});
            s.open();
            const engine::RowSet &rows = s.rows();
            QStringList sources;
            for (qsizetype i = 0; i < rows.rowCount(); ++i) {
                for (int c = 0; c < rows.columnCount(); ++c) {
                    const QString column = rows.column(c).name;
                    const QByteArray *blob = rows.blobValue(i, c);
                    QString v = rows.isNull(i, c) ? "<null>" : blob ? QString::fromLatin1(blob->toHex())
                                                                    : rows.value(i, c).toString();
                    if (column == "RDB$PROCEDURE_SOURCE" && blob)
                        v = QString::fromUtf8(*blob).remove(QRegularExpression("^\\s+"));
                    if (column == "RDB$FIELD_SOURCE") {
                        sources << v.trimmed();
                        if (v.startsWith("RDB$"))
                            v = "RDB$n";
                    }
                    if (!skip.contains(column))
                        r << column + "=" + v;
                }
            }
            return sources;
        };
        dump(QString("select * from RDB$TRIGGERS where RDB$TRIGGER_NAME = '%1'").arg(name), {"RDB$DEBUG_INFO"});
        dump(QString("select * from RDB$PROCEDURES where RDB$PROCEDURE_NAME = '%1'").arg(name),
             {"RDB$PROCEDURE_TYPE", "RDB$PROCEDURE_INPUTS", "RDB$DEBUG_INFO"});
        const QStringList sources = dump(QString("select * from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = "
                                                 "'%1' order by RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER")
                                             .arg(name),
                                         {});
        for (const QString &source : sources)
            dump(QString("select * from RDB$FIELDS where RDB$FIELD_NAME = '%1'").arg(source),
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
    void headerGridsAndRun();
    void objectsWithoutSource();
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
    ChooserAnswer choose;
    QStringList changed;
    for (const QString name : {"PDOM", "PCOL", "PSET", "PNUM", "PMIX", "TMIX"}) {
        const bool trigger = name.startsWith('T');
        const QStringList before = bench.catalogue(name);
        QVERIFY(!before.isEmpty());
        choose.name = name;
        trigger ? b.SBOpenTrigClick() : b.SBOpenProcClick();
        if (utf8Default && name == "PSET")
            QVERIFY(lines(b.REProc).at(1).startsWith("  (E VARCHAR(63), H VARCHAR(5) COLLATE UNICODE_CI, K CHAR(3) "
                                                      "CHARACTER SET OCTETS, O VARCHAR(4) CHARACTER SET NONE,"));
        if (debugFirst) {
            b.CBWithDebug->setChecked(true);
            trigger ? b.SBSaveTrigClick() : b.SBSaveProcClick();
            b.CBWithDebug->setChecked(false);
        }
        trigger ? b.SBSaveTrigClick() : b.SBSaveProcClick();
        if (!bench.p.texts().isEmpty() || b.StatusFailed)
            changed << name + ": " + bench.p.texts().join('\n');
        bench.p.clear();
        const QStringList after = bench.catalogue(name);
        for (int i = 0; i < before.size(); ++i)
            if (before.at(i) != after.value(i))
                changed << name + ": " + before.at(i) + " became " + after.value(i);
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join("\n")));
}

void TestUnchangedSave::headerGridsAndRun()
{
    Bench bench;
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    choose.name = "PDOM";
    b.SBOpenProcClick();
    QCOMPARE(lines(b.REProc).mid(0, 4),
             (QStringList{"ALTER PROCEDURE PDOM ",
                          "  (A DD, C TYPE OF DD, J DC COLLATE UNICODE, M DN NOT NULL, I DC, B DD DEFAULT 7, "
                          "Q DC DEFAULT 'y') ",
                          "  RETURNS (R DD, W TYPE OF DC NOT NULL)", "AS "}));
    choose.name = "PCOL";
    b.SBOpenProcClick();
    QCOMPARE(lines(b.REProc).mid(1, 2), (QStringList{"  (D TYPE OF COLUMN T.C, H TYPE OF COLUMN T.V COLLATE UNICODE_CI) ",
                                                     "  RETURNS (S TYPE OF COLUMN T.N)"}));

    // The grids keep the plain types the run reads; the run works.
    choose.name = "PSET";
    b.SBOpenProcClick();
    QCOMPARE(lines(b.REProc).at(1),
             QString("  (E VARCHAR(63) CHARACTER SET UTF8, H VARCHAR(5) CHARACTER SET UTF8 COLLATE UNICODE_CI, "
                     "K CHAR(3) CHARACTER SET OCTETS, O VARCHAR(4), G INTEGER NOT NULL, F SMALLINT DEFAULT 0, "
                     "L INTEGER = NULL, V VARCHAR(4) DEFAULT 'a:b') "));
    QCOMPARE(b.InParamCount, 8);
    QCOMPARE(b.SGInput->item(1, 1)->text(), QString("VARCHAR(63)"));
    QCOMPARE(b.SGOutput->item(1, 1)->text(), QString("VARCHAR(70)"));
    const QStringList values{"h\u00e9", "c", "xyz", "o", "1", "2", "3", "v"};
    for (int i = 0; i < values.size(); ++i)
        bench.setInput(i + 1, values.at(i));
    b.SBdebExecSQLClick();
    QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
    QCOMPARE(b.SGOutput->item(1, 2)->text(), QString("h\u00e9v"));
}

void TestUnchangedSave::objectsWithoutSource()
{
    Bench bench;
    TfmBrowser &b = bench.b();
    ChooserAnswer choose;
    const QStringList procBefore = bench.catalogue("PNOSRC"), trigBefore = bench.catalogue("TNOSRC");
    engine::StatementRecorder sent;

    choose.name = "PNOSRC";
    b.SBOpenProcClick();
    QCOMPARE(bench.p.texts(), QStringList{"Procedure PNOSRC has no source in the database: only its header is shown."});
    QCOMPARE(lines(b.REProc), (QStringList{"ALTER PROCEDURE PNOSRC ", "  (A INTEGER) ", "  RETURNS (R INTEGER)", "AS "}));
    bench.p.clear();
    b.SBSaveProcClick();
    QCOMPARE(bench.p.texts(), QStringList{"Procedure PNOSRC has no source in the database: type its body to save it. "
                                          "Nothing was saved."});
    QVERIFY(b.StatusFailed);
    QVERIFY(b.isEnabled());
    // It still runs as the database holds it.
    bench.p.clear();
    bench.setInput(1, "4");
    b.SBdebExecSQLClick();
    QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
    QCOMPARE(b.SGOutput->item(1, 2)->text(), QString("5"));

    choose.name = "TNOSRC";
    b.SBOpenTrigClick();
    QCOMPARE(bench.p.texts(), QStringList{"Trigger TNOSRC has no source in the database: only its header is shown."});
    bench.p.clear();
    b.SBSaveTrigClick();
    QCOMPARE(bench.p.texts(), QStringList{"Trigger TNOSRC has no source in the database: type its body to save it. "
                                          "Nothing was saved."});
    for (const QString &s : sent.statements())
        QVERIFY2(!s.contains("ALTER", Qt::CaseInsensitive), qPrintable(s));
    QCOMPARE(bench.catalogue("PNOSRC"), procBefore);
    QCOMPARE(bench.catalogue("TNOSRC"), trigBefore);

    // A body typed in saves, and the database holds its source from then on.
    bench.p.clear();
    b.REProc->appendPlainText("begin\n  R = A + 2;\n  suspend;\nend");
    b.SBSaveProcClick();
    QVERIFY2(bench.p.texts().isEmpty(), qPrintable(bench.p.texts().join('\n')));
    QCOMPARE(bench.value("SELECT RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'PNOSRC'").toString(),
             QString("begin\n  R = A + 2;\n  suspend;\nend"));
    QVERIFY(!b.ProcWithoutSource);
}

void TestUnchangedSave::quotedNamesInParametersAreRefused()
{
    // A dialect-1 statement would name DM, another domain or none.
    WindowBench bench(false, 3);
    bench.prepare({"CREATE DOMAIN \"dm\" INTEGER", "CREATE PROCEDURE PQ (A \"dm\") AS BEGIN EXIT; END"}, false);
    bench.p.answer(Prompter::Answer::No);
    bench.start();
    ChooserAnswer choose;
    choose.name = "PQ";
    bench.b().SBOpenProcClick();
    QCOMPARE(bench.p.texts().size(), 1);
    QVERIFY2(bench.p.texts().first().startsWith("The name \"dm\""), qPrintable(bench.p.texts().first()));
    QVERIFY(bench.b().StatusFailed);
    QVERIFY(!bench.b().REProc->toPlainText().contains("PQ"));
}

DUNMOOR_GUI_TEST_MAIN(TestUnchangedSave)
#include "tst_unchangedsave.moc"
