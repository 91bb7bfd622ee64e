#pragma once

// The main window's layout: the panels, pictures, labels and buttons of the title strip, the
// tab bar with the user panel, the bottom bar and the main menu, placed by hand over the
// skin's pictures. TFrmMain's Build functions live in mainwindowlayout.cpp; the few sizes
// and helpers that the window's behaviour needs too are here.

#include <QColor>
#include <QString>

class QLabel;

namespace lumora {

class TUiPicture;

namespace mainwindow {

inline const QColor kNoShopColour(0x9c, 0xd8, 0xff);  // "请登录" when no shop is bound

inline constexpr int kBorder = 1;  // the resizing border, one pixel all round
inline constexpr int kBorderIconsHeight = 32;
inline constexpr int kUserInfoWidth = 260;
inline constexpr int kTopBarGap = 4;  // between a name and the icon or arrow that follows it

// Shows text in the label, cut short with "…" to at most maxWidth pixels; a shortened text
// keeps the whole one as the hint.
void SetElidedText(QLabel& label, const QString& text, int maxWidth);

// The notice icon shows whether unread notices wait: an animation when some do.
void SetNoticeIcon(TUiPicture& icon, bool unread);

}  // namespace mainwindow

}  // namespace lumora
