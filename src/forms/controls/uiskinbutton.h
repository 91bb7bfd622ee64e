/*
 * Declares the skin button: four role slots, indexed by TButtonPictureRole, each holding a
 * drawable the button does not own and the connection to its Changed signal. The named getters and
 * setters only forward to PictureOf and SetPictureOf. The base button gets the picture's size and
 * its drawing through the two protected overrides.
 */
#pragma once

// A picture button whose four pictures are shared drawables (several buttons may show the
// same ones); the button does not own them.

#include <QPointer>
#include <array>

#include "forms/controls/uicustombutton.h"
#include "forms/controls/uidrawable.h"

namespace lumora {

class TUiSkinButton : public TUiCustomButton {
  Q_OBJECT
 public:
  explicit TUiSkinButton(QWidget* parent = nullptr);

  TUiDrawable* Picture() const { return PictureOf(TButtonPictureRole::Picture); }
  TUiDrawable* MouseOverPicture() const { return PictureOf(TButtonPictureRole::MouseOverPicture); }
  TUiDrawable* MouseDownPicture() const { return PictureOf(TButtonPictureRole::MouseDownPicture); }
  TUiDrawable* DisablePicture() const { return PictureOf(TButtonPictureRole::DisablePicture); }
  TUiDrawable* PictureOf(TButtonPictureRole role) const {
    return pictures_[static_cast<size_t>(role)].drawable;
  }

  void SetPicture(TUiDrawable* drawable) { SetPictureOf(TButtonPictureRole::Picture, drawable); }
  void SetMouseOverPicture(TUiDrawable* drawable) {
    SetPictureOf(TButtonPictureRole::MouseOverPicture, drawable);
  }
  void SetMouseDownPicture(TUiDrawable* drawable) {
    SetPictureOf(TButtonPictureRole::MouseDownPicture, drawable);
  }
  void SetDisablePicture(TUiDrawable* drawable) {
    SetPictureOf(TButtonPictureRole::DisablePicture, drawable);
  }
  void SetPictureOf(TButtonPictureRole role, TUiDrawable* drawable);

  TButtonPictureRole CurrentRole() const;

 protected:
  QSize PictureSize() const override;
  void DrawPicture(QPainter& painter, const QRect& area) override;

 private:
  struct TSlot {
    // QPointer becomes null when the drawable is destroyed elsewhere, so the slot reads null
    // instead of dangling.
    QPointer<TUiDrawable> drawable;
    // Kept so that SetPictureOf can disconnect the previous drawable before it connects the new
    // one.
    QMetaObject::Connection changed;
  };
  TUiDrawable* Current() const;

  // Indexed by TButtonPictureRole cast to size_t, one slot per role.
  std::array<TSlot, 4> pictures_;
};

}  // namespace lumora
