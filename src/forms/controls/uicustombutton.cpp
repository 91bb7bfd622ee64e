/*
 * Gives the picture buttons their caption, layout and Down state, and turns mouse events into the
 * flags that State() reports and into Clicked. A setter that changes a value calls Changed, which
 * resizes the control under AutoSize and repaints it. Paint asks the subclass for the picture's
 * size, lets ButtonAreas place the picture and caption, and draws both.
 */
#include "forms/controls/uicustombutton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace lumora {

TUiCustomButton::TUiCustomButton(QWidget* parent) : TUiGraphicControl(parent) { setMouseTracking(true); }

void TUiCustomButton::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed();
}

void TUiCustomButton::SetShowCaption(bool show) {
  if (showCaption_ == show) return;
  showCaption_ = show;
  Changed();
}

void TUiCustomButton::SetLayout(TUiImageButtonLayout layout) {
  if (layout_ == layout) return;
  layout_ = layout;
  Changed();
}

void TUiCustomButton::SetSpace(int space) {
  // Negative spacing is clamped to 0 before the comparison, so SetSpace(-3) on a button already at
  // 0 changes nothing.
  space = qMax(0, space);
  if (space_ == space) return;
  space_ = space;
  Changed();
}

void TUiCustomButton::SetAllowDown(bool allow) {
  if (allowDown_ == allow) return;
  allowDown_ = allow;
  Changed();
}

void TUiCustomButton::SetDown(bool down) {
  // down_ is set before the siblings are released, so their SetDown(false) calls stop at their own
  // first check and never come back here. Their DownChanged(false) signals fire before this
  // button's DownChanged(true).
  if (!allowDown_ || down_ == down) return;
  down_ = down;
  if (down && parentWidget()) {
    const auto siblings = parentWidget()->findChildren<TUiCustomButton*>(Qt::FindDirectChildrenOnly);
    for (TUiCustomButton* other : siblings)
      if (other != this) other->SetDown(false);
  }
  Changed();
  emit DownChanged(down);
}

TButtonState TUiCustomButton::State() const { return {isEnabled(), allowDown_, down_, leftHeld_, hovered_}; }

void TUiCustomButton::Paint(QPainter& painter) {
  const bool withCaption = showCaption_ && !caption_.isEmpty();
  const QSize textSize = withCaption ? fontMetrics().size(Qt::TextSingleLine, caption_) : QSize();
  const TButtonAreas areas = ButtonAreas(rect(), PictureSize(), textSize, layout_, space_, withCaption);
  DrawPicture(painter, areas.picture);
  if (withCaption) {
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(areas.text, Qt::AlignCenter | Qt::TextSingleLine, caption_);
  }
}

void TUiCustomButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  Changed();
  TUiGraphicControl::enterEvent(event);
}

void TUiCustomButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  Changed();
  TUiGraphicControl::leaveEvent(event);
}

void TUiCustomButton::mousePressEvent(QMouseEvent* event) {
  // Any mouse button asks for Down, which needs AllowDown; only the left and right buttons are
  // tracked as held.
  if (event->button() == Qt::LeftButton) leftHeld_ = true;
  if (event->button() == Qt::RightButton) rightHeld_ = true;
  SetDown(true);
  Changed();
  event->accept();
}

void TUiCustomButton::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs the left press to have started on this button and the release to fall inside it:
  // pressing, dragging out and releasing gives none.
  const bool click =
      event->button() == Qt::LeftButton && leftHeld_ && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) leftHeld_ = false;
  if (event->button() == Qt::RightButton) rightHeld_ = false;
  Changed();
  event->accept();
  if (click && isEnabled()) emit Clicked();
}

void TUiCustomButton::changeEvent(QEvent* event) {
  // Enabling changes the state the picture is chosen from; a font or palette change alters the
  // caption's size or colour.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
      event->type() == QEvent::PaletteChange)
    Changed();
  TUiGraphicControl::changeEvent(event);
}

}  // namespace lumora
