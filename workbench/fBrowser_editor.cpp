// The procedure and trigger pages of the debugger work area: tool bars,
// editor states, loading from the catalogue, the plain save and the save with
// debug info, the point markers of the context menus, files, drop and the
// line jumps.
#include "workbench/fBrowser.h"

#include "engine/Error.h"
#include "engine/SqlText.h"
#include "engine/Transaction.h"
#include "platform/GridColumns.h"
#include "platform/Modal.h"
#include "platform/Prompter.h"
#include "workbench/CatalogueText.h"
#include "workbench/DM1.h"
#include "workbench/Export.h"
#include "workbench/Foproc.h"
#include "workbench/Foptrg.h"
#include "workbench/Instrument.h"
#include "workbench/ProcText.h"
#include "workbench/Repository.h"
#include "workbench/fmFindStr.h"
#include "workbench/mysimplere.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace {

using Answer = platform::Prompter::Answer;

// Describes one tool button: name becomes the object name that button() finds it by, hint is
// passed to makeButton along with it, and text becomes the shown label.
struct ButtonSpec {
    const char *name;
    const char *hint;
    const char *text;
};

// Entries are laid out left to right in this order; the field for the go-to-line number goes right
// after SBSPLine, as named in kProcBar.
const ButtonSpec kProcButtons[] = {
    {"SBNewProc", "New procedure (Ctrl+N)", "New"},
    {"SBOpenProc", "Open procedure (Ctrl+O)", "Open"},
    {"SBSaveProc", "Save procedure (Ctrl+S)", "Save"},
    {"SBOpenFromFile", "Read from file", "Read"},
    {"SBSaveToFile", "Save to file", "Write"},
    {"SBSPUndo", "Undo", "Undo"},
    {"SBSPCut", "Cut", "Cut"},
    {"SBSPCopy", "Copy", "Copy"},
    {"SBSPPaste", "Paste", "Paste"},
    {"SBSPLine", "Go to line N", "Line"},
    {"SBDebDropProc", "Drop Procedure", "Drop"},
    {"SBFindInProc", "Find/Replace", "Find"},
    {"SBSyntaxOn", "Hilight syntax", "Colour"},
    {"SBSyntaxOff", "Plain syntax", "Plain"},
    {"SBdebExecSQL", "Exec procedure (Ctrl+Enter)", "Exec"},
    {"SBdebShowSet", "Show set of records (Alt+Enter)", "Records"},
};

// The trigger page has no Exec or Records button, so its running state only concerns the drop
// button.
const ButtonSpec kTrigButtons[] = {
    {"SBNewTrig", "New trigger (Ctrl+N)", "New"},
    {"SBOpenTrig", "Open trigger (Ctrl+O)", "Open"},
    {"SBSaveTrig", "Save trigger (Ctrl+S)", "Save"},
    {"SBOpenFromFile2", "Read from file", "Read"},
    {"SBSaveToFile2", "Save to file", "Write"},
    {"SBTrUndo", "Undo", "Undo"},
    {"SBTrCut", "Cut", "Cut"},
    {"SBTrCopy", "Copy", "Copy"},
    {"SBTrPaste", "Paste", "Paste"},
    {"SBTrigLine", "Go to line N", "Line"},
    {"SBDebDropTrigger", "Drop Trigger", "Drop"},
    {"SBFindInTrig", "Find/Replace", "Find"},
    {"SBSyntaxOnTrig", "Hilight syntax", "Colour"},
    {"SBSyntaxOffTrig", "Plain syntax", "Plain"},
};

// Usable before the first connect has set them: the colour and line
// commands of the trigger page need no state of their own.
const char *const kTrigAlwaysOn[] = {"SBSyntaxOnTrig", "SBSyntaxOffTrig", "SBTrigLine"};

// Enabled in both the New and Opened states of the procedure page.
const char *const kProcEditing[] = {"SBSaveProc", "SBOpenFromFile", "SBSPUndo",     "SBSPCut",
                                    "SBSPCopy",   "SBSPPaste",      "SBSaveToFile", "SBFindInProc"};
// Need the procedure to exist on the server: off in the New state, on in Opened and Saved; a text
// change turns the last two off again.
const char *const kProcRunning[] = {"SBDebDropProc", "SBdebExecSQL", "SBdebShowSet"};
const char *const kTrigEditing[] = {"SBSaveTrig", "SBOpenFromFile2", "SBSaveToFile2", "SBTrCut",
                                    "SBTrCopy",   "SBTrPaste",       "SBTrUndo",      "SBFindInTrig"};
// Turned off after a successful drop, since the editor is then empty and the object is gone.
const char *const kProcDropped[] = {"SBDebDropProc", "SBSaveProc", "SBOpenFromFile", "SBSaveToFile"};
const char *const kTrigDropped[] = {"SBDebDropTrigger", "SBSaveTrig", "SBOpenFromFile2", "SBSaveToFile2"};

// Array length as int at compile time, e.g. count(kProcRunning) is 3.
template <typename T, size_t N> constexpr int count(const T (&)[N]) { return int(N); }

// The names on one editor page's tool bar.
struct ToolBarNames {
    // Object names for one page's tool bar widgets; alwaysOn may be null with alwaysOnCount 0,
    // which enableButtons loops over zero times.
    const char *panel;
    const ButtonSpec *buttons;
    int buttonCount;
    const char *lineButton;
    const char *lineField;
    const char *name;
    const char *line;
    const char *pos;
    const char *const *alwaysOn;
    int alwaysOnCount;
};

// No always-on list: every procedure button starts disabled until a connect or an editor state
// enables it.
const ToolBarNames kProcBar = {"PanelProcTools", kProcButtons, count(kProcButtons), "SBSPLine", "EditSPLine",
                               "LProcName",      "LSPLine",    "LSPPos",            nullptr,    0};
const ToolBarNames kTrigBar = {"PanelTrigTools", kTrigButtons, count(kTrigButtons), "SBTrigLine",  "EditTrigLine",
                               "LTrigName",      "LTRLine",    "LTRPos",            kTrigAlwaysOn, count(kTrigAlwaysOn)};

