#pragma once

// The base of the program's picture buttons: a widget that repaints on every change of what
// it shows, can take the size of its content, and draws a background drawable under it.

#include <QPointer>
#include <QWidget>

#include "forms/controls/uidrawable.h"

namespace lumora {

class TUiGraphicControl : public QWidget {
  Q_OBJECT
 public:
  explicit TUiGraphicControl(QWidget* parent = nullptr);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);

  // Drawn stretched over the whole control before anything else; shared, not owned.
  TUiDrawable* Background() const { return background_; }
  void SetBackground(TUiDrawable* background);

  QSize sizeHint() const override;

 protected:
  // Something the control shows changed: adjust the size if it follows the content, repaint.
  void Changed();
  // The size the control takes with AutoSize; an empty size leaves the size alone.
  virtual QSize ContentSize() const { return {}; }
  // Paints the content over the background.
  virtual void Paint(QPainter& painter) = 0;

  void paintEvent(QPaintEvent* event) override;

 private:
  bool autoSize_ = false;
  QPointer<TUiDrawable> background_;
  QMetaObject::Connection backgroundChanged_;
};

}  // namespace lumora
