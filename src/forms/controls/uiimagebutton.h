#pragma once

// A picture button with four pictures of its own: normal, under the mouse, pressed or down,
// and disabled.

#include <array>

#include "forms/controls/uicustombutton.h"

namespace lumora {

class TUiPicture;

class TUiImageButton : public TUiCustomButton {
  Q_OBJECT
 public:
  explicit TUiImageButton(QWidget* parent = nullptr);

  TUiPicture& Picture() { return *pictures_[0]; }
  TUiPicture& MouseOverPicture() { return *pictures_[1]; }
  TUiPicture& MouseDownPicture() { return *pictures_[2]; }
  TUiPicture& DisablePicture() { return *pictures_[3]; }
  TUiPicture& PictureOf(TButtonPictureRole role) { return *pictures_[static_cast<size_t>(role)]; }

  // The picture drawn in the current state.
  TButtonPictureRole CurrentRole() const;

 protected:
  QSize PictureSize() const override;
  void DrawPicture(QPainter& painter, const QRect& area) override;

 private:
  std::array<TUiPicture*, 4> pictures_{};  // children
};

}  // namespace lumora
