/*
 * Shows the default session's aliases in a sorted list, with the selected alias's parameter lines
 * in a read-only box, and a Local/Remote choice beside them. Each show reloads the config file and
 * rebuilds the list with its signals blocked, then fills the parameters by calling the selection
 * handler itself. Connect keeps the alias name and the second parameter line as UserLine before
 * accepting. The Local/Remote choice lives in a bool owned by the caller, which the radio handlers
 * write and syncRadios copies back to both buttons.
 */
#include "workbench/fAliases.h"

#include "engine/Error.h"
#include "engine/Session.h"
#include "platform/GridColumns.h"
#include "platform/Prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Names the alias in the text so the user sees which entry lacks the line.
QString userLineMissingText(const QString &alias)
{
    return QStringLiteral("The alias \"%1\" has no second parameter line, which the user name is read from.")
        .arg(alias);
}

} // namespace

// serverIsLocal is dereferenced by syncRadios at the end of this constructor and by every radio
// handler, so it must be non-null and outlive the dialog.
TfmAliases::TfmAliases(bool *serverIsLocal, QWidget *parent) : QDialog(parent), m_serverIsLocal(serverIsLocal)
{
    setObjectName(QStringLiteral("fmAliases"));
    setWindowTitle(QStringLiteral("Connect to DataBase"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    LBAliases = new QListWidget(this);
    LBAliases->setObjectName(QStringLiteral("LBAliases"));
    // With sorting on, row 0 after a fill is the alphabetically first alias, not the first one the
    // session returned.
    LBAliases->setSortingEnabled(true);
    QFont bold = LBAliases->font();
    bold.setBold(true);
    LBAliases->setFont(bold);
    LBAliases->setStyleSheet(QStringLiteral("QListWidget { color: navy; background: palette(button); }"));

    MParams = new QPlainTextEdit(this);
    MParams->setObjectName(QStringLiteral("MParams"));
    MParams->setReadOnly(true);
    MParams->setLineWrapMode(QPlainTextEdit::NoWrap);

    RBLocal = new QRadioButton(QStringLiteral("Local"), this);
    RBLocal->setObjectName(QStringLiteral("RBLocal"));
    RBRemote = new QRadioButton(QStringLiteral("Remote"), this);
    RBRemote->setObjectName(QStringLiteral("RBRemote"));

    BtnOK = new QPushButton(QStringLiteral("Connect"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Aliases:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Parameters:"), this), 0, 1);
    grid->addWidget(LBAliases, 1, 0);
    grid->addWidget(MParams, 1, 1);
    grid->setColumnStretch(1, 2);
    auto *radios = new QHBoxLayout;
    radios->addWidget(RBLocal);
    radios->addWidget(RBRemote);
    radios->addStretch();
    radios->addWidget(BtnOK);
    radios->addWidget(BtnCancel);
    auto *l = new QVBoxLayout(this);
    l->addLayout(grid, 1);
    l->addLayout(radios);
    resize(520, 300);

    // The row number is ignored: LBAliasesClick reads currentItem, so it also works when called
    // directly.
    connect(LBAliases, &QListWidget::currentRowChanged, this, &TfmAliases::LBAliasesClick);
    connect(BtnOK, &QPushButton::clicked, this, &TfmAliases::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(RBLocal, &QRadioButton::clicked, this, &TfmAliases::RBLocalClick);
    connect(RBRemote, &QRadioButton::clicked, this, &TfmAliases::RBRemoteClick);
    // The buttons start from whatever value the caller's flag already holds.
    syncRadios();
}

void TfmAliases::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Running on every show, the list is rebuilt each time the dialog opens, not just the first
    // time.
    FormShow();
}

void TfmAliases::FormShow()
{
    // Without the blocker, clear, addItems and setCurrentRow would each fire LBAliasesClick; it is
    // called once, explicitly, further down instead.
    const QSignalBlocker block(LBAliases);
    LBAliases->clear();
    MParams->clear();
    try {
        // The privilege manager may have saved aliases since the last show.
        engine::Session::reloadConfigFile();
    } catch (const engine::Error &e) {
        // The aliases read before are still offered.
        platform::Prompter::instance().message(platform::Prompter::Icon::Error, windowTitle(), e.message());
    }
    try {
        LBAliases->addItems(engine::Session::defaultSession().aliasNames());
    } catch (const engine::Error &e) {
        platform::Prompter::instance().message(platform::Prompter::Icon::Error, windowTitle(), e.message());
        // When the names cannot be read the list stays empty and the radios are not resynced.
        return;
    }
    if (LBAliases->count() > 0)
        LBAliases->setCurrentRow(0);
    // Needed because the selection change above was silenced; with an empty list currentItem is
    // null and this only leaves the box cleared.
    LBAliasesClick();
    // The caller may have changed the shared flag between shows.
    syncRadios();
}

void TfmAliases::LBAliasesClick()
{
    MParams->clear();
    QListWidgetItem *item = LBAliases->currentItem();
    if (!item)
        return;
    try {
        MParams->setPlainText(engine::Session::defaultSession().aliasParams(item->text()).join(QLatin1Char('\n')));
        platform::fitLines(MParams);
    } catch (const engine::Error &e) {
        platform::Prompter::instance().message(platform::Prompter::Icon::Error, windowTitle(), e.message());
    }
}

void TfmAliases::BtnOKClick()
{
    QListWidgetItem *item = LBAliases->currentItem();
    // Splitting empty text yields one empty element, so an alias with no parameters also fails the
    // size test below; "db\nuser" gives ["db", "user"].
    const QStringList lines = MParams->toPlainText().split(QLatin1Char('\n'));
    if (!item) {
        platform::Prompter::instance().message(platform::Prompter::Icon::Error, windowTitle(),
                                               QStringLiteral("No alias is selected"));
        return;
    }
    if (lines.size() < 2) {
        // The user line is the alias's second parameter line. The dialog
        // stays open on the alias, which is left as it is.
        platform::Prompter::instance().message(platform::Prompter::Icon::Error, windowTitle(),
                                               userLineMissingText(item->text()));
        return;
    }
    SelectedAlias = item->text();
    // Taken whole as it stands, with no parsing; for ["db", "user"] UserLine is "user".
    UserLine = lines.at(1);
    accept();
}

// Only a change of the checked button flips the choice: clicking the button
// that is already checked changes nothing.
void TfmAliases::RBLocalClick()
{
    *m_serverIsLocal = true;
    // Copies the flag back into both buttons so they always match it.
    syncRadios();
}

void TfmAliases::RBRemoteClick()
{
    *m_serverIsLocal = false;
    syncRadios();
}

// The flag is the only source of the choice; exactly one of the two buttons ends up checked.
void TfmAliases::syncRadios()
{
    RBLocal->setChecked(*m_serverIsLocal);
    RBRemote->setChecked(!*m_serverIsLocal);
}
