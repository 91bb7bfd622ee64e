/*
 * Keeps four child pictures indexed by TButtonPictureRole. A change in any of them runs the
 * control's Changed, so auto-size and repaint follow a reload.
 */
#include "forms/controls/uiimagebutton.h"

#include "forms/controls/uipicture.h"

namespace lumora {

TUiImageButton::TUiImageButton(QWidget* parent) : TUiCustomButton(parent) {
  for (TUiPicture*& picture : pictures_) {
    picture = new TUiPicture(this);
    connect(picture, &TUiPicture::Changed, this, [this] { Changed(); });
  }
}

TButtonPictureRole TUiImageButton::CurrentRole() const {
  std::array<int, 4> widths{};
  for (size_t i = 0; i < pictures_.size(); ++i) widths[i] = pictures_[i]->Width();
  // The role comes from the button state and each picture's width, so PictureSize and DrawPicture
  // agree for as long as the state holds.
  return ChooseButtonPicture(State(), widths);
}

QSize TUiImageButton::PictureSize() const { return pictures_[static_cast<size_t>(CurrentRole())]->Size(); }

void TUiImageButton::DrawPicture(QPainter& painter, const QRect& area) {
  pictures_[static_cast<size_t>(CurrentRole())]->Draw(painter, area);
}

}  // namespace lumora
