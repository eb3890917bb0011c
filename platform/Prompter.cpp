/*
 * Routes every question, message, input box and file or font dialog through the current Prompter.
 * instance() returns the installed prompter, or else a static QtPrompter. QtPrompter builds real
 * Qt boxes over the asking window and runs them through run(), which keeps them enabled and raised
 * over their owner. ScriptedPrompter answers from a queue of Scripted entries, front first, and
 * records every Call. Before answering, it builds the same box a person would get through a probe,
 * and refuses to answer when that box could not be used. Both prompters share the builders
 * questionBox, messageBox and inputBox, so the probe checks exactly the box QtPrompter would show.
 */
#include "platform/Prompter.h"

#include "platform/BoxCaption.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QtGlobal>
#include <memory>

namespace platform {

// ---------------------------------------------------------------- current one

namespace {

// The installed prompter; null means the Qt dialogs. It is not owned here: install only swaps the
// pointer.
Prompter *g_current = nullptr;

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Information: return QMessageBox::Information;
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Error: return QMessageBox::Critical;
    case Prompter::Icon::Question: return QMessageBox::Question;
    }
    // Reached only for a value outside the four enumerators.
    return QMessageBox::NoIcon;
}

// What closing or refusing a box counts as. Only YesNoCancel gives Cancel; YesNo, YesNoDefaultNo
// and OkNo all give No, which every one of those boxes shows.
Prompter::Answer negativeAnswer(Prompter::Buttons buttons)
{
    return buttons == Prompter::Buttons::YesNoCancel ? Prompter::Answer::Cancel
                                                     : Prompter::Answer::No;
}

// Whether the box has a button for the answer. For example, a scripted Ok against a YesNo box
// gives false, while YesNoCancel accepts Yes, No and Cancel.
bool offers(Prompter::Buttons buttons, Prompter::Answer answer)
{
    using A = Prompter::Answer;
    switch (buttons) {
    case Prompter::Buttons::YesNo:
    case Prompter::Buttons::YesNoDefaultNo: return answer == A::Yes || answer == A::No;
    case Prompter::Buttons::YesNoCancel: return answer != A::Ok;
    case Prompter::Buttons::OkNo: return answer == A::Ok || answer == A::No;
    }
    return false;
}

QString answerName(Prompter::Answer answer)
{
    switch (answer) {
    case Prompter::Answer::Yes: return QStringLiteral("Yes");
    case Prompter::Answer::No: return QStringLiteral("No");
    case Prompter::Answer::Cancel: return QStringLiteral("Cancel");
    case Prompter::Answer::Ok: return QStringLiteral("OK");
    }
    return QString();
}

// Names the kind of box in the problem texts that take() writes.
QString kindName(ScriptedPrompter::Kind kind)
{
    switch (kind) {
    case ScriptedPrompter::Kind::Confirm: return QStringLiteral("confirmation");
    case ScriptedPrompter::Kind::Message: return QStringLiteral("message");
    case ScriptedPrompter::Kind::Input: return QStringLiteral("input box");
    case ScriptedPrompter::Kind::OpenFile: return QStringLiteral("open dialog");
    case ScriptedPrompter::Kind::SaveFile: return QStringLiteral("save dialog");
    case ScriptedPrompter::Kind::Font: return QStringLiteral("font dialog");
    }
    return QString();
}

// The window a box belongs to: the one that asks, also while another
// program's window is active.
QWidget *boxParent()
{
    return askingWindow();
}

// The button set starts as Yes|No and is then adjusted. Cancel is added for YesNoCancel, Ok
// replaces Yes for OkNo, and the default moves to No for YesNoDefaultNo. For example, OkNo gives
// Ok|No with Ok as the default.
std::unique_ptr<QMessageBox> questionBox(const QString &caption, const QString &text,
                                         Prompter::Buttons buttons, Prompter::Icon icon)
{
    QMessageBox::StandardButtons shown = QMessageBox::Yes | QMessageBox::No;
    QMessageBox::StandardButton first = QMessageBox::Yes;
    if (buttons == Prompter::Buttons::YesNoCancel)
        shown |= QMessageBox::Cancel;
    if (buttons == Prompter::Buttons::OkNo) {
        shown = QMessageBox::Ok | QMessageBox::No;
        first = QMessageBox::Ok;
    }
    if (buttons == Prompter::Buttons::YesNoDefaultNo)
        first = QMessageBox::No;
    // The parent is askingWindow(), which is null when no window of the program can be seen; the
    // box is then a top-level window of its own.
    auto box = std::make_unique<QMessageBox>(boxIcon(icon), caption, text, shown, boxParent());
    box->setDefaultButton(first);
    // Escape needs no setting: QMessageBox picks Cancel, or else the No button.
    fitCaption(*box);
    return box;
}

