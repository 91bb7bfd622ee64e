#pragma once

// A picture of the program's own controls and the loader that fills it from data whose kind
// is told by its first bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <memory>

class QIODevice;
class QMovie;
class QPainter;
class QRect;

namespace lumora {

enum class TGraphicKind { None, Bitmap, Jpeg, Png, Gif };

// The kind named by the leading bytes: FF D8 FF JPEG, 89 "PNG" PNG, "GIF8" GIF, "BM" bitmap.
// Data of 4 bytes or fewer, or any other start, is None.
TGraphicKind SniffGraphicKind(QByteArrayView data);

// A still (bitmap, JPEG, PNG, one-frame GIF) or an animated GIF, drawn stretched into a
// rectangle. A new graphic brings its own transparency: PNG and GIF with an alpha channel are
// transparent, JPEG and bitmaps are not. A bitmap's transparent colour is its bottom left
// pixel; while the picture is Transparent that colour is left out when drawing. Other kinds
// draw with their alpha channel whatever Transparent says.
//
// Animated GIFs stand still on their first frame until SetAnimate(true). Changed is emitted
// whenever what Draw paints changes, frames of a running animation included.
class TUiPicture : public QObject {
  Q_OBJECT
 public:
  explicit TUiPicture(QObject* parent = nullptr);
  ~TUiPicture() override;

  TGraphicKind Kind() const;
  bool IsEmpty() const { return Kind() == TGraphicKind::None; }
  QSize Size() const;
  int Width() const { return Size().width(); }
  int Height() const { return Size().height(); }
  // What Draw paints now (the current frame of an animation), before stretching.
  QPixmap Pixmap() const;

  bool IsAnimated() const;
  QMovie* Movie() const;  // null unless animated
  bool Animate() const { return animate_; }
  void SetAnimate(bool animate);
  // Percent of the recorded speed: 100 plays as recorded, 130 a third faster.
  int AnimationSpeed() const { return speed_; }
  void SetAnimationSpeed(int percent);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  QColor TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(const QColor& colour);

  // Decodes data as the given kind and makes it the picture's graphic. False when the data
  // does not decode as that kind; the picture then keeps what it had.
  bool LoadGraphic(TGraphicKind kind, const QByteArray& data);
  void SetBitmap(const QPixmap& bitmap);
  void Clear();

  void Draw(QPainter& painter, const QRect& target) const;

 signals:
  void Changed();

 private:
  struct TGraphic;
  void Replace(std::unique_ptr<TGraphic> graphic);
  void UpdateKeyed();

  std::unique_ptr<TGraphic> graphic_;
  bool transparent_ = false;
  QColor transparentColor_;
  bool animate_ = false;
  int speed_ = 100;
};

// The picture loader. Reads the stream from its start: a stream of 4 bytes or fewer, or one
// whose first bytes name no known kind, loads nothing and leaves the picture as it was; so
// does data that does not decode as the kind it names. True when a graphic was loaded.
bool LoadPictureFromStream(TUiPicture& picture, QIODevice& stream);
bool LoadPictureFromData(TUiPicture& picture, const QByteArray& data);

}  // namespace lumora
