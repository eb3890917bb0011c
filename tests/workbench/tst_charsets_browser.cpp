// The workbench on databases whose default and columns use the character
// sets of the engine's character-set module: the browser's lists and data
// page, the SQL console with its export, and a procedure saved back.
#include "WorkbenchFixture.h"
#include "support/GuiTestMain.h"
#include "workbench/Foproc.h"
#include "workbench/fdivider.h"
#include "workbench/mysimplere.h"

#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTableView>
#include <QTemporaryDir>

using platform::Prompter;
using namespace wbtest;

namespace {

const QString kRu = QStringLiteral("Съешь же ещё этих булок");
const QString kKoi = QStringLiteral("Щука и ёрш");
const QString kDos = QStringLiteral("Привет, мир");
const QString kLatin = QStringLiteral("Crème brûlée à Zürich");
const QString kCz = QStringLiteral("Příliš žluťoučký kůň");
const QString kWest = QStringLiteral("Œuvre – “façade” €5");

// A WIN1251 database: a domain, an exception, a view and a table whose
// columns name the other sets, each holding a text only it (and Unicode) can.
const QStringList kSchema{
    QStringLiteral("create domain DNAME varchar(30) default 'Без имени' check (value <> 'Пусто')"),
    QStringLiteral("create exception E_RU 'Ошибка: нет данных'"),
    QStringLiteral("create table T (ID integer not null primary key, RU DNAME, KOI varchar(30) character set KOI8R, "
                   "DOS varchar(30) character set DOS866, LAT varchar(30) character set ISO8859_1, "
                   "CZ varchar(30) character set WIN1250, W varchar(30) character set WIN1252, "
                   "NOTE blob sub_type text)"),
    QStringLiteral("create view V_RU as select RU from T where RU <> 'Ничего'"),
    QStringLiteral("insert into T values (1, '%1', '%2', '%3', '%4', '%5', '%6', 'Заметка')")
        .arg(kRu, kKoi, kDos, kLatin, kCz, kWest),
};

struct Win1251Bench : WindowBench {
    explicit Win1251Bench(const QStringList &ddl, bool repository = false) : WindowBench(false, 1, QStringLiteral("WIN1251"))
    {
        prepare(ddl, repository);
        if (!repository)
            p.answer(Prompter::Answer::No);
        start();
    }
    TfmBrowser &run(const QString &text)
    {
        b().SQLBody->setPlainText(text);
        b().SBExecSQLClick();
        return b();
    }
};

QStringList rowTexts(const QAbstractItemModel *m, int row = 0)
{
    QStringList out;
    for (int c = 0; c < m->columnCount(); ++c)
        out << m->data(m->index(row, c)).toString();
    return out;
}

// Presses OK in the separator dialog with the separator typed.
class SeparatorAnswer {
public:
    explicit SeparatorAnswer(const QString &typed)
    {
        m_previous = platform::setModalHook([typed](QDialog &d) {
            auto *div = qobject_cast<TfmDivider *>(&d);
            if (!div)
                return int(QDialog::Rejected);
            d.setResult(0);
            div->EditDivider->setText(typed);
            div->BitBtn1Click();
            return d.result();
        });
    }
    ~SeparatorAnswer() { platform::setModalHook(m_previous); }

private:
    platform::ModalHook m_previous;
};

} // namespace

class TestCharsetsBrowser : public QObject {
    Q_OBJECT
private slots:
    void listsAndDataPageShowTheTexts();
    void consoleShowsAndExportsTheTexts();
    void textOutsideTheSetFailsInTheConsoleWithoutLoss();
    void procedureWithSetParametersSavedUnchanged();
};

void TestCharsetsBrowser::listsAndDataPageShowTheTexts()
{
    Win1251Bench t(kSchema);
    TfmBrowser &b = t.b();
    b.SBGoBrowserClick();
    QVERIFY(t.p.texts().isEmpty());

    b.PCBrowser->setCurrentIndex(0);
    QVERIFY(t.w->dm->QDomain.locate("RDB$FIELD_NAME", "DNAME"));
    QCOMPARE(b.MemoDefault->toPlainText(), QStringLiteral("default 'Без имени'"));
    QCOMPARE(b.MemoCheck->toPlainText(), QStringLiteral("check (value <> 'Пусто')"));

    b.PCBrowser->setCurrentIndex(5);
    QVERIFY(t.w->dm->QView.locate("RDB$VIEW_NAME", "V_RU"));
    QVERIFY2(b.MemoView->toPlainText().endsWith(QStringLiteral("where RU <> 'Ничего'")),
             qPrintable(b.MemoView->toPlainText()));

    b.PCBrowser->setCurrentIndex(6);
    QVERIFY(rowTexts(b.DGExceptions->model()).contains(QStringLiteral("Ошибка: нет данных")));

    b.PCBrowser->setCurrentIndex(1);
    QVERIFY(t.w->dm->QTables.locate("RDB$RELATION_NAME", "T"));
    b.PCColumns->setCurrentIndex(3);
    QCOMPARE(b.DataGridModel->rowCount(), 1);
    QCOMPARE(rowTexts(b.DataGridModel).mid(0, 7), (QStringList{"1", kRu, kKoi, kDos, kLatin, kCz, kWest}));

    // A text BLOB in the database's set, shown and edited as a memo.
    b.DBGrid4->selectRow(0);
    QVERIFY(t.w->dm->QColumns.locate("RDB$FIELD_NAME", "NOTE"));
    b.SBShowBlobClick();
    QVERIFY2(t.p.texts().isEmpty(), qPrintable(t.p.texts().join('|')));
    QCOMPARE(b.DBDataMemo->toPlainText(), QStringLiteral("Заметка"));
    b.DBDataMemo->setPlainText(QStringLiteral("Новая заметка"));
    b.DBNavigator2->findChild<QToolButton *>("Post")->click();
    QVERIFY2(t.p.texts().isEmpty(), qPrintable(t.p.texts().join('|')));
    QCOMPARE(t.value("select NOTE from T").toString(), QStringLiteral("Новая заметка"));
    QCOMPARE(t.value("select octet_length(NOTE) from T").toInt(), 13);
    b.SBHideBlobClick();
    QVERIFY(!b.StatusFailed && b.isEnabled());
}