QLabel *label(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit *lineEdit(QWidget *parent, const QString &name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(60);
    return e;
}

void setLines(TMyRichEdit *editor, const QStringList &lines)
{
    // Lines are joined with a newline only; line ends read from a file are kept apart in the
    // LineEnds members and reapplied on save.
    editor->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList editorLines(const TMyRichEdit *editor)
{
    // One entry per text block, so an empty document still yields one empty line; setLines of
    // ["a","b"] reads back as the same two lines.
    QStringList lines;
    for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

} // namespace

// --- page layout

QWidget *TfmBrowser::buildEditorToolBar(QWidget *parent, bool isProc)
{
    // Every button is created disabled, then the page's always-on names are enabled once they all
    // exist.
    const ToolBarNames &names = isProc ? kProcBar : kTrigBar;
    auto *bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(names.panel));
    auto *rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(1);
    // The go-to-line field stands right after its button.
    QLineEdit *lineField = nullptr;
    for (int i = 0; i < names.buttonCount; ++i) {
        const ButtonSpec &s = names.buttons[i];
        QToolButton *b = makeButton(bar, QLatin1String(s.name), QLatin1String(s.hint));
        b->setText(QLatin1String(s.text));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        b->setEnabled(false);
        tools->addWidget(b);
        // Names are compared by content: names.lineButton and s.name are separate literals, so a
        // pointer compare could not be relied on.
        if (qstrcmp(s.name, names.lineButton) == 0) {
            lineField = lineEdit(bar, QLatin1String(names.lineField));
            tools->addWidget(lineField);
        }
    }
    enableButtons(names.alwaysOn, names.alwaysOnCount, true);
    tools->addStretch();
    rows->addLayout(tools);
    // The object's name, the caret's line and position.
    auto *info = new QHBoxLayout;
    QLabel *name = label(bar, QLatin1String(names.name), QStringLiteral("Unknown"));
    QLabel *line = label(bar, QLatin1String(names.line), QStringLiteral("1"));
    QLabel *pos = label(bar, QLatin1String(names.pos), QStringLiteral("1"));
    info->addWidget(name, 1);
    info->addWidget(new QLabel(QStringLiteral("Line:"), bar));
    info->addWidget(line);
    info->addWidget(new QLabel(QStringLiteral("Pos:"), bar));
    info->addWidget(pos);
    rows->addLayout(info);
    // The four widgets are stored in the page's own members, where the caret and line handlers
    // reach them.
    if (isProc)
        std::tie(EditSPLine, LProcName, LSPLine, LSPPos) = std::tie(lineField, name, line, pos);
    else
        std::tie(EditTrigLine, LTrigName, LTRLine, LTRPos) = std::tie(lineField, name, line, pos);
    return bar;
}

void TfmBrowser::fillParamGrid(QTableWidget *grid, const QString &title, int rows)
{
    // Row 0 is the grid's fixed title row; at least one value row follows.
    grid->clearContents();
    // Row count is the value rows plus the title, never under 2: 0 params gives 2 rows, 3 params
    // gives 4.
    grid->setRowCount(qMax(2, rows + 1));
    const QString titles[] = {title, QStringLiteral("Type"), QStringLiteral("Value")};
    for (int c = 0; c < 3; ++c) {
        auto *item = new QTableWidgetItem(titles[c]);
        // Only ItemIsEnabled, so the title cells can't be selected or edited.
        item->setFlags(Qt::ItemIsEnabled);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        grid->setItem(0, c, item);
    }
}

void TfmBrowser::connectEditorPages()
{
    // Buttons are found by object name, so both tool bars must be built before this runs; the cast
    // holds because buildEditorToolBar creates them through makeButton as QToolButton.
    auto on = [this](const char *name, void (TfmBrowser::*slot)()) {
        connect(static_cast<QToolButton *>(button(QLatin1String(name))), &QToolButton::clicked, this, slot);
    };
    on("SBNewProc", &TfmBrowser::SBNewProcClick);
    on("SBOpenProc", &TfmBrowser::SBOpenProcClick);
    on("SBSaveProc", &TfmBrowser::SBSaveProcClick);
    on("SBOpenFromFile", &TfmBrowser::SBOpenFromFileClick);
    on("SBSaveToFile", &TfmBrowser::SBSaveToFileClick);
    on("SBSPUndo", &TfmBrowser::SBSPUndoClick);
    on("SBSPCut", &TfmBrowser::SBSPCutClick);
    on("SBSPCopy", &TfmBrowser::SBSPCopyClick);
    on("SBSPPaste", &TfmBrowser::SBSPPasteClick);
    on("SBSPLine", &TfmBrowser::SBSPLineClick);
    on("SBDebDropProc", &TfmBrowser::SBDebDropProcClick);
    on("SBFindInProc", &TfmBrowser::SBFindInProcClick);
    on("SBSyntaxOn", &TfmBrowser::SBSyntaxOnClick);
    on("SBSyntaxOff", &TfmBrowser::SBSyntaxOffClick);
    on("SBdebExecSQL", &TfmBrowser::SBdebExecSQLClick);
    on("SBdebShowSet", &TfmBrowser::SBdebShowSetClick);
    on("SBNewTrig", &TfmBrowser::SBNewTrigClick);
    on("SBOpenTrig", &TfmBrowser::SBOpenTrigClick);
    on("SBSaveTrig", &TfmBrowser::SBSaveTrigClick);
    on("SBOpenFromFile2", &TfmBrowser::SBOpenFromFile2Click);
    on("SBSaveToFile2", &TfmBrowser::SBSaveToFile2Click);
    on("SBTrUndo", &TfmBrowser::SBTrUndoClick);
    on("SBTrCut", &TfmBrowser::SBTrCutClick);
    on("SBTrCopy", &TfmBrowser::SBTrCopyClick);
    on("SBTrPaste", &TfmBrowser::SBTrPasteClick);
    on("SBTrigLine", &TfmBrowser::SBTrigLineClick);
    on("SBDebDropTrigger", &TfmBrowser::SBDebDropTriggerClick);
    on("SBFindInTrig", &TfmBrowser::SBFindInTrigClick);
    on("SBSyntaxOnTrig", &TfmBrowser::SBSyntaxOnTrigClick);
    on("SBSyntaxOffTrig", &TfmBrowser::SBSyntaxOffTrigClick);

    // Only the procedure editor reacts to text changes, by turning off its run buttons.
    connect(REProc, &QPlainTextEdit::textChanged, this, &TfmBrowser::REProcChange);
    connect(REProc, &TMyRichEdit::keyUp, this, [this] { UpdateProcLinePos(); });
    connect(REProc, &TMyRichEdit::mouseDown, this, &TfmBrowser::UpdateProcLinePos);
    connect(RETrig, &TMyRichEdit::keyUp, this, [this] { UpdateTrigLinePos(); });
    connect(RETrig, &TMyRichEdit::mouseDown, this, &TfmBrowser::UpdateTrigLinePos);
    buildPointMenus();
}

void TfmBrowser::enableButtons(const char *const *names, int n, bool enabled)
{
    // Names with no matching button are skipped rather than dereferenced.
    for (int i = 0; i < n; ++i)
        if (QAbstractButton *b = button(QLatin1String(names[i])))
            b->setEnabled(enabled);
}

// --- states

void TfmBrowser::SetProcEditorNew()
{
    // ProcEditorState 0 means new, 1 opened from the catalogue or reloaded, 2 saved; a save passes
    // state != 0 on, and state 0 makes a debug save run a plain save first.
    enableButtons(kProcEditing, count(kProcEditing), true);
    enableButtons(kProcRunning, count(kProcRunning), false);
    ProcEditorState = 0;
    REProc->setFocus();
}

void TfmBrowser::SetProcEditorOpened()
{
    enableButtons(kProcEditing, count(kProcEditing), true);
    enableButtons(kProcRunning, count(kProcRunning), true);
    ProcEditorState = 1;
    REProc->setFocus();
}

void TfmBrowser::SetProcEditorSaved()
{
    // Leaves the editing buttons as they are and only turns the running ones back on after a
    // successful save.
    enableButtons(kProcRunning, count(kProcRunning), true);
    ProcEditorState = 2;
}

void TfmBrowser::SetTrigEditorNew()
{
    enableButtons(kTrigEditing, count(kTrigEditing), true);
    // A new trigger is not on the server yet, so it cannot be dropped.
    button(QStringLiteral("SBDebDropTrigger"))->setEnabled(false);
    TrigEditorState = 0;
    RETrig->setFocus();
}

void TfmBrowser::SetTrigEditorOpened()
{
    enableButtons(kTrigEditing, count(kTrigEditing), true);
    button(QStringLiteral("SBDebDropTrigger"))->setEnabled(true);
    TrigEditorState = 1;
    RETrig->setFocus();
}

// --- caret labels

namespace {

void showCaret(const QPlainTextEdit *editor, QLabel *line, QLabel *pos)
{
    const QTextCursor c = editor->textCursor();
    if (line)
        line->setText(QString::number(c.blockNumber() + 1));
    if (pos)
        pos->setText(QString::number(c.position() - c.block().position() + 1));
}

} // namespace

void TfmBrowser::UpdateProcLinePos() { showCaret(REProc, LSPLine, LSPPos); }
void TfmBrowser::UpdateTrigLinePos() { showCaret(RETrig, LTRLine, LTRPos); }
void TfmBrowser::UpdateSqlLinePos()
{
    showCaret(SQLBody, findChild<QLabel *>(QStringLiteral("LsqlLine")), findChild<QLabel *>(QStringLiteral("LsqlPos")));
}

void TfmBrowser::REProcChange()
{
    // Editing makes the stored procedure differ from the text, so running it would run the stored
    // version; the isEnabled test limits the work to the first change.
    QAbstractButton *exec = button(QStringLiteral("SBdebExecSQL"));
    if (exec && exec->isEnabled()) {
        exec->setEnabled(false);
        button(QStringLiteral("SBdebShowSet"))->setEnabled(false);
    }
}

// --- new and open

void TfmBrowser::ReopenChooserLists()
{
    // Each chooser reopens on its own: an error in one is shown and the other is still tried; a
    // chooser not created is skipped.
    for (TChooserDialog *d : std::initializer_list<TChooserDialog *>{fmOpenProc, fmOpenTrig}) {
        if (!d)
            continue;
        try {
            d->reopenList();
        } catch (const engine::Error &e) {
            ShowError(e.message());
        }
    }
}

bool TfmBrowser::askModified(TMyRichEdit *editor, const QString &question)
{
    // An unmodified text is replaced without asking; otherwise only a Yes answer lets the caller
    // go on.
    if (!editor->document()->isModified())
        return true;
    return platform::Prompter::instance().confirm(QStringLiteral("Confirmation"), question) == Answer::Yes;
}

void TfmBrowser::SBNewProcClick()
{
    // Does nothing while New is disabled, as before a connect, or when the user declines losing
    // the edits.
    if (!button(QStringLiteral("SBNewProc"))->isEnabled()
        || !askModified(REProc, QStringLiteral("Procedure text modified! Confirm?")))
        return;
    REProc->setUpdatesEnabled(false);
    setLines(REProc, proctext::ProcedureTemplate());
    // The template is fresh text: no file line ends apply to it and it has a body, so both markers
    // are reset.
    ProcLineEnds = {};
    ProcWithoutSource = false;
    REProc->setUpdatesEnabled(true);
    button(QStringLiteral("SBSaveProc"))->setEnabled(true);
    DM->QDebProc.close();
    LProcName->setText(QStringLiteral("Unknown"));
    SetProcEditorNew();
    DefaultCursor();
}

void TfmBrowser::SBNewTrigClick()
{
    if (!button(QStringLiteral("SBNewTrig"))->isEnabled()
        || !askModified(RETrig, QStringLiteral("Trigger text modified! Confirm?")))
        return;
    RETrig->setUpdatesEnabled(false);
    setLines(RETrig, proctext::TriggerTemplate());
    TrigLineEnds = {};
    TrigWithoutSource = false;
    RETrig->setUpdatesEnabled(true);
    button(QStringLiteral("SBSaveTrig"))->setEnabled(true);
    LTrigName->setText(QStringLiteral("Unknown"));
    SetTrigEditorNew();
    DefaultCursor();
}

void TfmBrowser::SBOpenProcClick()
{
    // The old text is cleared before the load, so a failed load leaves the procedure editor empty,
    // unlike the trigger page.
    if (!fmOpenProc || !button(QStringLiteral("SBOpenProc"))->isEnabled()
        || !askModified(REProc, QStringLiteral("Procedure text modified! Confirm?")))
        return;
    if (fmOpenProc->choose() == QDialog::Accepted) {
        SetBusy();
        try {
            REProc->setUpdatesEnabled(false);
            REProc->clear();
            REProc->setUpdatesEnabled(true);
            LoadProcedure();
            SetProcEditorOpened();
            SetReady();
        } catch (const engine::Error &e) {
            REProc->setUpdatesEnabled(true);
            SetError();
            ShowError(e.message());
        }
    }
    DefaultCursor();
}

void TfmBrowser::SBOpenTrigClick()
{
    if (!fmOpenTrig || !button(QStringLiteral("SBOpenTrig"))->isEnabled()
        || !askModified(RETrig, QStringLiteral("Trigger text modified! Confirm?")))
        return;
    if (fmOpenTrig->choose() == QDialog::Accepted) {
        SetBusy();
        try {
            // The loaded text replaces the old one; a load that fails keeps it.
            LoadTrigger();
            SetTrigEditorOpened();
            SetReady();
        } catch (const engine::Error &e) {
            RETrig->setUpdatesEnabled(true);
            SetError();
            ShowError(e.message());
        }
    }
    DefaultCursor();
}

// --- loading from the catalogue

namespace {

// Some tools store procedures and triggers without their source: the
// server runs them, but their body cannot be shown, nor saved back.
QString noSourceText(const QString &kind, const QString &name)
{
    return QStringLiteral("%1 %2 has no source in the database: only its header is shown.").arg(kind, name);
}

QString noSourceSaveText(const QString &kind, const QString &name)
{
    return QStringLiteral("%1 %2 has no source in the database: type its body to save it. Nothing was saved.")
        .arg(kind, name);
}

} // namespace

void TfmBrowser::LoadProcedure()
{
    // Updates are turned back on in both paths and the error is rethrown, so the caller reports it
    // with the editor repainting.
    REProc->setUpdatesEnabled(false);
    try {
        BuildProcedureText();
    } catch (...) {
        REProc->setUpdatesEnabled(true);
        throw;
    }
    REProc->setUpdatesEnabled(true);
    // Marked opened here as well as by the callers, since the reload after a save goes through
    // this too.
    ProcEditorState = 1;
    DM->QDebProc.close();
}

namespace {

QVector<proctext::Param> readParams(engine::Query &q)
{
    // Each name is checked before any text is built, so a parameter, relation or column name that
    // is not a plain identifier throws and nothing reaches the editor; an empty relation or column
    // name is allowed.
    QVector<proctext::Param> params;
    for (int i = 0; i < q.recordCount(); ++i) {
        // Every name of the declaration goes into the text that a save sends.
        const catalogue::ParamRow row = DM->ParamRowAt(q, i);
        for (const QString &name : {row.name, row.relationName, row.columnName})
            if (!name.isEmpty())
                engine::requirePlainIdentifier(name);
        // Implicit domains are exempt from the check; any other field source must pass it too.
        if (!catalogue::isImplicitDomain(row.fieldSource))
            engine::requirePlainIdentifier(row.fieldSource);
        params.push_back({row.name, DM->ParamTypeAt(q, i), catalogue::ParamDeclaration(row, DM->Database.databaseDialect())});
    }
    return params;
}

void showParams(QTableWidget *grid, const QVector<proctext::Param> &params)
{
    // Value rows start at 1 below the title row; the grid must already have been sized by
    // fillParamGrid, e.g. two params fill rows 1 and 2 of a 3-row grid.
    for (int i = 0; i < params.size(); ++i) {
        grid->setItem(i + 1, 0, new QTableWidgetItem(params[i].name));
        grid->setItem(i + 1, 1, new QTableWidgetItem(params[i].type));
    }
    platform::fitColumns(grid);
}

} // namespace

void TfmBrowser::BuildProcedureText()
{
    const QString name = fmOpenProc->ProcName;
    engine::requirePlainIdentifier(name); // it heads the text that a save sends
    // Each query is closed, given the name and reopened so it reads this procedure's parameters;
    // InParamCount holds the input count.
    DM->QInParams.close();
    DM->QInParams.setParam(QStringLiteral("ProcName"), name);
    LProcName->setText(name);
    DM->QInParams.open();
    InParamCount = DM->QInParams.recordCount();
    DM->QOutParams.close();
    DM->QOutParams.setParam(QStringLiteral("ProcName"), name);
    DM->QOutParams.open();
    DM->StoredProc.setStoredProcName(name);

    const QVector<proctext::Param> in = readParams(DM->QInParams);
    const QVector<proctext::Param> out = readParams(DM->QOutParams);
    fillParamGrid(SGInput, QStringLiteral("Input param."), int(in.size()));
    showParams(SGInput, in);
    fillParamGrid(SGOutput, QStringLiteral("Output param."), int(out.size()));
    showParams(SGOutput, out);

    // The text is built from the chooser's current source and both parameter lists, with
    // InDebugBlock passed on as it stands.
    setLines(REProc, proctext::BuildProcedureText(name, in, out, fmOpenProc->currentSource(), InDebugBlock,
                                                  &ProcLineEnds));
    ProcWithoutSource = fmOpenProc->currentSourceIsNull();
    REProc->moveCursor(QTextCursor::Start);
    UpdateProcLinePos();
    // Reset after the text is set, so a freshly loaded text counts as unmodified for askModified
    // and for the no-source check in SaveEditorObject.
    REProc->document()->setModified(false);
    if (ProcWithoutSource)
        ShowMessage(noSourceText(QStringLiteral("Procedure"), name));
}

void TfmBrowser::LoadTrigger()
{
    // The trigger's name heads the text that a save sends. Its table stands
    // only in a comment there (ALTER TRIGGER names none), so any table name
    // will do but one that would end that comment early.
    engine::requirePlainIdentifier(fmOpenTrig->TrigName);
    if (fmOpenTrig->RelationName.contains(QLatin1String("*/")))
        throw engine::Error(QStringLiteral("The table name \"%1\" holds \"*/\", which would end the comment naming it "
                                           "in the trigger's text. Nothing was sent.")
                                .arg(fmOpenTrig->RelationName));
    LTrigName->setText(fmOpenTrig->TrigName);
    RETrig->setUpdatesEnabled(false);
    try {
        BuildTriggerText();
    } catch (...) {
        RETrig->setUpdatesEnabled(true);
        throw;
    }
    RETrig->setUpdatesEnabled(true);
}

void TfmBrowser::BuildTriggerText()
{
    const TfmOpenTrig &d = *fmOpenTrig;
    setLines(RETrig, proctext::BuildTriggerText(d.TrigName, d.RelationName, d.TrigType, d.TrigInactive,
                                                d.TrigSequence, d.currentSource(), InDebugBlock, &TrigLineEnds));
    TrigWithoutSource = d.currentSourceIsNull();
    RETrig->moveCursor(QTextCursor::Start);
    UpdateTrigLinePos();
    RETrig->document()->setModified(false);
    if (TrigWithoutSource)
        ShowMessage(noSourceText(QStringLiteral("Trigger"), d.TrigName));
}

// --- line jumps and server errors

TfmBrowser::EditorPage TfmBrowser::editorPage(const QString &kind)
{
    // "SP" gives the procedure page; any other kind gives the trigger page, which has no text tab
    // to switch to and no saved state to mark, so those slots are null.
    if (kind == QLatin1String("SP"))
        return {kind,           REProc,      LProcName,   EditSPLine,
                ProcEditorState, ProcLineMap, ProcLineEnds, ProcWithoutSource, TSText,
                &TfmBrowser::UpdateProcLinePos, &TfmBrowser::LoadProcedure, &TfmBrowser::selectProcByName,
                &TfmBrowser::SetProcEditorSaved};
    return {QStringLiteral("TR"), RETrig,      LTrigName,   EditTrigLine,
            TrigEditorState, TrigLineMap, TrigLineEnds, TrigWithoutSource, nullptr,
            &TfmBrowser::UpdateTrigLinePos, &TfmBrowser::LoadTrigger, &TfmBrowser::selectTrigByName,
            nullptr};
}

bool TfmBrowser::selectProcByName(const QString &name) { return fmOpenProc->SelectByName(name); }
bool TfmBrowser::selectTrigByName(const QString &name) { return fmOpenTrig->SelectByName(name); }

void TfmBrowser::goToLine(EditorPage page)
{
    jumpToTypedLine(page.editor, page.lineField, page.updateLinePos);
}

void TfmBrowser::jumpToTypedLine(TMyRichEdit *editor, QLineEdit *lineField, void (TfmBrowser::*updateLinePos)())
{
    // CheckLineNumber checks the typed text against the editor's block count; an empty field does
    // nothing, any other failure is shown as a message and the caret stays put.
    int line = 0;
    const QString typed = lineField->text();
    const proctext::LineCheck check = proctext::CheckLineNumber(typed, editor->blockCount(), &line);
    if (check == proctext::LineCheck::Empty)
        return;
    if (check != proctext::LineCheck::Ok) {
        ShowMessage(proctext::LineCheckMessage(check, typed));
        return;
    }
    editor->GoToLine(line, 0);
    (this->*updateLinePos)();
}

void TfmBrowser::SBSPLineClick()
{
    goToLine(editorPage(QStringLiteral("SP")));
}

void TfmBrowser::SBTrigLineClick()
{
    goToLine(editorPage(QStringLiteral("TR")));
}

void TfmBrowser::showEditorError(const QString &message, EditorPage page)
{
    // The saved statement's lines are not the editor's: the map knows.
    const instrument::LineMap &map = page.lineMap;
    // The editor's current lines are passed to the map, so a line the server names in the sent
    // statement comes back as the matching line of the text shown.
    const QStringList now = editorLines(page.editor);
    const proctext::ErrorLine mapped =
        proctext::MapErrorLine(message, [&](int line) { return map.EditorLine(line, now); });
    // A message with no line the map can place is shown as it came.
    if (!mapped.found) {
        ShowError(message);
        return;
    }
    // Only the procedure page has a text tab to bring forward; the line goes into the page's field
    // and reuses the typed-line jump, with its checks.
    if (page.textTab)
        PCProc->setCurrentWidget(page.textTab);
    page.lineField->setText(QString::number(mapped.line));
    goToLine(page);
    ShowError(mapped.message);
}

void TfmBrowser::ShowProcError(const QString &message) { showEditorError(message, editorPage(QStringLiteral("SP"))); }
void TfmBrowser::ShowTrigError(const QString &message) { showEditorError(message, editorPage(QStringLiteral("TR"))); }

void TfmBrowser::ShowSqlError(const QString &message)
{
    // Unlike the editor pages, a message with no line is not shown here at all, and a line beyond
    // the text leaves the caret where it was but still focuses the editor.
    const proctext::ErrorLine mapped = proctext::MapErrorLine(message, 0);
    if (!mapped.found)
        return;
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("EditsqlSPLine")))
        edit->setText(QString::number(mapped.line));
    if (mapped.line >= 0 && mapped.line <= SQLBody->blockCount()) {
        SQLBody->GoToLine(mapped.line, 0);
        UpdateSqlLinePos();
    }
    SQLBody->setFocus();
}

