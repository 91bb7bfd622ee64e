#pragma once

// Something the program's controls draw: a picture, or any other painter. A drawable may be
// shared by several controls; each repaints when it announces a change.

#include <QObject>
#include <QSize>

class QPainter;
class QRect;

namespace lumora {

class TUiPicture;

class TUiDrawable : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Paints into the rectangle, stretched to fill it.
  virtual void Draw(QPainter& painter, const QRect& rect) const = 0;
  virtual QSize Size() const = 0;
  virtual bool Empty() const = 0;

 signals:
  void Changed();
};

// A drawable holding a picture of its own.
class TUiPictureDrawable : public TUiDrawable {
  Q_OBJECT
 public:
  explicit TUiPictureDrawable(QObject* parent = nullptr);

  TUiPicture& Picture() { return *picture_; }
  const TUiPicture& Picture() const { return *picture_; }
  bool Transparent() const;
  void SetTransparent(bool transparent);

  void Draw(QPainter& painter, const QRect& rect) const override;
  QSize Size() const override;
  bool Empty() const override;

 private:
  TUiPicture* picture_;  // a child
};

}  // namespace lumora
