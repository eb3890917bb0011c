#include "platform/Modal.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>

namespace platform {

namespace {
ModalHook &currentHook()
{
    static ModalHook h;
    return h;
}

RefusalReport &currentReport()
{
    static RefusalReport r;
    return r;
}

const char kGuardName[] = "platform_keepUsable";

// Undoes a disabling that came from the parent: a window's own
// setEnabled(false) marks it force-disabled, and that is respected. Qt sends
// the change event after the children were disabled, so enabling here
// enables them again.
class UsableGuard : public QObject {
public:
    explicit UsableGuard(QWidget *window) : QObject(window) { setObjectName(QLatin1String(kGuardName)); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange && watched == parent())
            mend(static_cast<QWidget *>(watched));
        return false;
    }

    static void mend(QWidget *window)
    {
        if (!window->isEnabled() && !window->testAttribute(Qt::WA_ForceDisabled))
            window->setEnabled(true);
    }
};

const char kFrontName[] = "platform_standOverOwner";

// Raises and activates its window each time it is shown. Qt sends the show
// event before the window is mapped; the activation then waits for the map.
class FrontOnShow : public QObject {
public:
    explicit FrontOnShow(QWidget *window) : QObject(window) { setObjectName(QLatin1String(kFrontName)); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto *window = static_cast<QWidget *>(watched);
            window->raise();
            window->activateWindow();
        }
        return false;
    }
};

// A box owned by a hidden window would be managed with it (or not shown),
// and one owned by a minimised window could go down with it.
bool canOwn(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}

QWidget *visibleOwner(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        widget = widget->window();
        if (canOwn(widget))
            return widget;
    }
    return nullptr;
}

QString dialogName(const QDialog &dialog)
{
    return QStringLiteral("\"%1\" (%2)").arg(dialog.windowTitle(), dialog.objectName());
}

const QPushButton *defaultButton(const QDialog &dialog)
{
    if (const auto *box = qobject_cast<const QMessageBox *>(&dialog))
        return box->defaultButton();
    for (const QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->isDefault())
            return b;
    return nullptr;
}

} // namespace

void keepUsable(QWidget &window)
{
    if (!window.isWindow())
        return;
    if (!window.findChild<UsableGuard *>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly))
        window.installEventFilter(new UsableGuard(&window));
    UsableGuard::mend(&window);
}

QWidget *askingWindow()
{
    if (QWidget *w = visibleOwner(QApplication::activeModalWidget()))
        return w;
    if (QWidget *w = visibleOwner(QApplication::activeWindow()))
        return w;
    // Another program's window is active (a copy just started, say): the
    // question still comes from this program's main window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && canOwn(w))
            return w;
    return nullptr;
}

void standOverOwner(QDialog &dialog)
{
    if (!dialog.parentWidget()) {
        // A dialog made before the window it serves has no parent; it is
        // made transient for the window that asks now.
        QWidget *owner = askingWindow();
        if (owner == &dialog)
            owner = nullptr;
        dialog.winId();
        if (QWindow *handle = dialog.windowHandle())
            handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
    }
    if (!dialog.findChild<FrontOnShow *>(QLatin1String(kFrontName), Qt::FindDirectChildrenOnly))
        dialog.installEventFilter(new FrontOnShow(&dialog));
}

QString unusableReason(const QDialog &dialog)
{
    if (!dialog.isEnabled())
        return QStringLiteral("dialog %1 is disabled").arg(dialogName(dialog));
    const QPushButton *b = defaultButton(dialog);
    if (b && !b->isEnabled())
        return QStringLiteral("default button \"%1\" of dialog %2 is disabled").arg(b->text(), dialogName(dialog));
    return QString();
}

RefusalReport setRefusalReport(RefusalReport report)
{
    std::swap(currentReport(), report);
    return report;
}

void reportRefusal(const QString &why)
{
    if (const RefusalReport &r = currentReport())
        r(why);
    else
        qCritical("Refused dialog: %s", qPrintable(why));
}

int execModal(QDialog &dialog)
{
    keepUsable(dialog);
    standOverOwner(dialog);
    if (ModalHook h = currentHook()) {
        const QString why = unusableReason(dialog);
        if (!why.isEmpty()) {
            reportRefusal(why);
            return QDialog::Rejected;
        }
        return h(dialog);
    }
    return dialog.exec();
}

ModalHook setModalHook(ModalHook hook)
{
    std::swap(currentHook(), hook);
    return hook;
}

} // namespace platform