// --- plain save

bool TfmBrowser::SaveSourcePlain(bool reload, const QString &kind)
{
    EditorPage page = editorPage(kind);
    TMyRichEdit *editor = page.editor;
    // Caret offset and line are taken before the save so the reload can put the caret and scroll
    // back near them.
    const int caret = editor->textCursor().position();
    const int caretLine = editor->textCursor().blockNumber() + 1;
    const bool wasModified = editor->document()->isModified();
    // Reset first, so a save that fails before instrumenting leaves all three flags false.
    BreakPointsUsed = TracePointsUsed = ProgressPointsUsed = false;
    try {
        // The debug run's connection must see the recompiled object.
        DM->DataBase2.close();
        ConnectDebugDB();
        engine::TransactionGuard transaction(DM->Database);
        DM->QSave.close();
        DebugSaveMode = false;
        // Colons the parameter parser would read are doubled; those inside
        // quoted constants and comments reach the server as typed.
        instrument::Instrumenter ins =
            instrument::InstrumentText(editorLines(editor), StripPointsMode ? instrument::Mode::Strip : instrument::Mode::Plain,
                                       QString(), page.kind, page.state != 0);
        BreakPointsUsed = ins.breakPointsUsed();
        TracePointsUsed = ins.tracePointsUsed();
        ProgressPointsUsed = ins.progressPointsUsed();
        executeSaveText(page, ins);
        transaction.commit();
    } catch (const engine::Error &e) {
        // The text was not stored: it still counts as modified.
        editor->document()->setModified(wasModified);
        DefaultCursor();
        showEditorError(catalogue::serverText(e), page);
        return false;
    }
    // Runs only after the commit; byNameLabel follows this page's own state.
    finishSave(page, reload, page.state != 0, caret, caretLine);
    return true;
}

