/*
 * Paints a framed panel from the outside in: the outer bevel, then the border, then the inner
 * bevel, then the fill and the caption in whatever rectangle is left. InnerRect computes the same
 * inset from the widths, without painting, for placing children.
 */
#include "forms/controls/uipanel.h"

#include <QPainter>

namespace lumora {

namespace {

// bvSpace takes as much room as a drawn bevel; only bvNone takes none.
int CutWidth(TBevelCut cut, int width) { return cut == TBevelCut::bvNone ? 0 : width; }

// A frame of the given width: top and left in one colour, bottom and right in the other;
// the rectangle shrinks by the width.
void Frame3D(QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight, int width) {
  // Each pass draws a one-pixel ring and shrinks the rectangle by one on every side, so a 10x10
  // rectangle with width 2 ends as 6x6. The loop stops early once the rectangle is empty. The
  // bottom and right lines are drawn last, so the top-right and bottom-left corner pixels take
  // their colour.
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
    rect.adjust(1, 1, -1, -1);
  }
}

}  // namespace

TUiPanel::TUiPanel(QWidget* parent) : QWidget(parent) {}

void TUiPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TUiPanel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void TUiPanel::SetBevelOuter(TBevelCut cut) {
  bevelOuter_ = cut;
  update();
}

void TUiPanel::SetBevelInner(TBevelCut cut) {
  bevelInner_ = cut;
  update();
}

void TUiPanel::SetBevelWidth(int width) {
  // A bevel is at least one pixel wide; the border may be 0.
  bevelWidth_ = qMax(1, width);
  update();
}

void TUiPanel::SetBorderWidth(int width) {
  borderWidth_ = qMax(0, width);
  update();
}

void TUiPanel::SetColor(const QColor& color) {
  color_ = color;
  update();
}

void TUiPanel::SetParentBackground(bool show) {
  parentBackground_ = show;
  update();
}

QColor TUiPanel::FillColor() const { return color_.isValid() ? color_ : palette().color(QPalette::Window); }

QRect TUiPanel::InnerRect() const {
  // Example: a raised outer bevel of width 2, a border of 3 and no inner bevel give an inset of 5,
  // so a 100x40 panel has a 90x30 inner rectangle.
  const int inset = CutWidth(bevelOuter_, bevelWidth_) + borderWidth_ + CutWidth(bevelInner_, bevelWidth_);
  return rect().adjusted(inset, inset, -inset, -inset);
}

void TUiPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect r = rect();
  const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
  const QColor fill = FillColor();
  const auto bevel = [&](TBevelCut cut) {
    switch (cut) {
      case TBevelCut::bvNone:
        break;
      case TBevelCut::bvRaised:
        // Raised puts the light colour top-left and the dark colour bottom-right; lowered swaps
        // them.
        Frame3D(painter, r, light, dark, bevelWidth_);
        break;
      case TBevelCut::bvLowered:
        Frame3D(painter, r, dark, light, bevelWidth_);
        break;
      case TBevelCut::bvSpace:
        // Room of a bevel without its lines.
        if (parentBackground_)
          r.adjust(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
        else
          Frame3D(painter, r, fill, fill, bevelWidth_);
        break;
    }
  };
  bevel(bevelOuter_);
  // With the parent's background, the room is only skipped, so nothing of the panel's colour is
  // painted.
  if (parentBackground_)
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
  else
    Frame3D(painter, r, fill, fill, borderWidth_);
  bevel(bevelInner_);
  if (!parentBackground_) painter.fillRect(r, fill);
  if (!caption_.isEmpty()) {
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(r, int(alignment_) | Qt::TextSingleLine, caption_);
  }
}

}  // namespace lumora
