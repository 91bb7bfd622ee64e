/*
 * Picks which of the button's four shared drawables to show and draws it. Each role slot keeps a
 * guarded pointer and a connection that forwards the drawable's Changed as the button's own
 * Changed. The role is chosen from the button state and the widths of the drawables that are set
 * and not empty.
 */
#include "forms/controls/uiskinbutton.h"

#include "forms/controls/uidrawable.h"

namespace lumora {

TUiSkinButton::TUiSkinButton(QWidget* parent) : TUiCustomButton(parent) {}

void TUiSkinButton::SetPictureOf(TButtonPictureRole role, TUiDrawable* drawable) {
  TSlot& slot = pictures_[static_cast<size_t>(role)];
  // Setting the same drawable again sends no Changed.
  if (slot.drawable == drawable) return;
  // The old connection goes first, so a drawable shared with other buttons no longer repaints this
  // one once it is replaced.
  disconnect(slot.changed);
  slot.drawable = drawable;
  if (drawable) slot.changed = connect(drawable, &TUiDrawable::Changed, this, [this] { Changed(); });
  Changed();
}

TButtonPictureRole TUiSkinButton::CurrentRole() const {
  // A missing or empty drawable is passed to ChooseButtonPicture as width 0 for its role.
  std::array<int, 4> widths{};
  for (size_t i = 0; i < pictures_.size(); ++i)
    widths[i] =
        pictures_[i].drawable && !pictures_[i].drawable->Empty() ? pictures_[i].drawable->Size().width() : 0;
  return ChooseButtonPicture(State(), widths);
}

TUiDrawable* TUiSkinButton::Current() const { return pictures_[static_cast<size_t>(CurrentRole())].drawable; }

QSize TUiSkinButton::PictureSize() const {
  const TUiDrawable* drawable = Current();
  return drawable ? drawable->Size() : QSize();
}

void TUiSkinButton::DrawPicture(QPainter& painter, const QRect& area) {
  if (const TUiDrawable* drawable = Current(); drawable && !drawable->Empty()) drawable->Draw(painter, area);
}

}  // namespace lumora