void TfmBrowser::executeSaveText(EditorPage &page, instrument::Instrumenter &ins)
{
    const QStringList lines = editorLines(page.editor);
    // The map is built from the same lines the statement is made from, so showEditorError can map
    // server lines back; it is stored even if execution then fails.
    page.lineMap = instrument::LineMap(lines, ins);
    // Each line gets the end it had in its file, or the fallback where none is known.
    ins.setLineEnds(proctext::EndsFor(page.lineEnds, lines), page.lineEnds.fallback);
    DM->QSave.setSql(ins.lines());
    // Cleared before execution so a success leaves the text unmodified; the callers' catch blocks
    // put the earlier flag back when execSql throws.
    page.editor->document()->setModified(false);
    DM->QSave.execSql();
}

void TfmBrowser::finishSave(EditorPage &page, bool reload, bool byNameLabel, int caret, int caretLine)
{
    if (reload)
        reloadAfterSave(page, byNameLabel, caret, caretLine);
    // Only the procedure page has markSaved; the trigger page's state is left as it is.
    if (page.markSaved)
        (this->*page.markSaved)();
}

void TfmBrowser::reloadAfterSave(EditorPage &page, bool byNameLabel, int caret, int caretLine)
{
    TMyRichEdit *editor = page.editor;
    // Cleared before the reload, whose load passes it to the text builders.
    InDebugBlock = false;
    // byNameLabel chooses the name label; otherwise the name is read from the text itself, as for
    // a new object whose label still says Unknown.
    const QString name = byNameLabel ? page.name->text() : editor->GetObjectName();
    try {
        // An object the chooser cannot select by that name ends with a message, leaving the saved
        // text in the editor as it was.
        if (!(this->*page.selectByName)(name)) {
            ShowMessage(QStringLiteral("%1 not found.").arg(name));
            return;
        }
        editor->setUpdatesEnabled(false);
        (this->*page.load)();
        QTextCursor c = editor->textCursor();
        // The caret is clamped to the reloaded text: characterCount includes the final paragraph
        // separator, so a caret at 120 in a text of 100 characters (count 101) lands at 100, its
        // end.
        c.setPosition(qMin(caret, editor->document()->characterCount() - 1));
        editor->setTextCursor(c);
        (this->*page.updateLinePos)();
        // The scroll bar's value is set to the caret's zero-based line.
        editor->verticalScrollBar()->setValue(caretLine - 1);
        editor->setUpdatesEnabled(true);
    } catch (const engine::Error &e) {
        editor->setUpdatesEnabled(true);
        ShowError(e.message());
    }
}

