/*
 * Base widget whose subclasses report a content size and paint. Changed is the single path for any
 * visible change: it resizes to the content when AutoSize is on and then schedules a repaint.
 */
#include "forms/controls/uigraphiccontrol.h"

#include <QPainter>

#include "forms/controls/uidrawable.h"

namespace lumora {

TUiGraphicControl::TUiGraphicControl(QWidget* parent) : QWidget(parent) {
  // Parts not painted show the parent: the pictures bring their own transparency.
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
}

void TUiGraphicControl::SetAutoSize(bool autoSize) {
  if (autoSize_ == autoSize) return;
  autoSize_ = autoSize;
  Changed();
}

void TUiGraphicControl::SetBackground(TUiDrawable* background) {
  if (background_ == background) return;
  // The old background's connection goes first, so a replaced drawable no longer repaints this
  // control. The QPointer turns null if the drawable is deleted, and paintEvent checks for that.
  disconnect(backgroundChanged_);
  background_ = background;
  if (background)
    backgroundChanged_ = connect(background, &TUiDrawable::Changed, this, &TUiGraphicControl::Changed);
  Changed();
}

QSize TUiGraphicControl::sizeHint() const {
  const QSize content = ContentSize();
  return content.isEmpty() ? QWidget::sizeHint() : content;
}

void TUiGraphicControl::Changed() {
  if (autoSize_) {
    const QSize content = ContentSize();
    if (!content.isEmpty() && content != size()) resize(content);
  }
  update();
}

void TUiGraphicControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (background_ && !background_->Empty()) background_->Draw(painter, rect());
  Paint(painter);
}

}  // namespace lumora
