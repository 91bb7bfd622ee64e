/*
 * A widget that owns a TUiPicture child, repaints whenever that picture signals Changed and can
 * resize itself to it. It turns a left press and release into a click callback and passes every
 * other press on to the parent.
 */
#include "forms/controls/picturebox.h"

#include <QMouseEvent>
#include <QPainter>

#include "forms/controls/uipicture.h"

namespace lumora {

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent), picture_(new TUiPicture(this)) {
  connect(picture_, &TUiPicture::Changed, this, [this] { PictureChanged(); });
}

void TPictureBox::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  // Applied at once, so turning auto size on resizes the control to the current picture.
  PictureChanged();
}

void TPictureBox::SetOnClick(std::function<void()> onClick) {
  onClick_ = std::move(onClick);
  if (onClick_) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void TPictureBox::SetOnDoubleClick(std::function<void()> onDoubleClick) {
  onDoubleClick_ = std::move(onDoubleClick);
}

// An empty picture falls back to QWidget's own hint.
QSize TPictureBox::sizeHint() const { return picture_->IsEmpty() ? QWidget::sizeHint() : picture_->Size(); }

void TPictureBox::PictureChanged() {
  // The widget is resized only when the sizes differ, so changes that keep the size just repaint.
  if (autoSize_ && !picture_->IsEmpty() && size() != picture_->Size()) resize(picture_->Size());
  update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  picture_->Draw(painter, rect());
}

// Presses that lead nowhere go on to the parent, so that a picture on the title strip still
// moves the window.
void TPictureBox::mousePressEvent(QMouseEvent* event) {
  // The press is accepted only so that the matching release arrives here; the release decides
  // whether it was a click.
  if (onClick_ && event->button() == Qt::LeftButton) {
    event->accept();
    return;
  }
  event->ignore();
}

void TPictureBox::mouseReleaseEvent(QMouseEvent* event) {
  if (onClick_ && event->button() == Qt::LeftButton) {
    event->accept();
    // Releasing outside the control cancels the click.
    if (rect().contains(event->position().toPoint())) onClick_();
    return;
  }
  event->ignore();
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (onDoubleClick_ && event->button() == Qt::LeftButton) {
    event->accept();
    onDoubleClick_();
    return;
  }
  event->ignore();
}

}  // namespace lumora