bool TfmBrowser::SaveSourceDebug(bool reload, const QString &kind)
{
    EditorPage page = editorPage(kind);
    TMyRichEdit *editor = page.editor;
    // The object name comes from the label, so the instrumenter and the counters use the name the
    // page shows.
    const QString object = page.name->text();
    const int caret = editor->textCursor().position();
    const int caretLine = editor->textCursor().blockNumber() + 1;
    const bool wasModified = editor->document()->isModified();
    // The watched-variable state is reset before the points are gathered, so nothing from an
    // earlier save carries over.
    WatchedCount = 0;
    WatchedVariables.clear();
    BreakPointsUsed = TracePointsUsed = ProgressPointsUsed = false;

    // One instrumenter serves both transactions: recordDebugPoints feeds it every line and the
    // compile later sends its output.
    instrument::Instrumenter ins(instrument::Mode::Debug, object, page.kind, page.state != 0);
    if (!recordDebugPoints(page, ins))
        return false;
    BreakPointsUsed = ins.breakPointsUsed();
    TracePointsUsed = ins.tracePointsUsed();
    ProgressPointsUsed = ins.progressPointsUsed();
    WatchedVariables = ins.watchedVariables();
    WatchedCount = ins.watchedCount();

    // The debug tables and counters are needed only when the text has at least one point marker.
    if ((BreakPointsUsed || TracePointsUsed || ProgressPointsUsed) && !prepareDebugTables(object))
        return false;
    // Break points without watched variables never wait: the run treats
    // the object as having none.
    if (WatchedCount == 0)
        BreakPointsUsed = false;

    try {
        engine::TransactionGuard transaction(DM->Database);
        executeSaveText(page, ins);
        transaction.commit();
    } catch (const engine::Error &e) {
        editor->document()->setModified(wasModified);
        // The server's reason too: the generated text may be what it refuses.
        showEditorError(QStringLiteral("Uncheck \"Save with debug info\" and retry to save.\r\n") + catalogue::serverText(e), page);
        DefaultCursor();
        return false;
    }

    // The reload goes by the name label as long as the procedure page holds
    // an object, for either page.
    finishSave(page, reload, ProcEditorState != 0, caret, caretLine);
    // Cleared after a successful debug save; WatchedCount keeps its value.
    WatchedVariables.clear();
    return true;
}

