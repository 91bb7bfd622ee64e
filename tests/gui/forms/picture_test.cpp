// The picture loader and the picture it fills: kinds told by the first bytes, what happens
// to the previous picture, transparency and animation.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMovie>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "forms/controls/uipicture.h"
#include "gui/forms/formstest.h"

namespace lumora {
namespace {

using test::Encode;
using test::Filled;

TEST(SniffGraphicKind, LeadingBytesNameTheKind) {
  struct Case {
    const char* name;
    QByteArray data;
    TGraphicKind kind;
  };
  // The kind needs at least five bytes: four GIF bytes give None while a five-byte JPEG prefix is
  // enough. The signatures are compared exactly, so a wrong third byte or a lower-case variant
  // gives None.
  const Case cases[] = {
      {"JPEG", QByteArray::fromHex("ffd8ffe000104a46"), TGraphicKind::Jpeg},
      {"PNG", QByteArray::fromHex("89504e470d0a1a0a"), TGraphicKind::Png},
      {"GIF87a", QByteArray("GIF87a.."), TGraphicKind::Gif},
      {"GIF89a", QByteArray("GIF89a.."), TGraphicKind::Gif},
      {"bitmap", QByteArray("BM6\0\0\0", 6), TGraphicKind::Bitmap},
      {"five bytes are enough", QByteArray::fromHex("ffd8ff0000"), TGraphicKind::Jpeg},
      {"four bytes are not", QByteArray("GIF8"), TGraphicKind::None},
      {"empty", QByteArray(), TGraphicKind::None},
      {"JPEG needs its third byte", QByteArray::fromHex("ffd8fe0000"), TGraphicKind::None},
      {"png in lower case", QByteArray::fromHex("89706e670d0a"), TGraphicKind::None},
      {"text", QByteArray("hello world"), TGraphicKind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SniffGraphicKind(c.data), c.kind);
  }
}

// Every case starts from a picture that already shows a 3 x 3 PNG.
TEST(PictureLoader, LoadsByContentOrKeepsThePreviousPicture) {
  const QImage sample = Filled({6, 4}, QColor(200, 40, 40));
  const QByteArray png = Encode(sample, "PNG");
  QByteArray brokenPng = png;
  // Truncating keeps a valid signature, so this case reaches the decoder and must fail there
  // rather than in the sniff.
  brokenPng.truncate(20);  // the signature is right, the rest is missing
  // JPEG has no alpha channel, so the sample is converted to RGB32 before encoding.
  QByteArray jpegAtEnd = Encode(sample.convertToFormat(QImage::Format_RGB32), "JPEG");

  struct Case {
    const char* name;
    QByteArray data;
    bool loads;
    TGraphicKind kind;
    QSize size;
    bool animated;
  };
  const Case cases[] = {
      {"PNG", png, true, TGraphicKind::Png, {6, 4}, false},
      {"JPEG", jpegAtEnd, true, TGraphicKind::Jpeg, {6, 4}, false},
      {"bitmap",
       Encode(sample.convertToFormat(QImage::Format_RGB32), "BMP"),
       true,
       TGraphicKind::Bitmap,
       {6, 4},
       false},
      {"animated GIF", test::TwoFrameGif(), true, TGraphicKind::Gif, {1, 1}, true},
      {"three bytes", png.left(3), false, {}, {}, false},
      {"four bytes of a GIF", QByteArray("GIF8"), false, {}, {}, false},
      {"a text file", QByteArray("Lumora skins\r\n默认,DefaultSkin\r\n"), false, {}, {}, false},
      {"a PNG that does not decode", brokenPng, false, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUiPicture picture;
    // Each case starts with a fresh picture preloaded with green. The spy is attached afterwards
    // so only the case's own load is counted.
    ASSERT_TRUE(LoadPictureFromData(picture, Encode(Filled({3, 3}, Qt::green), "PNG")));
    QSignalSpy changed(&picture, &TUiPicture::Changed);

    QByteArray data = c.data;
    QBuffer stream(&data);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    // Seeking to the end shows the loader rewinds. If it read from the current position it would
    // see no bytes.
    stream.seek(stream.size());  // the loader reads from the start wherever the stream stands

    // A failed load leaves the previous green PNG and emits no Changed. A successful one emits
    // Changed at least once and creates a Movie only when the picture is animated.
    EXPECT_EQ(LoadPictureFromStream(picture, stream), c.loads);
    if (c.loads) {
      EXPECT_EQ(picture.Kind(), c.kind);
      EXPECT_EQ(picture.Size(), c.size);
      EXPECT_EQ(picture.IsAnimated(), c.animated);
      EXPECT_EQ(picture.Movie() != nullptr, c.animated);
      EXPECT_GE(changed.count(), 1);
    } else {
      EXPECT_EQ(picture.Kind(), TGraphicKind::Png) << "the previous picture stays";
      EXPECT_EQ(picture.Size(), QSize(3, 3));
      EXPECT_EQ(picture.Pixmap().toImage().pixelColor(1, 1), QColor(Qt::green));
      EXPECT_EQ(changed.count(), 0);
    }
  }
}

TEST(PictureLoader, DecodedPixelsAreThePicturesOwn) {
  QImage image(2, 1, QImage::Format_RGB32);
  // Two different colours in one row check that each decoded pixel keeps its own value in both PNG
  // and BMP.
  image.setPixelColor(0, 0, QColor(10, 20, 30));
  image.setPixelColor(1, 0, QColor(200, 100, 50));
  for (const char* format : {"PNG", "BMP"}) {
    SCOPED_TRACE(format);
    TUiPicture picture;
    ASSERT_TRUE(LoadPictureFromData(picture, Encode(image, format)));
    const QImage shown = picture.Pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(shown.pixelColor(1, 0), QColor(200, 100, 50));
  }
}

// Draws onto a fully transparent ARGB canvas, so any pixel the picture leaves clear reads alpha 0.
QImage DrawOnClear(const TUiPicture& picture, QSize size) {
  QImage canvas(size, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  picture.Draw(painter, QRect(QPoint(0, 0), size));
  painter.end();
  return canvas;
}

TEST(UiPicture, BitmapDropsItsBottomLeftColourOnlyWhenTransparent) {
  QImage bitmap = Filled({4, 4}, QColor(0, 160, 0), QImage::Format_RGB32);
  // The bottom-left pixel supplies TransparentColor. A second magenta pixel at (3, 0) shows the
  // colour is cleared everywhere, not just at its source.
  bitmap.setPixelColor(0, 3, QColor(255, 0, 255));  // bottom left: the transparent colour
  bitmap.setPixelColor(3, 0, QColor(255, 0, 255));
  TUiPicture picture;
  ASSERT_TRUE(LoadPictureFromData(picture, Encode(bitmap, "BMP")));
  EXPECT_FALSE(picture.Transparent()) << "a bitmap comes in opaque";
  EXPECT_EQ(picture.TransparentColor(), QColor(255, 0, 255));

  QImage drawn = DrawOnClear(picture, {4, 4});
  EXPECT_EQ(drawn.pixelColor(3, 0), QColor(255, 0, 255));

  // Only after SetTransparent(true) are both magenta pixels cleared, while green stays. Switching
  // the colour to green then reverses which pixels vanish.
  picture.SetTransparent(true);
  drawn = DrawOnClear(picture, {4, 4});
  EXPECT_EQ(qAlpha(drawn.pixel(3, 0)), 0);
  EXPECT_EQ(qAlpha(drawn.pixel(0, 3)), 0);
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(0, 160, 0));

  picture.SetTransparentColor(QColor(0, 160, 0));
  drawn = DrawOnClear(picture, {4, 4});
  EXPECT_EQ(qAlpha(drawn.pixel(1, 1)), 0);
  EXPECT_EQ(drawn.pixelColor(3, 0), QColor(255, 0, 255));
}

TEST(UiPicture, NewGraphicBringsItsOwnTransparency) {
  TUiPicture picture;
  // A Transparent flag set before loading does not survive. Each graphic brings its own: JPEG and
  // BMP opaque, the PNG with alpha 100 transparent.
  picture.SetTransparent(true);
  ASSERT_TRUE(LoadPictureFromData(picture, Encode(Filled({2, 2}, Qt::red, QImage::Format_RGB32), "JPEG")));
  EXPECT_FALSE(picture.Transparent());
  ASSERT_TRUE(LoadPictureFromData(picture, Encode(Filled({2, 2}, QColor(0, 0, 255, 100)), "PNG")));
  EXPECT_TRUE(picture.Transparent());
  ASSERT_TRUE(LoadPictureFromData(picture, Encode(Filled({2, 2}, Qt::blue, QImage::Format_RGB32), "BMP")));
  EXPECT_FALSE(picture.Transparent());
}

TEST(UiPicture, DrawsStretchedOverTheTarget) {
  QImage image(2, 1, QImage::Format_RGB32);
  image.setPixelColor(0, 0, Qt::red);
  image.setPixelColor(1, 0, Qt::blue);
  TUiPicture picture;
  ASSERT_TRUE(LoadPictureFromData(picture, Encode(image, "PNG")));
  // The 2 x 1 picture is stretched to 40 x 20, so the left half is red and the right half blue.
  // (2, 18) and (37, 1) lie well inside each half.
  const QImage drawn = DrawOnClear(picture, {40, 20});
  EXPECT_EQ(drawn.pixelColor(2, 18), QColor(Qt::red));
  EXPECT_EQ(drawn.pixelColor(37, 1), QColor(Qt::blue));
}

TEST(UiPicture, AnimationStandsStillUntilStartedAndRunsAtItsSpeed) {
  TUiPicture picture;
  // The speed is set before any movie exists and must be applied to the movie created by loading.
  picture.SetAnimationSpeed(130);
  ASSERT_TRUE(LoadPictureFromData(picture, test::TwoFrameGif()));
  ASSERT_TRUE(picture.IsAnimated());
  QMovie* movie = picture.Movie();
  EXPECT_EQ(movie->frameCount(), 2);
  EXPECT_EQ(movie->speed(), 130) << "the speed set before loading carries over";
  EXPECT_EQ(movie->state(), QMovie::NotRunning);
  EXPECT_EQ(picture.Pixmap().toImage().pixelColor(0, 0), QColor(Qt::black));

  QSignalSpy changed(&picture, &TUiPicture::Changed);
  picture.SetAnimate(true);
  EXPECT_EQ(movie->state(), QMovie::Running);
  // Waits up to 3000 ms for the second frame. Each frame emits Changed, so at least two are
  // expected once it runs.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return picture.Pixmap().toImage().pixelColor(0, 0) == QColor(Qt::white); }, 3000))
      << "the second frame shows";
  EXPECT_GE(changed.count(), 2) << "every frame repaints the users";

  picture.SetAnimate(false);
  EXPECT_EQ(movie->state(), QMovie::NotRunning);
}

TEST(UiPicture, OneFrameGifIsAStill) {
  QByteArray gif = test::TwoFrameGif();
  // Cut after the first frame and close the file.
  const qsizetype second = gif.indexOf(QByteArray::fromHex("21f904"), 40);
  // The marker must be found. The search begins at 40, and the cut keeps only the data before it,
  // followed by the trailer byte.
  ASSERT_GT(second, 0);
  gif.truncate(second);
  gif.append(char(0x3b));
  TUiPicture picture;
  ASSERT_TRUE(LoadPictureFromData(picture, gif));
  EXPECT_EQ(picture.Kind(), TGraphicKind::Gif);
  // A GIF with a single frame keeps kind Gif but is not treated as animated.
  EXPECT_FALSE(picture.IsAnimated());
  EXPECT_EQ(picture.Size(), QSize(1, 1));
}

}  // namespace
}  // namespace lumora