std::unique_ptr<QMessageBox> messageBox(Prompter::Icon icon, const QString &caption, const QString &text)
{
    auto box = std::make_unique<QMessageBox>(boxIcon(icon), caption, text, QMessageBox::Ok, boxParent());
    box->setDefaultButton(QMessageBox::Ok);
    fitCaption(*box);
    return box;
}

std::unique_ptr<QInputDialog> inputBox(const QString &caption, const QString &prompt, const QString &defaultValue)
{
    auto box = std::make_unique<QInputDialog>(boxParent());
    box->setWindowTitle(caption);
    box->setLabelText(prompt);
    box->setTextValue(defaultValue);
    return box;
}

// The file and font dialogs take their state from their window; a plain
// dialog over it stands in for them when a scripted answer is checked.
std::unique_ptr<QDialog> plainProbe()
{
    // A plain QDialog has no push buttons, so unusableReason can only find it disabled, which
    // happens through its parent's state.
    return std::make_unique<QDialog>(boxParent());
}

// Runs a box usable even while the window behind it is busy, over its owner.
int run(QDialog &box)
{
    keepUsable(box);
    standOverOwner(box);
    return box.exec();
}

} // namespace

Prompter &Prompter::instance()
{
    // Built on first use and kept for the program's life; install(nullptr) makes this one current
    // again.
    static QtPrompter qtPrompter;
    return g_current ? *g_current : qtPrompter;
}

// Returns the previous pointer so that ScopedPrompter can put it back; no ownership passes either
// way.
Prompter *Prompter::install(Prompter *prompter)
{
    Prompter *previous = g_current;
    g_current = prompter;
    return previous;
}

// ------------------------------------------------------------------ QtPrompter

Prompter::Answer QtPrompter::confirm(const QString &caption, const QString &text,
                                     Buttons buttons, Icon icon)
{
    const std::unique_ptr<QMessageBox> box = questionBox(caption, text, buttons, icon);
    // exec() returns the StandardButton pressed. Cancel, or any other code such as a closed box,
    // goes to the default branch and becomes the box's negative answer.
    switch (run(*box)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::No: return Answer::No;
    default: return negativeAnswer(buttons);
    }
}

void QtPrompter::message(Icon icon, const QString &caption, const QString &text)
{
    run(*messageBox(icon, caption, text));
}

std::optional<QString> QtPrompter::inputText(const QString &caption, const QString &prompt,
                                             const QString &defaultValue)
{
    const std::unique_ptr<QInputDialog> box = inputBox(caption, prompt, defaultValue);
    // Anything but Accepted counts as Cancel. An accepted empty field still returns an empty
    // string, not nothing.
    if (run(*box) != QDialog::Accepted)
        return std::nullopt;
    return box->textValue();
}

std::optional<QString> QtPrompter::openFileName(const QString &caption, const QString &filter,
                                                const QString &initial)
{
    // initial goes in as the directory argument, which QFileDialog accepts as a folder or a file
    // name. The filter is converted from the programs' '|' form first.
    QFileDialog box(boxParent(), caption, initial, qtFilter(filter));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::ExistingFile);
    // selectedFiles() is checked for emptiness before first(), which needs at least one element.
    if (run(box) != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    return box.selectedFiles().first();
}

std::optional<QString> QtPrompter::saveFileName(const QString &caption, const QString &filter,
                                                const QString &initial)
{
    QFileDialog box(boxParent(), caption, initial, qtFilter(filter));
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    // Overwrite questions are left to the programs, as the Prompter interface states.
    box.setOption(QFileDialog::DontConfirmOverwrite);
    if (run(box) != QDialog::Accepted || box.selectedFiles().isEmpty())
        return std::nullopt;
    return box.selectedFiles().first();
}

