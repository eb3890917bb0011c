/*
 * Tests the Prompter abstraction from both sides. ScriptedPrompter is loaded with a queue of
 * answers up front and hands them out in call order. It records every call with its arguments and
 * collects a problem whenever a box is asked with no answer left, with another kind of answer
 * next, or with a button the box lacks. ScopedPrompter swaps Prompter::instance() for its lifetime
 * and nests. QtPrompter is driven for real through whenModal, because each of its calls blocks in
 * the dialog until the dialog closes. The last tests check keepUsable and execModal, which refuse
 * a dialog that is disabled or whose default button is disabled, and report why.
 */
#include "platform/BoxCaption.h"
#include "platform/Modal.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using platform::Prompter;
using platform::QtPrompter;
using platform::ScopedPrompter;
using platform::ScriptedPrompter;
using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;
using Kind = ScriptedPrompter::Kind;

namespace {

// Runs action on the next modal dialog, which the code under test opens
// right after this call.
void whenModal(std::function<void(QWidget *)> action)
{
    // Shared so the lambda can reschedule itself. The lambda holds its own copy of poll, and that
    // cycle keeps it alive across timer hops until it is reset.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, poll] {
        // This is null until the code under test has entered the dialog's exec, so until then the
        // lambda polls again every 10 ms.
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            action(dialog);
            *poll = nullptr;  // drops the self-reference
        } else {
            QTimer::singleShot(10, *poll);
        }
    };
    // A zero-delay timer fires only once an event loop runs, which here is the dialog's own exec
    // after the prompt has started.
    QTimer::singleShot(0, *poll);
}

} // namespace

class TestPrompter : public QObject {
    Q_OBJECT

private slots:
    void scriptAnswersInOrderAndRecords();
    void noAnswerLeft();
    void answerThatDoesNotFit();
    void installAndRestore();
    void qtConfirm_data();
    void qtConfirm();
    void qtBoxesShowTheirCaptionWhole();
    void qtInputBox_data();
    void qtInputBox();
    void qtFilter_data();
    void qtFilter();

    void dialogStaysUsableWhenItsWindowTurnsBusy();
    void hookIsHandedOnlyUsableDialogs_data();
    void hookIsHandedOnlyUsableDialogs();
};

void TestPrompter::scriptAnswersInOrderAndRecords()
{
    ScriptedPrompter p;
    const QFont chosen("Courier", 12);
    // Answers are queued in the order the calls below consume them; cancelText and cancelFile
    // queue a cancelled reply of their kind.
    p.answer(Answer::Yes).answerText("").cancelText().answerFile("/tmp/out.txt").cancelFile()
        .answerFont(chosen).answer(Answer::Cancel);

    QCOMPARE(p.confirm("Confirm", "Drop now?", Buttons::YesNo, Icon::Question), Answer::Yes);
    // Because a message consumes nothing, the queued empty text goes to the first input box.
    p.message(Icon::Error, "Error", "You must check one of the options");  // takes no answer
    QCOMPARE(p.inputText("IB Server Manager", "Enter full path to the IB Server Manager", "ibmgr32.exe"),
             std::optional<QString>(QString()));  // OK with empty text is not Cancel
    QCOMPARE(p.inputText("IB Server security database", "Enter the full path to isc4.gdb", ""),
             std::nullopt);
    QCOMPARE(p.saveFileName("", "Text|*.txt|All|*.*", "unknown.txt"), std::optional<QString>("/tmp/out.txt"));
    QCOMPARE(p.openFileName("", "TXT files|*.txt|All files|*.*", ""), std::nullopt);
    QCOMPARE(p.selectFont(QFont("Sans", 8)), std::optional<QFont>(chosen));
    QCOMPARE(p.confirm("Confirm", "Save changes?", Buttons::YesNoCancel, Icon::Question), Answer::Cancel);

    QVERIFY2(p.problems().isEmpty(), qPrintable(p.problems().join('\n')));
    // There is one text per call, the message included. The file and font calls record an empty
    // text.
    QCOMPARE(p.texts(), QStringList({"Drop now?", "You must check one of the options",
                                     "Enter full path to the IB Server Manager",
                                     "Enter the full path to isc4.gdb", "", "", "", "Save changes?"}));
    // Call indices follow the calls above: 0 confirm, 1 message, 2 and 3 input boxes, 4 save, 5
    // open, 6 font, 7 confirm.
    const QList<ScriptedPrompter::Call> &calls = p.calls();
    QCOMPARE(calls[1].kind, Kind::Message);
    QCOMPARE(calls[1].icon, Icon::Error);
    QCOMPARE(calls[2].caption, QString("IB Server Manager"));
    QCOMPARE(calls[2].defaultValue, QString("ibmgr32.exe"));
    QCOMPARE(calls[4].kind, Kind::SaveFile);
    QCOMPARE(calls[4].filter, QString("Text|*.txt|All|*.*"));
    QCOMPARE(calls[4].defaultValue, QString("unknown.txt"));
    QCOMPARE(calls[5].kind, Kind::OpenFile);
    // The call records the starting font it was given, not the answer it returned.
    QCOMPARE(calls[6].font.family(), QString("Sans"));
    QCOMPARE(calls[7].buttons, Buttons::YesNoCancel);
}

