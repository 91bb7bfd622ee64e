/*
 * Works out, with no widgets, what the order popup says and where its parts go. It keeps a fixed
 * set of lines for the kind of account, finds vertical positions for one to three lines, and finds
 * the straight upward slide path from the work area and the window's frame size.
 */
#include "forms/orders/tradenotifylogic.h"

namespace lumora {

// Keeps the fixed order and drops counts of 0 or less. Example: a supplier with 2 new orders, 0
// refunds and 1 return gets "您收到了 2 笔新的订单" and then "您有 1 笔退货申请未处理".
QList<TTradeNotifyLine> TradeNotifyLines(const TTradeCounts& counts, bool supplier) {
  const QString you = QStringLiteral("您有");
  const QList<TTradeNotifyLine> all =
      supplier ? QList<TTradeNotifyLine>{{QStringLiteral("您收到了"), counts.NewOrders,
                                          QStringLiteral("笔新的订单")},
                                         {you, counts.RefundsPending, QStringLiteral("笔退款申请未处理")},
                                         {you, counts.ReturnsPending, QStringLiteral("笔退货申请未处理")}}
               : QList<TTradeNotifyLine>{{you, counts.Shipped, QStringLiteral("笔订单已发货")},
                                         {you, counts.RefundsFailed, QStringLiteral("笔退款申请失败")},
                                         {you, counts.ReturnsFailed, QStringLiteral("笔退货申请失败")}};
  QList<TTradeNotifyLine> lines;
  for (const TTradeNotifyLine& line : all) {
    if (line.Count > 0) lines.append(line);
  }
  return lines;
}

// Traced with h = 20 and sep = 2. One line: separators at 60 and 122, line at 82, height 184. Two
// lines: separators at 30, 92 and 154, lines at 52 and 114, height 186. Three lines: lines at 20,
// 82 and 144, separators only between them at 60 and 122, height 184.
TTradeNotifyLayout LayoutTradeNotify(int lines, int h, int sep) {
  TTradeNotifyLayout layout;
  // A separator and the line under it: the line starts h below the separator's bottom, the
  // next separator 2h below the line's top.
  const auto lineBelow = [&](int separatorTop) { return separatorTop + sep + h; };
  switch (lines) {
    case 1: {
      layout.SeparatorTops = {3 * h};
      layout.LineTops = {lineBelow(3 * h)};
      layout.SeparatorTops.append(layout.LineTops[0] + 2 * h);
      layout.ClientHeight = layout.SeparatorTops[1] + sep + 3 * h;
      break;
    }
    case 2: {
      // Integer division: an odd h loses half a pixel here and in the height.
      layout.SeparatorTops = {3 * h / 2};
      layout.LineTops = {lineBelow(layout.SeparatorTops[0])};
      layout.SeparatorTops.append(layout.LineTops[0] + 2 * h);
      layout.LineTops.append(lineBelow(layout.SeparatorTops[1]));
      layout.SeparatorTops.append(layout.LineTops[1] + 2 * h);
      layout.ClientHeight = layout.SeparatorTops[2] + sep + 3 * h / 2;
      break;
    }
    case 3: {
      layout.LineTops = {h};
      layout.SeparatorTops = {h + 2 * h};
      layout.LineTops.append(lineBelow(layout.SeparatorTops[0]));
      layout.SeparatorTops.append(layout.LineTops[1] + 2 * h);
      layout.LineTops.append(lineBelow(layout.SeparatorTops[1]));
      layout.ClientHeight = layout.LineTops[2] + 2 * h;
      break;
    }
    default:
      break;
  }
  return layout;
}

// Example: work area (0,0,1920,1040), frame 244x122, caption 20. Left is 1920 − 244 − 30 = 1646,
// the start top is 1020 and the end top is 1040 − 10 − 122 = 908.
TSlidePath TradeNotifySlide(const QRect& workArea, const QSize& frameSize, int captionHeight) {
  // QRect's right and bottom are the last pixels inside; the edges are one further.
  const int rightEdge = workArea.x() + workArea.width();
  const int bottomEdge = workArea.y() + workArea.height();
  const int left = rightEdge - frameSize.width() - 30;
  const int startTop = bottomEdge - captionHeight;
  const int endTop = bottomEdge - 10 - frameSize.height();
  // qMin keeps the end no lower than the start, so the window never slides down. A frame shorter
  // than the caption minus 10 does not move at all.
  return {QPoint(left, startTop), QPoint(left, qMin(startTop, endTop))};
}

}  // namespace lumora