bool TfmBrowser::recordDebugPoints(EditorPage &page, instrument::Instrumenter &ins)
{
    // Transaction 1: the points of this text, pending until the command
    // settles them, are committed before the compile.
    try {
        DM->DataBase2.close();
        ConnectDebugDB();
        engine::TransactionGuard transaction(DM->Database);
        DM->QSave.close();
        DebugSaveMode = true;
        // Every editor line passes through InstrumentLine in order, which collects the point rows
        // inserted next in the same transaction.
        for (const QString &line : editorLines(page.editor))
            ins.InstrumentLine(line);
        for (const QString &insert : ins.pointInserts())
            DM->Q6Exec(insert);
        transaction.commit();
    } catch (const engine::Error &e) {
        // DebugSaveMode is true only while the lines are instrumented and is reset on both paths.
        DebugSaveMode = false;
        ShowError(QStringLiteral("Uncheck \"Save with debug info\" and retry to save.\r\n") + e.message());
        DefaultCursor();
        return false;
    }
    DebugSaveMode = false;
    return true;
}

bool TfmBrowser::prepareDebugTables(const QString &object)
{
    Repository repo = repository();
    bool tables = false;
    try {
        // Existing tables are used as they are; otherwise createDebugTables is called with the
        // address of ExternalTablesPath. A throw is reported and counts as no tables.
        tables = repo.debugTablesExist() || repo.createDebugTables(&ExternalTablesPath);
    } catch (const engine::Error &e) {
        ShowError(QStringLiteral("Can't create external tables!\r\n") + e.message());
    }
    if (!tables) {
        DefaultCursor();
        return false;
    }
    // Counters are reset only once the tables are there; a failure is reported with this fixed
    // text since ResetPointCounters swallows the engine error.
    if (!ResetPointCounters(object)) {
        ShowError(QStringLiteral("Can't insert into META$GENS."));
        DefaultCursor();
        return false;
    }
    return true;
}

bool TfmBrowser::ResetPointCounters(const QString &object)
{
    try {
        // Passes the current break and trace flags, so it must run after those flags are taken
        // from the instrumenter.
        repository().resetPointCounters(ProtocolUser, object, BreakPointsUsed, TracePointsUsed);
        return true;
    } catch (const engine::Error &) {
        return false;
    }
}