void TestPrompter::noAnswerLeft()
{
    ScriptedPrompter p;
    // Each ignoreMessage both silences the warning and requires it from the next call. With
    // nothing queued, a YesNo confirm falls back to No, a YesNoCancel confirm to Cancel, and input
    // and font calls to nullopt.
    QTest::ignoreMessage(QtWarningMsg, "ScriptedPrompter: confirmation \"Confirm\": \"Exit now?\" asked with no answer left");
    QCOMPARE(p.confirm("Confirm", "Exit now?", Buttons::YesNo, Icon::Question), Answer::No);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ScriptedPrompter: "));
    QCOMPARE(p.confirm("Confirm", "Save changes?", Buttons::YesNoCancel, Icon::Question), Answer::Cancel);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ScriptedPrompter: "));
    QCOMPARE(p.inputText("Lorvane32Pro", "Enter full path to the Lorvane32Pro", "x"), std::nullopt);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ScriptedPrompter: "));
    QCOMPARE(p.selectFont(QFont()), std::nullopt);

    // The stored problems lack the "ScriptedPrompter: " prefix that the warning carries.
    QCOMPARE(p.problems().size(), 4);
    QCOMPARE(p.problems()[2], QString("input box \"Lorvane32Pro\": \"Enter full path to the Lorvane32Pro\" "
                                      "asked with no answer left"));
    QCOMPARE(p.calls().size(), 4);
    // A call that got no scripted answer is still recorded, with answered false.
    for (const ScriptedPrompter::Call &call : p.calls())
        QVERIFY(!call.answered);
}

void TestPrompter::answerThatDoesNotFit()
{
    ScriptedPrompter p;
    p.answerText("typed").answer(Answer::Cancel).answerFile("/never/asked");

    // An answer of another kind stays for the box it was meant for.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another kind of answer next"));
    // The confirm meets a text answer at the head of the queue. It falls back to No and leaves
    // that answer in place, so the input box below still receives "typed".
    QCOMPARE(p.confirm("Confirm", "Erase now?", Buttons::YesNo, Icon::Question), Answer::No);
    QCOMPARE(p.inputText("c", "p", ""), std::optional<QString>("typed"));
    // A button the box does not have.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no Cancel button"));
    // The queued Cancel does not fit an OkNo box. It is used up all the same, and the confirm
    // returns No, so only the file answer is left over afterwards.
    QCOMPARE(p.confirm("Error", "Wrong path entered. Please repeat", Buttons::OkNo, Icon::Error), Answer::No);

    // The last entry counts the one file answer that no call reached.
    QCOMPARE(p.problems(), QStringList({"confirmation \"Confirm\": \"Erase now?\" asked with another kind of answer next",
                                        "confirmation \"Error\": \"Wrong path entered. Please repeat\" has no Cancel button",
                                        "1 scripted answer(s) never asked for"}));
    QVERIFY(!p.calls()[0].answered);
    QVERIFY(p.calls()[1].answered);
    QVERIFY(!p.calls()[2].answered);

    p.clear();
    QVERIFY(p.calls().isEmpty());
    QVERIFY(p.problems().isEmpty());
}

