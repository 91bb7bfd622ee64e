#pragma once

// Button behaviour of the picture buttons: caption and its place beside the picture, the
// Down state that one button of a parent holds at a time, and the mouse states that choose
// the picture.

#include <QString>

#include "forms/controls/buttonlogic.h"
#include "forms/controls/uigraphiccontrol.h"

namespace lumora {

class TUiCustomButton : public TUiGraphicControl {
  Q_OBJECT
 public:
  explicit TUiCustomButton(QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool show);
  TUiImageButtonLayout Layout() const { return layout_; }
  void SetLayout(TUiImageButtonLayout layout);
  // Pixels between picture and caption; 0 or more.
  int Space() const { return space_; }
  void SetSpace(int space);

  bool AllowDown() const { return allowDown_; }
  void SetAllowDown(bool allow);
  // A button that becomes Down releases every other button of the same parent. Without
  // AllowDown, or when the value does not change, nothing happens.
  bool Down() const { return down_; }
  void SetDown(bool down);
  // A number the owner may use to tell groups of buttons apart.
  int Group() const { return group_; }
  void SetGroup(int group) { group_ = group; }

  bool IsHovered() const { return hovered_; }
  bool IsLeftHeld() const { return leftHeld_; }
  bool IsRightHeld() const { return rightHeld_; }

  TButtonState State() const;

 signals:
  // The left button was pressed and released over the enabled button.
  void Clicked();
  void DownChanged(bool down);

 protected:
  // The picture for the current state, its size, and how to draw it.
  virtual QSize PictureSize() const = 0;
  virtual void DrawPicture(QPainter& painter, const QRect& area) = 0;

  QSize ContentSize() const override { return PictureSize(); }
  void Paint(QPainter& painter) override;

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString caption_;
  bool showCaption_ = true;
  TUiImageButtonLayout layout_ = TUiImageButtonLayout::blPictureTop;
  int space_ = 4;
  bool allowDown_ = false;
  bool down_ = false;
  int group_ = 0;
  bool hovered_ = false;
  bool leftHeld_ = false;
  bool rightHeld_ = false;
};

}  // namespace lumora