namespace {

// The object's pass counters and points, kept in the repository, follow
// every save of it; these steps run only when the repository is there.
bool clearCounters(TfmBrowser &b, const QString &name)
{
    // A failure marks the window's error state and stops the save before anything is sent.
    try {
        b.repository().clearCounters(name);
        return true;
    } catch (const engine::Error &e) {
        b.SetError();
        b.ShowError(e.message());
        return false;
    }
}

// Two-phase point bookkeeping: a successful save makes its pending points
// current, a failed one drops them and keeps the previous version's.
void settlePoints(TfmBrowser &b, const QString &name, bool ok)
{
    // An error here is reported but does not change the save's result.
    try {
        b.repository().settlePoints(name, ok);
    } catch (const engine::Error &e) {
        b.ShowError(QStringLiteral("Table META$POINTS corrupted: ") + e.message());
    }
}

// With debug info, an object not yet in the database is first saved plain
// so that it exists and its editor holds the stored form.
bool saveSource(TfmBrowser &b, const QString &kind, quint8 editorState, bool reload)
{
    // Without the repository there is nothing a debug block could write to.
    if (!b.CBWithDebug->isChecked() || !b.MetaPresent)
        return b.SaveSourcePlain(reload, kind);
    // State 0 runs a plain save first and the debug save only if it succeeded; e.g. a new
    // procedure with debug checked is saved twice, an opened one once.
    bool ok = true;
    if (editorState == 0)
        ok = b.SaveSourcePlain(reload, kind);
    return ok && b.SaveSourceDebug(reload, kind);
}

} // namespace

bool TfmBrowser::SaveEditorObject(const QString &kind, bool reload)
{
    const EditorPage page = editorPage(kind);
    QLabel *name = page.name;
    // The text as opened holds no body: sent, it would replace the stored
    // one by nothing.
    if (page.withoutSource && !page.editor->document()->isModified()) {
        ShowMessage(noSourceSaveText(QLatin1String(page.kind == QLatin1String("SP") ? "Procedure" : "Trigger"),
                                     name->text()));
        return false;
    }
    // Counters are cleared before the save and points settled after it, whichever way it went;
    // both run only with the repository.
    if (MetaPresent && !clearCounters(*this, name->text()))
        return false;
    const bool ok = saveSource(*this, kind, page.state, reload);
    // A new object has its name only once it is saved.
    if (MetaPresent)
        settlePoints(*this, name->text(), ok);
    return ok;
}

void TfmBrowser::SBSaveProcClick()
{
    if (!button(QStringLiteral("SBSaveProc"))->isEnabled())
        return;
    SetBusy();
    // The status follows the save's result; the cursor is reset either way.
    if (SaveEditorObject(QStringLiteral("SP"), true))
        SetReady();
    else
        SetError();
    DefaultCursor();
}

void TfmBrowser::SBSaveTrigClick()
{
    if (!button(QStringLiteral("SBSaveTrig"))->isEnabled())
        return;
    SetBusy();
    if (SaveEditorObject(QStringLiteral("TR"), true)) {
        SetReady();
        // A saved trigger exists on the server, so it can now be dropped.
        button(QStringLiteral("SBDebDropTrigger"))->setEnabled(true);
    } else {
        SetError();
    }
    DefaultCursor();
}

// --- point markers

void TfmBrowser::buildPointMenus()
{
    struct Item {
        QMenu *menu;
        const char *name;
        const char *text;
        void (TfmBrowser::*slot)();
    };
    const Item items[] = {
        {PMSP, "Setbreakpoint1", "Set break point", &TfmBrowser::Setbreakpoint1Click},
        {PMSP, "Settracepoint1", "Set trace point", &TfmBrowser::Settracepoint1Click},
        {PMSP, "Setprogresspoint1", "Set progress point", &TfmBrowser::Setprogresspoint1Click},
        {PMTrig, "Setbreakpoint2", "Set break point", &TfmBrowser::Setbreakpoint2Click},
        {PMTrig, "Settracepoint2", "Set trace point", &TfmBrowser::Settracepoint2Click},
        {PMTrig, "Setprogresspoint2", "Set progress point", &TfmBrowser::Setprogresspoint2Click},
    };
    for (const Item &i : items) {
        QAction *a = i.menu->addAction(QString::fromLatin1(i.text));
        a->setObjectName(QString::fromLatin1(i.name));
        connect(a, &QAction::triggered, this, i.slot);
    }
    // Each editor shows its own menu at the click point mapped to screen coordinates; the pair is
    // copied into init-captures because C++17 lambdas cannot capture structured bindings.
    for (auto [editor, menu] : {std::pair{REProc, PMSP}, std::pair{RETrig, PMTrig}}) {
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this,
                [editor = editor, menu = menu](const QPoint &at) { menu->popup(editor->mapToGlobal(at)); });
    }
}

namespace {

// The marker goes on a line of its own before the caret's line, in
// column 1 where the instrumenter looks for it.
void insertMarker(TMyRichEdit *editor, const QString &marker)
{
    QTextCursor c(editor->textCursor().block());
    c.movePosition(QTextCursor::StartOfBlock);
    c.insertText(marker + QLatin1Char('\n'));
}

} // namespace

void TfmBrowser::Setbreakpoint1Click() { insertMarker(REProc, QStringLiteral("/*@BP1*/")); }
void TfmBrowser::Settracepoint1Click() { insertMarker(REProc, QStringLiteral("/*#TP1*/")); }
void TfmBrowser::Setprogresspoint1Click() { insertMarker(REProc, QStringLiteral("/*$1*/")); }
void TfmBrowser::Setbreakpoint2Click() { insertMarker(RETrig, QStringLiteral("/*@BP1*/")); }
void TfmBrowser::Settracepoint2Click() { insertMarker(RETrig, QStringLiteral("/*#TP1*/")); }
void TfmBrowser::Setprogresspoint2Click() { insertMarker(RETrig, QStringLiteral("/*$1*/")); }

// --- files

std::optional<proctext::LineEnds> TfmBrowser::loadFileInto(QPlainTextEdit *editor)
{
    // A cancelled dialog returns nullopt silently; a file that cannot open also returns nullopt
    // but sets the error state and shows the reason.
    const std::optional<QString> name = platform::Prompter::instance().openFileName(
        QString(), QStringLiteral("TXT files|*.txt|All files|*.*"), QString());
    if (!name)
        return std::nullopt;
    QFile f(*name);
    if (!f.open(QIODevice::ReadOnly)) {
        SetError();
        ShowError(f.errorString());
        return std::nullopt;
    }
    QString text;
    // The file is decoded as UTF-8; SplitText yields the text for the editor and the per-line ends
    // kept for later saves.
    const proctext::LineEnds ends = proctext::SplitText(QString::fromUtf8(f.readAll()), &text);
    editor->setPlainText(text);
    return ends;
}