void TestPrompter::installAndRestore()
{
    // With nothing installed, the instance is a QtPrompter.
    QVERIFY(dynamic_cast<QtPrompter *>(&Prompter::instance()));
    ScriptedPrompter outer, inner;
    {
        ScopedPrompter useOuter(outer);
        {
            ScopedPrompter useInner(inner);
            // The innermost installation wins. Leaving its scope puts the outer one back, not the
            // default, as the check after the block shows.
            Prompter::instance().message(Icon::Warning, "w", "to inner");
        }
        QCOMPARE(&Prompter::instance(), static_cast<Prompter *>(&outer));
    }
    QVERIFY(dynamic_cast<QtPrompter *>(&Prompter::instance()));
    QCOMPARE(inner.texts(), QStringList("to inner"));
    QVERIFY(outer.calls().isEmpty());
}

void TestPrompter::qtConfirm_data()
{
    QTest::addColumn<Prompter::Buttons>("buttons");
    QTest::addColumn<int>("press");  // a QMessageBox::StandardButton, or 0 for Escape
    QTest::addColumn<Prompter::Answer>("expected");

    QTest::newRow("yes") << Buttons::YesNo << int(QMessageBox::Yes) << Answer::Yes;
    // Escape gives No on a two-button box and Cancel when the box has a Cancel button.
    QTest::newRow("escape on yes/no") << Buttons::YesNo << 0 << Answer::No;
    QTest::newRow("no of three") << Buttons::YesNoCancel << int(QMessageBox::No) << Answer::No;
    QTest::newRow("escape on yes/no/cancel") << Buttons::YesNoCancel << 0 << Answer::Cancel;
    QTest::newRow("ok") << Buttons::OkNo << int(QMessageBox::Ok) << Answer::Ok;
    QTest::newRow("escape on ok/no") << Buttons::OkNo << 0 << Answer::No;
    // Return presses the default button, which YesNoDefaultNo makes No.
    QTest::newRow("enter (-1) on yes/no, no the default") << Buttons::YesNoDefaultNo << -1 << Answer::No;
}

void TestPrompter::qtConfirm()
{
    QFETCH(Prompter::Buttons, buttons);
    QFETCH(int, press);
    QFETCH(Prompter::Answer, expected);

    QString seen;
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // The title, text and button count are read while the box is still up, because it is gone
        // once confirm returns.
        seen = box->windowTitle() + '|' + box->text() + '|' + QString::number(box->buttons().size());
        if (press == 0)
            QTest::keyClick(box, Qt::Key_Escape);
        else if (press == -1)
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->button(QMessageBox::StandardButton(press))->click();
    });
    // The QtPrompter is built directly rather than taken from the instance, so no installed
    // prompter can answer in its place.
    QCOMPARE(QtPrompter().confirm("Confirm", "Save changes?", buttons, Icon::Question), expected);
    // YesNoCancel gives three buttons; every other choice gives two.
    QCOMPARE(seen, QString("Confirm|Save changes?|%1").arg(buttons == Buttons::YesNoCancel ? 3 : 2));
}

void TestPrompter::qtBoxesShowTheirCaptionWhole()
{
    bool fits = false;
    whenModal([&](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // The width is measured while the box is shown, against the width its caption needs.
        fits = box->width() >= platform::captionWidth(*box);
        box->button(QMessageBox::No)->click();
    });
    QtPrompter().confirm("Confirmation of the whole long caption", "Go?", Buttons::YesNo, Icon::Question);
    QVERIFY(fits);
}

void TestPrompter::qtInputBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("ok with text") << "/usr/bin/lorvane32" << true << std::optional<QString>("/usr/bin/lorvane32");
    // OK with empty text yields an engaged empty string, which is not the nullopt that Cancel
    // yields.
    QTest::newRow("ok with empty text") << "" << true << std::optional<QString>(QString());
    QTest::newRow("cancel") << "/usr/bin/lorvane32" << false << std::optional<QString>();
}

