/*
 * Holds one picture decoded from bytes and draws it stretched into a rectangle. The picture is a
 * still JPEG, PNG or BMP, or a GIF that becomes a movie when it has more than one frame. Each load
 * builds a complete TGraphic that Replace swaps in, so a failed load leaves the old picture in
 * place. Bitmaps get a colour-keyed copy for the Transparent mode, and each change emits Changed,
 * which buttons and drawables relay to repaint.
 */
#include "forms/controls/uipicture.h"

#include <QBitmap>
#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QMovie>
#include <QPainter>

namespace lumora {

TGraphicKind SniffGraphicKind(QByteArrayView data) {
  // Only the leading format signatures are checked. Input of 4 bytes or fewer is None even when it
  // starts with "GIF8".
  if (data.size() <= 4) return TGraphicKind::None;
  const auto b = [&](int i) { return static_cast<unsigned char>(data[i]); };
  if (b(0) == 0xFF && b(1) == 0xD8 && b(2) == 0xFF) return TGraphicKind::Jpeg;
  if (b(0) == 0x89 && data.sliced(1, 3) == "PNG") return TGraphicKind::Png;
  if (data.first(4) == "GIF8") return TGraphicKind::Gif;
  if (data.first(2) == "BM") return TGraphicKind::Bitmap;
  return TGraphicKind::None;
}

struct TUiPicture::TGraphic {
  TGraphicKind kind = TGraphicKind::None;
  QPixmap still;
  QPixmap keyed;  // a bitmap without its transparent colour
  bool hasAlpha = false;
  // An animation reads its frames from its own copy of the data; the movie goes first.
  QByteArray data;
  std::unique_ptr<QBuffer> buffer;
  std::unique_ptr<QMovie> movie;
};

TUiPicture::TUiPicture(QObject* parent) : QObject(parent) {}

TUiPicture::~TUiPicture() = default;

TGraphicKind TUiPicture::Kind() const { return graphic_ ? graphic_->kind : TGraphicKind::None; }

QSize TUiPicture::Size() const {
  if (!graphic_) return {};
  if (graphic_->movie) return graphic_->movie->currentPixmap().size();
  return graphic_->still.size();
}

QPixmap TUiPicture::Pixmap() const {
  if (!graphic_) return {};
  if (graphic_->movie) return graphic_->movie->currentPixmap();
  // Transparent changes what is drawn only for a bitmap, which then uses its keyed copy; PNG and
  // GIF carry their own alpha.
  if (graphic_->kind == TGraphicKind::Bitmap && transparent_) return graphic_->keyed;
  return graphic_->still;
}

bool TUiPicture::IsAnimated() const { return graphic_ && graphic_->movie; }

QMovie* TUiPicture::Movie() const { return graphic_ ? graphic_->movie.get() : nullptr; }

void TUiPicture::SetAnimate(bool animate) {
  if (animate_ == animate) return;
  animate_ = animate;
  if (QMovie* movie = Movie()) {
    if (animate) {
      movie->start();
    } else {
      movie->stop();
      // Stopping also rewinds, so a stopped animation shows its first frame.
      movie->jumpToFrame(0);
    }
  }
  emit Changed();
}

void TUiPicture::SetAnimationSpeed(int percent) {
  // Kept at no less than 1 percent, and applied again to each movie that Replace installs.
  speed_ = qMax(1, percent);
  if (QMovie* movie = Movie()) movie->setSpeed(speed_);
}

void TUiPicture::SetTransparent(bool transparent) {
  if (transparent_ == transparent) return;
  transparent_ = transparent;
  emit Changed();
}

void TUiPicture::SetTransparentColor(const QColor& colour) {
  if (transparentColor_ == colour) return;
  transparentColor_ = colour;
  UpdateKeyed();
  emit Changed();
}

void TUiPicture::UpdateKeyed() {
  if (!graphic_ || graphic_->kind != TGraphicKind::Bitmap || graphic_->still.isNull()) return;
  QPixmap keyed = graphic_->still;
  keyed.setMask(keyed.createMaskFromColor(transparentColor_, Qt::MaskInColor));
  graphic_->keyed = keyed;
}

bool TUiPicture::LoadGraphic(TGraphicKind kind, const QByteArray& data) {
  auto graphic = std::make_unique<TGraphic>();
  graphic->kind = kind;
  switch (kind) {
    case TGraphicKind::None:
      return false;
    case TGraphicKind::Gif: {
      graphic->data = data;
      // The buffer wraps graphic->data inside the heap TGraphic, which Replace takes over without
      // moving it, so that address stays valid.
      graphic->buffer = std::make_unique<QBuffer>(&graphic->data);
      graphic->buffer->open(QIODevice::ReadOnly);
      auto movie = std::make_unique<QMovie>(graphic->buffer.get(), QByteArrayLiteral("gif"));
      // Any failure returns before Replace, so the picture keeps what it had.
      if (!movie->isValid() || !movie->jumpToFrame(0)) return false;
      const QImage first = movie->currentImage();
      if (first.isNull()) return false;
      graphic->hasAlpha = first.hasAlphaChannel();
      if (movie->frameCount() > 1) {
        movie->setCacheMode(QMovie::CacheAll);
        graphic->movie = std::move(movie);
      } else {
        // A single frame is a still: no reader needs to stay open for it.
        graphic->still = QPixmap::fromImage(first);
        graphic->movie.reset();
        graphic->buffer.reset();
        graphic->data.clear();
      }
      break;
    }
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
    case TGraphicKind::Png: {
      const char* format = kind == TGraphicKind::Bitmap ? "BMP" : kind == TGraphicKind::Jpeg ? "JPEG" : "PNG";
      QImage image;
      if (!image.loadFromData(data, format) || image.isNull()) return false;
      graphic->hasAlpha = kind == TGraphicKind::Png && image.hasAlphaChannel();
      graphic->still = QPixmap::fromImage(image);
      // The key colour is the bottom-left pixel, replacing any colour set earlier; a 16x8 bitmap
      // keys on pixel (0, 7).
      if (kind == TGraphicKind::Bitmap) transparentColor_ = image.pixelColor(0, image.height() - 1);
      break;
    }
  }
  Replace(std::move(graphic));
  return true;
}

void TUiPicture::SetBitmap(const QPixmap& bitmap) {
  if (bitmap.isNull()) {
    Clear();
    return;
  }
  auto graphic = std::make_unique<TGraphic>();
  graphic->kind = TGraphicKind::Bitmap;
  graphic->still = bitmap;
  // hasAlpha stays false, so the bitmap starts opaque until SetTransparent(true) is called.
  transparentColor_ = bitmap.toImage().pixelColor(0, bitmap.height() - 1);
  Replace(std::move(graphic));
}

void TUiPicture::Clear() {
  if (!graphic_) return;
  Replace(nullptr);
}

void TUiPicture::Replace(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  // Each new picture resets Transparent: it is on only for a PNG or GIF whose first image has an
  // alpha channel, and off for BMP and JPEG.
  transparent_ = graphic_ && graphic_->hasAlpha;
  if (graphic_ && graphic_->movie) {
    QMovie* movie = graphic_->movie.get();
    movie->setSpeed(speed_);
    // The connection belongs to the movie and goes away with it when the picture is replaced.
    connect(movie, &QMovie::frameChanged, this, [this] { emit Changed(); });
    if (animate_) movie->start();
  }
  UpdateKeyed();
  emit Changed();
}

void TUiPicture::Draw(QPainter& painter, const QRect& target) const {
  const QPixmap pixmap = Pixmap();
  if (pixmap.isNull() || target.isEmpty()) return;
  // At the same size the picture is drawn unscaled. Otherwise it is scaled smoothly under
  // save/restore, so the render hint does not stay on the caller's painter.
  if (pixmap.size() == target.size()) {
    painter.drawPixmap(target.topLeft(), pixmap);
    return;
  }
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, pixmap);
  painter.restore();
}

bool LoadPictureFromData(TUiPicture& picture, const QByteArray& data) {
  const TGraphicKind kind = SniffGraphicKind(data);
  if (kind == TGraphicKind::None) return false;
  return picture.LoadGraphic(kind, data);
}

bool LoadPictureFromStream(TUiPicture& picture, QIODevice& stream) {
  if (!stream.isOpen() || !stream.isReadable()) return false;
  // A random-access stream of 4 bytes or fewer is rejected at once, and longer ones are read from
  // the start; a sequential stream is read from where it stands.
  if (!stream.isSequential()) {
    if (stream.size() <= 4) return false;
    stream.seek(0);
  }
  return LoadPictureFromData(picture, stream.readAll());
}

}  // namespace lumora