// The text read takes the file's line ends with it: the saves, to the
// database and to a file, write them as the file had them.
void TfmBrowser::SBOpenFromFileClick()
{
    if (const std::optional<proctext::LineEnds> ends = loadFileInto(REProc)) {
        // The file's line ends replace the old ones, and a text read from a file counts as having
        // a body.
        ProcLineEnds = *ends;
        ProcWithoutSource = false;
    }
    // The state and buttons change whether or not a file was read: the page counts as new, can be
    // saved, and cannot run.
    ProcEditorState = 0;
    button(QStringLiteral("SBSaveProc"))->setEnabled(true);
    button(QStringLiteral("SBdebExecSQL"))->setEnabled(false);
    button(QStringLiteral("SBdebShowSet"))->setEnabled(false);
    DefaultCursor();
}

void TfmBrowser::SBOpenFromFile2Click()
{
    if (const std::optional<proctext::LineEnds> ends = loadFileInto(RETrig)) {
        TrigLineEnds = *ends;
        TrigWithoutSource = false;
    }
    TrigEditorState = 0;
    button(QStringLiteral("SBSaveTrig"))->setEnabled(true);
    DefaultCursor();
}

void TfmBrowser::saveEditorToFile(TMyRichEdit *editor, const QString &offeredName, const proctext::LineEnds &lineEnds)
{
    // The offered name is the label plus .txt, e.g. Unknown.txt for a new object.
    SaveDialog1FileName = offeredName;
    SaveToChosenFile(*this, [editor, lineEnds](const QString &fileName) {
        const QStringList lines = editorLines(editor);
        const QStringList ends = proctext::EndsFor(lineEnds, lines);
        QByteArray data;
        for (int i = 0; i < lines.size(); ++i)
            data += (lines.at(i) + (ends.at(i).isEmpty() ? lineEnds.fallback : ends.at(i))).toUtf8();
        WriteTextFile(fileName, data);
    });
}

void TfmBrowser::SBSaveToFileClick()
{
    saveEditorToFile(REProc, LProcName->text() + QStringLiteral(".txt"), ProcLineEnds);
}

void TfmBrowser::SBSaveToFile2Click()
{
    saveEditorToFile(RETrig, LTrigName->text() + QStringLiteral(".txt"), TrigLineEnds);
}

// --- clipboard and undo

void TfmBrowser::undoIn(TMyRichEdit *editor)
{
    if (editor->document()->isUndoAvailable())
        editor->undo();
}

void TfmBrowser::SBSPUndoClick() { undoIn(REProc); }
void TfmBrowser::SBSPCutClick() { REProc->cut(); }
void TfmBrowser::SBSPCopyClick() { REProc->copy(); }
void TfmBrowser::SBSPPasteClick() { REProc->paste(); }
void TfmBrowser::SBTrUndoClick() { undoIn(RETrig); }
void TfmBrowser::SBTrCutClick() { RETrig->cut(); }
void TfmBrowser::SBTrCopyClick() { RETrig->copy(); }
void TfmBrowser::SBTrPasteClick() { RETrig->paste(); }

// --- drop

// DROP PROCEDURE and DROP TRIGGER remove the object's dependency rows
// themselves; the system table refuses a delete of its own.
void TfmBrowser::dropEditedObject(const QString &kind, const QString &name, TMyRichEdit *editor,
                                  const char *const *dropped, int droppedCount)
{
    // Nothing is asked about what no statement could name.
    try {
        // A name failing the check sets the error state and ends the drop here.
        engine::requirePlainIdentifier(name);
    } catch (const engine::Error &e) {
        SetError();
        ShowMessage(e.message());
        return;
    }
    if (platform::Prompter::instance().confirm(QStringLiteral("Confirmation"), QStringLiteral("Drop now?"))
        != Answer::Yes)
        return;
    SetBusy();
    try {
        engine::TransactionGuard transaction(DM->Database);
        // The statement is drop, the kind and the checked name, e.g. "drop procedure P1"; the
        // editor is cleared and the dropped-object buttons turned off only after the commit.
        DM->Q6Exec(QStringLiteral("drop %1 ").arg(kind) + name);
        transaction.commit();
        editor->clear();
        editor->document()->setModified(false);
        enableButtons(dropped, droppedCount, false);
        SetReady();
    } catch (const engine::Error &e) {
        SetError();
        ShowError(e.message());
    }
    DefaultCursor();
}

void TfmBrowser::SBDebDropProcClick()
{
    dropEditedObject(QStringLiteral("procedure"), LProcName->text(), REProc, kProcDropped, count(kProcDropped));
}

void TfmBrowser::SBDebDropTriggerClick()
{
    dropEditedObject(QStringLiteral("trigger"), LTrigName->text(), RETrig, kTrigDropped, count(kTrigDropped));
}

// --- find and colour

void TfmBrowser::showFindFor(TMyRichEdit *editor)
{
    // Nothing happens when no child named fmFind exists.
    if (auto *f = findChild<TfmFind *>(QStringLiteral("fmFind")))
        f->ShowFor(editor);
}

void TfmBrowser::SBFindInProcClick() { showFindFor(REProc); }
void TfmBrowser::SBFindInTrigClick() { showFindFor(RETrig); }

void TfmBrowser::syntaxOn(TMyRichEdit *editor)
{
    SetBusy();
    editor->Highlight();
    // The highlighted text stays read-only until Plain syntax is pressed.
    editor->setReadOnly(true);
    SetReady();
    ShowMessage(QStringLiteral("You have to press \"Plain syntax\" button for continue..."));
    StatusPanel1->setText(QStringLiteral("   Hint: Press \"Plain syntax\" button for editing."));
    StatusPanel1->repaint();
}

void TfmBrowser::syntaxOff(TMyRichEdit *editor)
{
    // Busy and Ready are set only while connected, since the trigger page's colour buttons work
    // before a connect too.
    const bool busy = IsConnected;
    if (busy)
        SetBusy();
    editor->setUpdatesEnabled(false);
    editor->PlainSyntax();
    editor->setUpdatesEnabled(true);
    editor->setReadOnly(false);
    StatusPanel1->clear();
    StatusPanel1->repaint();
    if (busy)
        SetReady();
}

void TfmBrowser::SBSyntaxOnClick() { syntaxOn(REProc); }
void TfmBrowser::SBSyntaxOnTrigClick() { syntaxOn(RETrig); }

void TfmBrowser::SBSyntaxOffClick()
{
    syntaxOff(REProc);
}

void TfmBrowser::SBSyntaxOffTrigClick()
{
    syntaxOff(RETrig);
}
