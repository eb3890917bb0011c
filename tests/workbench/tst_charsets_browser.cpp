// The workbench on a WIN1251 database with columns in other sets: the
// browser's lists and data page, the console with its export (through the
// loopback server), a procedure saved back.
#include "WorkbenchFixture.h"
#include "support/GuiTestMain.h"
#include "workbench/Foproc.h"
#include "workbench/fdivider.h"
#include "workbench/mysimplere.h"

#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

using namespace wbtest;

namespace {
const QStringList kTexts{"Съешь же ещё", "Щука и ёрш", "Привет, мир", "Crème brûlée", "Příliš žluťoučký",
                         "Œuvre “façade” €5"};

// Builds a window bench on a WIN1251 database: a domain default, an exception message, table T
// with each column in a different character set, one row holding kTexts, and procedure P_RU whose
// body joins a Cyrillic suffix to its parameter.
struct Bench : WindowBench {
    // The remote flag sends the connection through the loopback server, and the repository flag is
    // passed on to prepare.
    explicit Bench(bool repository, bool remote = false) : WindowBench(remote, 1, "WIN1251")
    {
        prepare({"create domain DNAME varchar(30) default 'Без имени'", "create exception E_RU 'Ошибка: нет данных'",
                 "create table T (RU DNAME, KOI varchar(30) character set KOI8R, DOS varchar(30) character set "
                 "DOS866, LAT varchar(30) character set ISO8859_1, CZ varchar(30) character set WIN1250, W "
                 "varchar(30) character set WIN1252)",
                 "insert into T values ('" + kTexts.join("','") + "')",
                 "create procedure P_RU (S varchar(20)) returns (R varchar(40)) as\nbegin\n  R = S || ' — привет';\n"
                 "  suspend;\nend"},
                repository);
        p.answer(platform::Prompter::Answer::No); // no repository made
        // A remote connection logs in with the server password, while a local one uses an empty
        // password.
        start("SYSDBA", remote ? testsupport::serverPassword() : QString());
    }
};

// Reads row 0 of every column as text, so a whole data row can be compared with kTexts in a single
// QCOMPARE.
QStringList firstRow(const QAbstractItemModel *m)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->data(m->index(0, c)).toString();
    return out;
}
} // namespace

class TestCharsetsBrowser : public QObject {
    Q_OBJECT
private slots:
    void listsDataPageAndProcedure();
    void consoleShowsExportsAndRefuses();
};

void TestCharsetsBrowser::listsDataPageAndProcedure()
{
    Bench t(false);
    TfmBrowser &b = t.b();
    b.SBGoBrowserClick();
    // The test reads page 0 for the domain default memo, page 6 for the exceptions grid, and page
    // 1 with column tab 3 for the data grid holding T's row.
    b.PCBrowser->setCurrentIndex(0);
    QCOMPARE(b.MemoDefault->toPlainText(), QString("default 'Без имени'"));
    b.PCBrowser->setCurrentIndex(6);
    QVERIFY(firstRow(b.DGExceptions->model()).contains("Ошибка: нет данных"));
    b.PCBrowser->setCurrentIndex(1);
    b.PCColumns->setCurrentIndex(3);
    QCOMPARE(firstRow(b.DataGridModel), kTexts);
    // The scripted prompter must have recorded no message while these pages were read.
    QVERIFY(t.p.texts().isEmpty());

    // The procedure with WIN1251 parameters, saved back unchanged.
    const QString state = "select count(*) || ':' || max(cast(P.rdb$procedure_source as varchar(200))) from "
                          "rdb$procedure_parameters A join rdb$fields F on F.rdb$field_name = A.rdb$field_source "
                          "join rdb$procedures P on P.rdb$procedure_name = A.rdb$procedure_name "
                          "where F.rdb$character_set_id = 52";
    // The state string is the count of procedure parameters whose field carries the set id in the
    // filter, then the procedure source; "2:" is S and R of P_RU.
    const QString before = t.value(state).toString();
    QVERIFY2(before.startsWith("2:"), qPrintable(before));
    // Answers the chooser dialog: it shows the form, puts the cursor on P_RU, presses OK and
    // returns the dialog's result. The hook it replaces is kept so it can be restored.
    const auto previous = platform::setModalHook([](QDialog &d) {
        auto &c = dynamic_cast<TChooserDialog &>(d);
        c.FormShow();
        c.Query1.locate("RDB$PROCEDURE_NAME", "P_RU");
        c.OKBtnClick();
        return c.result();
    });
    b.SBOpenProcClick();
    // The old hook is restored straight after the open, so no later dialog is answered by this
    // lambda.
    platform::setModalHook(previous);
    QCOMPARE(b.LProcName->text(), QString("P_RU"));
    b.SBSaveProcClick();
    QVERIFY2(t.p.texts().isEmpty(), qPrintable(t.p.texts().join('\n')));
    // An identical count and source after saving means the WIN1251 parameters and body went back
    // unaltered. Running P_RU with a Cyrillic argument then proves the body still works.
    QCOMPARE(t.value(state).toString(), before);
    QCOMPARE(t.value("select R from P_RU('Иван')").toString(), QString("Иван — привет"));
}

