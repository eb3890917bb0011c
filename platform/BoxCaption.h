#pragma once

class QMessageBox;

namespace platform {

// A message box is sized for its text and buttons, so a short question under
// a longer caption gets a title bar too narrow for it ("Confir…ation").
// The width the title bar needs: the caption in the title's bold face, plus
// the bar's icon and buttons.
int captionWidth(const QMessageBox &box);
// Makes the box at least that wide.
void fitCaption(QMessageBox &box);

} // namespace platform
