#pragma once

// What the order popup says and where its parts go, without widgets: the lines for the user's
// kind of account, the vertical layout for one to three lines, and the slide-in path.

#include <QList>
#include <QRect>
#include <QString>

#include "common/platform/tradecounts.h"

namespace lumora {

struct TTradeNotifyLine {
  QString Prefix;
  qint32 Count = 0;
  QString Suffix;
  bool operator==(const TTradeNotifyLine&) const = default;
};

// A supplier hears of new orders and of refund and return requests to handle; a dealer of
// shipped orders and of failed refund and return requests. Counts of 0 or less make no line.
QList<TTradeNotifyLine> TradeNotifyLines(const TTradeCounts& counts, bool supplier);

struct TTradeNotifyLayout {
  QList<int> LineTops;
  QList<int> SeparatorTops;
  int ClientHeight = 0;
};

// The tops of lines and separators for 1 to 3 lines; h is the height of a line's text, sep the
// separator picture's height. Empty for any other number of lines.
TTradeNotifyLayout LayoutTradeNotify(int lines, int h, int sep);

// The slide-in: the window (frame size given) starts with its left edge 30 pixels left of the
// work area's right edge minus its width and its top a caption height above the work area's
// bottom, and moves straight up until its bottom is 10 pixels above the work area's bottom.
struct TSlidePath {
  QPoint Start;
  QPoint End;
};
TSlidePath TradeNotifySlide(const QRect& workArea, const QSize& frameSize, int captionHeight);

}  // namespace lumora