void TestPrompter::qtInputBox()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    QFETCH(std::optional<QString>, expected);

    QString seen;
    whenModal([&](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        // The line edit is taken as a child of the dialog so the test can read the default text
        // and replace it.
        QLineEdit *edit = input->findChild<QLineEdit *>();
        seen = input->windowTitle() + '|' + input->labelText() + '|' + edit->text();
        edit->setText(typed);
        accept ? input->accept() : input->reject();
    });
    QCOMPARE(QtPrompter().inputText("Lorvane32Pro", "Enter full path to the Lorvane32Pro", "lorvane32 "),
             expected);
    // The default text appears exactly as given, trailing space included.
    QCOMPARE(seen, QString("Lorvane32Pro|Enter full path to the Lorvane32Pro|lorvane32 "));
}

void TestPrompter::qtFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");

    // Pipe-separated description and pattern pairs become "description (patterns)" joined by ";;",
    // semicolons between patterns become spaces, and a filter already in Qt's form passes through
    // unchanged.
    QTest::newRow("two pairs") << "TXT files|*.txt|All files|*.*" << "TXT files (*.txt);;All files (*.*)";
    QTest::newRow("several patterns") << "SQL|*.sql;*.txt" << "SQL (*.sql *.txt)";
    QTest::newRow("already Qt form") << "Text (*.txt)" << "Text (*.txt)";
}

void TestPrompter::qtFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(QtPrompter::qtFilter(filter), expected);
}

void TestPrompter::dialogStaysUsableWhenItsWindowTurnsBusy()
{
    QMainWindow window;
    QDialog dialog(&window);
    auto *ok = new QPushButton("OK", &dialog);
    // The dialog is a child of window, and Qt passes a parent's disabled state on to its children.
    // keepUsable is what keeps the dialog and its button enabled when window is disabled below.
    platform::keepUsable(dialog);
    dialog.show();
    window.setEnabled(false);
    QVERIFY(dialog.isEnabled());
    QVERIFY(ok->isEnabled());
    // Disabled on purpose, it stays so, and comes back with its window.
    dialog.setEnabled(false);
    window.setEnabled(true);
    QVERIFY(!dialog.isEnabled());
    dialog.setEnabled(true);
    QVERIFY(ok->isEnabled());
}

void TestPrompter::hookIsHandedOnlyUsableDialogs_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("refusal");
    // A busy parent window alone is no reason to refuse. The refusal texts name the dialog by its
    // title and object name.
    QTest::newRow("under a busy window") << "busy window" << "";
    QTest::newRow("disabled itself") << "disabled" << "dialog \"Launch dialog\" (FmLaunch) is disabled";
    QTest::newRow("default button disabled")
        << "default disabled" << "default button \"OK\" of dialog \"Launch dialog\" (FmLaunch) is disabled";
}

void TestPrompter::hookIsHandedOnlyUsableDialogs()
{
    QFETCH(QString, state);
    QFETCH(QString, refusal);
    QMainWindow window;
    QDialog dialog(&window);
    dialog.setObjectName("FmLaunch");
    dialog.setWindowTitle("Launch dialog");
    auto *ok = new QPushButton("OK", &dialog);
    ok->setDefault(true);
    window.setEnabled(false);
    if (state == "disabled")
        dialog.setEnabled(false);
    if (state == "default disabled")
        ok->setEnabled(false);

    QStringList refused;
    // Both setters return the previous handler, which is restored right after execModal so later
    // tests see the originals.
    const platform::RefusalReport report = platform::setRefusalReport([&](const QString &why) { refused << why; });
    int handed = 0;
    // The hook receives the dialog in place of a real exec; it counts how often it is called and
    // returns Accepted.
    const platform::ModalHook hook = platform::setModalHook([&](QDialog &) { return ++handed, int(QDialog::Accepted); });
    const int result = platform::execModal(dialog);
    platform::setModalHook(hook);
    platform::setRefusalReport(report);

    QCOMPARE(refused, refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(handed, refusal.isEmpty() ? 1 : 0);
    // A refused dialog never reaches the hook and comes back Rejected.
    QCOMPARE(result, int(refusal.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
}

QTEST_MAIN(TestPrompter)
#include "tst_prompter.moc"