void TestCharsetsBrowser::consoleShowsAndExportsTheTexts()
{
    Win1251Bench t(kSchema, true);
    QTemporaryDir dir;
    const QString text = QStringLiteral("select RU, KOI, DOS, LAT, CZ, W from T where RU <> 'Пусто'");
    TfmBrowser &b = t.run(text);
    QVERIFY2(t.p.texts().isEmpty(), qPrintable(t.p.texts().join('|')));
    QCOMPARE(b.PCSQL->currentWidget(), b.TSSQLRecords);
    QCOMPARE(rowTexts(b.DBGSQL->model()), (QStringList{kRu, kKoi, kDos, kLatin, kCz, kWest}));
    // The history keeps the text as typed; the export's title is its first line.
    QCOMPARE(t.value("select Body from meta$History").toString(), text);

    const QString path = dir.filePath("t.txt");
    t.p.answerFile(path);
    SeparatorAnswer separator(";");
    b.SBsqlExportToExcelClick();
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), (text + "\r\nRU;KOI;DOS;LAT;CZ;W;\r\n" + QStringList{kRu, kKoi, kDos, kLatin, kCz, kWest}.join(';')
                           + ";\r\n")
                              .toUtf8());
    QVERIFY(!b.StatusFailed && b.isEnabled());
}

void TestCharsetsBrowser::textOutsideTheSetFailsInTheConsoleWithoutLoss()
{
    // With and without the history, whose text column is in the database's set too.
    for (const bool repository : {false, true}) {
        Win1251Bench t(kSchema, repository);
        TfmBrowser &b = t.run(QStringLiteral("update T set RU = '中文' where ID = 1"));
        QCOMPARE(t.p.calls().size(), 1);
        const QString message = t.p.calls().first().text;
        QVERIFY2(message.contains("Cannot transliterate character between character sets"), qPrintable(message));
        QVERIFY(b.StatusFailed && b.isEnabled());
        QVERIFY(!t.w->dm->Database.inTransaction());
        QCOMPARE(t.value("select RU from T").toString(), kRu);
        if (repository)
            QCOMPARE(t.value("select count(*) from meta$History").toInt(), 0);
    }
}

void TestCharsetsBrowser::procedureWithSetParametersSavedUnchanged()
{
    Win1251Bench t({"create procedure P_RU (S varchar(20)) returns (R varchar(40)) as\n"
                    "begin\n  R = S || ' — привет';\n  suspend;\nend"});
    TfmBrowser &b = t.b();
    const QString source = t.value("select rdb$procedure_source from rdb$procedures").toString();
    const QString params = "select count(*) from rdb$procedure_parameters P join rdb$fields F on "
                           "F.rdb$field_name = P.rdb$field_source where F.rdb$character_set_id = 52";
    QCOMPARE(t.value(params).toInt(), 2);

    platform::ModalHook previous = platform::setModalHook([](QDialog &d) {
        auto *c = qobject_cast<TChooserDialog *>(&d);
        if (!c)
            return int(QDialog::Rejected);
        c->setResult(0);
        c->FormShow();
        if (!c->Query1.locate("RDB$PROCEDURE_NAME", "P_RU"))
            return int(QDialog::Rejected);
        c->OKBtnClick();
        return c->result();
    });
    b.SBOpenProcClick();
    platform::setModalHook(previous);
    QCOMPARE(b.LProcName->text(), QString("P_RU"));
    QVERIFY(lines(b.REProc).contains(QStringLiteral("  R = S || ' — привет';")));

    b.SBSaveProcClick();
    QVERIFY2(t.p.texts().isEmpty(), qPrintable(t.p.texts().join('\n')));
    QVERIFY(!b.StatusFailed && b.isEnabled());
    QCOMPARE(t.value("select rdb$procedure_source from rdb$procedures").toString(), source);
    QCOMPARE(t.value(params).toInt(), 2);
    QCOMPARE(t.value("select R from P_RU('Иван')").toString(), QStringLiteral("Иван — привет"));
}

DUNMOOR_GUI_TEST_MAIN(TestCharsetsBrowser)

#include "tst_charsets_browser.moc"