std::optional<QFont> QtPrompter::selectFont(const QFont &initial)
{
    QFontDialog box(initial, boxParent());
    if (run(box) != QDialog::Accepted)
        return std::nullopt;
    return box.selectedFont();
}

QString QtPrompter::qtFilter(const QString &filter)
{
    // Trace: "Text|*.txt;*.log|All|*.*" splits into four parts and becomes "Text (*.txt
    // *.log);;All (*.*)".
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs. An odd trailing part has no patterns and is dropped, so "A|*.a|B"
    // gives "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts.at(i) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

// ------------------------------------------------------------ ScriptedPrompter

ScriptedPrompter &ScriptedPrompter::push(Scripted scripted)
{
    // Entries join the back of the queue; take() consumes them from the front, so answers go out
    // in the order they were scripted.
    m_script.append(std::move(scripted));
    return *this;
}

ScriptedPrompter &ScriptedPrompter::answer(Answer answer)
{
    return push({AnswerKind::Confirm, answer, std::nullopt, std::nullopt});
}

ScriptedPrompter &ScriptedPrompter::answerText(const QString &text)
{
    // The text is what inputText returns. cancelText stores no text, so the caller gets nothing,
    // as if Cancel had been pressed.
    return push({AnswerKind::Text, Answer::Ok, text, std::nullopt});
}

ScriptedPrompter &ScriptedPrompter::cancelText()
{
    return push({AnswerKind::Text, Answer::Cancel, std::nullopt, std::nullopt});
}

ScriptedPrompter &ScriptedPrompter::answerFile(const QString &path)
{
    return push({AnswerKind::File, Answer::Ok, path, std::nullopt});
}

ScriptedPrompter &ScriptedPrompter::cancelFile()
{
    return push({AnswerKind::File, Answer::Cancel, std::nullopt, std::nullopt});
}

ScriptedPrompter &ScriptedPrompter::answerFont(const QFont &font)
{
    return push({AnswerKind::Font, Answer::Ok, std::nullopt, font});
}

ScriptedPrompter &ScriptedPrompter::cancelFont()
{
    return push({AnswerKind::Font, Answer::Cancel, std::nullopt, std::nullopt});
}

QStringList ScriptedPrompter::texts() const
{
    QStringList result;
    // File and font calls carry an empty text. Those entries are still listed, so positions match
    // calls().
    for (const Call &call : m_calls)
        result << call.text;
    return result;
}

QStringList ScriptedPrompter::problems() const
{
    QStringList result = m_problems;
    // Unused answers are counted afresh on each call, as a single summary line after the recorded
    // problems.
    if (!m_script.isEmpty())
        result << QStringLiteral("%1 scripted answer(s) never asked for").arg(m_script.size());
    return result;
}

void ScriptedPrompter::clear()
{
    m_script.clear();
    m_calls.clear();
    m_problems.clear();
}

bool ScriptedPrompter::usable(const Probe &probe, Call &call)
{
    // Without a QApplication no widget can be built (a console test), so every call counts as
    // usable.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return true;
    const std::unique_ptr<QDialog> box = probe();
    // keepUsable is applied as run() would apply it. After that, only a dialog disabled on
    // purpose, or a disabled default button, is refused.
    keepUsable(*box);
    const QString why = unusableReason(*box);
    if (why.isEmpty())
        return true;
    m_problems << why;
    // A refused call is recorded as unanswered, and no script entry is consumed.
    call.answered = false;
    m_calls.append(call);
    reportRefusal(why);
    return false;
}

std::optional<ScriptedPrompter::Scripted> ScriptedPrompter::take(Call call, AnswerKind expected, const Probe &probe)
{
    // The usability check comes first, so a refused box leaves the script untouched for the next
    // call.
    if (!usable(probe, call))
        return std::nullopt;
    // A mismatched entry is not removed: it stays at the front until a call of its kind takes it,
    // and every other call before then fails.
    const bool fits = !m_script.isEmpty() && m_script.first().kind == expected;
    call.answered = fits;
    if (!fits) {
        // For example, an input box with an empty script gives: input box "Name": "Enter name"
        // asked with no answer left.
        const QString problem = QStringLiteral("%1 \"%2\": \"%3\" asked with %4")
                                    .arg(kindName(call.kind), call.caption, call.text,
                                         m_script.isEmpty() ? QStringLiteral("no answer left")
                                                            : QStringLiteral("another kind of answer next"));
        m_problems << problem;
        qWarning("ScriptedPrompter: %s", qPrintable(problem));
    }
    m_calls.append(std::move(call));
    if (!fits)
        return std::nullopt;
    return m_script.takeFirst();
}

// This matches the defaults questionBox sets: Ok for OkNo, No for YesNoDefaultNo, otherwise Yes.
Prompter::Answer ScriptedPrompter::Call::defaultAnswer() const
{
    switch (buttons) {
    case Buttons::OkNo: return Answer::Ok;
    case Buttons::YesNoDefaultNo: return Answer::No;
    default: return Answer::Yes;
    }
}

Prompter::Answer ScriptedPrompter::confirm(const QString &caption, const QString &text,
                                           Buttons buttons, Icon icon)
{
    Call call{Kind::Confirm, caption, text, {}, {}, {}, buttons, icon, true};
    const std::optional<Scripted> scripted =
        take(std::move(call), AnswerKind::Confirm, [&] { return questionBox(caption, text, buttons, icon); });
    if (!scripted)
        return negativeAnswer(buttons);
    // The answer has already been taken from the script. The call take() just appended is marked
    // unanswered, and the box's negative answer is returned.
    if (!offers(buttons, scripted->answer)) {
        const QString problem = QStringLiteral("confirmation \"%1\": \"%2\" has no %3 button")
                                    .arg(caption, text, answerName(scripted->answer));
        m_problems << problem;
        m_calls.last().answered = false;
        qWarning("ScriptedPrompter: %s", qPrintable(problem));
        return negativeAnswer(buttons);
    }
    return scripted->answer;
}

void ScriptedPrompter::message(Icon icon, const QString &caption, const QString &text)
{
    Call call{Kind::Message, caption, text, {}, {}, {}, Buttons::YesNo, icon, true};
    // Messages take no script entry. When the box is refused, usable has already recorded the
    // call, so it is appended only on success and never twice.
    if (usable([&] { return messageBox(icon, caption, text); }, call))
        m_calls.append(std::move(call));
}

std::optional<QString> ScriptedPrompter::inputText(const QString &caption, const QString &prompt,
                                                   const QString &defaultValue)
{
    Call call{Kind::Input, caption, prompt, defaultValue, {}, {}, Buttons::YesNo, Icon::Question, true};
    const std::optional<Scripted> scripted =
        take(std::move(call), AnswerKind::Text, [&] { return inputBox(caption, prompt, defaultValue); });
    return scripted ? scripted->text : std::nullopt;
}

std::optional<QString> ScriptedPrompter::fileAnswer(Call call)
{
    // File dialogs are not built for the check; a plain dialog over the same window stands in. The
    // initial path and the filter are kept in the Call for tests to read.
    const std::optional<Scripted> scripted = take(std::move(call), AnswerKind::File, plainProbe);
    return scripted ? scripted->text : std::nullopt;
}

std::optional<QString> ScriptedPrompter::openFileName(const QString &caption, const QString &filter,
                                                      const QString &initial)
{
    return fileAnswer({Kind::OpenFile, caption, {}, initial, filter, {}, Buttons::YesNo, Icon::Question, true});
}

std::optional<QString> ScriptedPrompter::saveFileName(const QString &caption, const QString &filter,
                                                      const QString &initial)
{
    return fileAnswer({Kind::SaveFile, caption, {}, initial, filter, {}, Buttons::YesNo, Icon::Question, true});
}

std::optional<QFont> ScriptedPrompter::selectFont(const QFont &initial)
{
    Call call{Kind::Font, {}, {}, {}, {}, initial, Buttons::YesNo, Icon::Question, true};
    // The Call keeps the initial font; its caption and text stay empty.
    const std::optional<Scripted> scripted = take(std::move(call), AnswerKind::Font, plainProbe);
    return scripted ? scripted->font : std::nullopt;
}

} // namespace platform