void TestCharsetsBrowser::consoleShowsExportsAndRefuses()
{
    Bench t(true, true);
    TfmBrowser &b = t.b();
    // The Cyrillic literal must reach the server intact for the filter to keep T's row.
    b.SQLBody->setPlainText("select * from T where RU <> 'Пусто'");
    b.SBExecSQLClick();
    QCOMPARE(firstRow(b.DBGSQL->model()), kTexts);
    QTemporaryDir dir;
    // The save prompt is answered with a file inside a temporary directory.
    t.p.answerFile(dir.filePath("t.txt"));
    const auto previous = platform::setModalHook([](QDialog &d) {
        // Pressing the divider's first button accepts the offered separator.
        dynamic_cast<TfmDivider &>(d).BitBtn1Click(); // the separator offered: "!"
        return d.result();
    });
    b.SBsqlExportToExcelClick();
    platform::setModalHook(previous);
    QFile f(dir.filePath("t.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The file is read as UTF-8. It must hold the SQL text, CRLF, the column names each followed
    // by "!" (giving "RU!KOI!DOS!LAT!CZ!W!"), then the values the same way.
    QCOMPARE(QString::fromUtf8(f.readAll()),
             b.SQLBody->toPlainText() + "\r\nRU!KOI!DOS!LAT!CZ!W!\r\n" + kTexts.join('!') + "!\r\n");
    // The console records the executed body in the repository's history table.
    QCOMPARE(t.value("select Body from meta$History").toString(), b.SQLBody->toPlainText());
    QVERIFY(t.p.problems().isEmpty() && !b.StatusFailed);
    // Clearing the prompter makes the checks below count only the messages caused by the update.
    t.p.clear();

    // Text the column's set cannot hold: the server's message, nothing changed.
    b.SQLBody->setPlainText("update T set KOI = '中文'");
    b.SBExecSQLClick();
    QCOMPARE(t.p.texts().size(), 1);
    QVERIFY2(t.p.texts()[0].contains("Cannot transliterate character between character sets"),
             qPrintable(t.p.texts()[0]));
    // After the failure the window is enabled again and no transaction is left open.
    QVERIFY(b.StatusFailed && b.isEnabled() && !t.w->dm->Database.inTransaction());
    // KOI still holds its text and the history still counts 1, so the failed update was neither
    // applied nor recorded.
    QCOMPARE(t.value("select KOI || (select count(*) from meta$History) from T").toString(), kTexts[1] + "1");
}

DUNMOOR_GUI_TEST_MAIN(TestCharsetsBrowser)

#include "tst_charsets_browser.moc"
