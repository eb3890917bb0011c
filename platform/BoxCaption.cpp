#include "platform/BoxCaption.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace platform {

namespace {
// The window manager's icon, up to three buttons and the bar's margins.
constexpr int kTitleBarExtras = 150;
constexpr int kWidestFit = 900;
} // namespace

int captionWidth(const QMessageBox &box)
{
    QFont title = box.font();
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
}

void fitCaption(QMessageBox &box)
{
    // The box fixes its own size from its layout's minimum when shown; a
    // blank row of that width below everything else raises the minimum.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    // Kept below the width past which the box would wrap its text anywhere.
    grid->addItem(new QSpacerItem(qMin(captionWidth(box), kWidestFit), 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace platform
