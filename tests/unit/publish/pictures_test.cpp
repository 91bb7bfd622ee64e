// The picture checks of a download, the picture list of an item and the description rewrite.

#include "common/distribution/pictures.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Checks that HasPictureMagic and PictureContentType judge downloaded bytes by their leading
// signature, that RewriteDescPictures swaps every original address in a description for its copy
// in one pass, and that ItemPictureList gathers an item's picture addresses in a fixed order with
// repeats removed. The rewrite cases build texts where a replacement done one address at a time
// would give a different result: an address that is a prefix of another, and a copy whose address
// contains another original.
TEST(PictureChecks, KnowPicturesByTheirFirstBytes) {
  struct TCase {
    QByteArray bytes;
    bool picture;
    QByteArray type;
  } cases[] = {
      {QByteArray("\xFF\xD8\xFF\xE0rest", 8), true, "image/jpeg"},
      {QByteArray("\x89PNG\r\n\x1A\nrest"), true, "image/png"},
      {"GIF89a...", true, "image/gif"},
      {"GIF87a...", true, "image/gif"},
      {"BM......", true, "image/bmp"},
      {"<html>404 Not Found</html>", false, "image/jpeg"},
      {QByteArray("\x89PNG", 4), false, "image/png"},  // cut short
      {{}, false, "image/jpeg"},
  };
  // Bytes that are not a picture still get a type, image/jpeg when no signature matches. The
  // four-byte PNG start is typed as png yet not counted as a picture, so the type needs fewer
  // bytes than the picture check.
  for (const TCase& c : cases) {
    // The bytes are printed as hex so that a failing binary case can be read.
    EXPECT_EQ(HasPictureMagic(c.bytes), c.picture) << c.bytes.toHex().toStdString();
    EXPECT_EQ(PictureContentType(c.bytes), c.type) << c.bytes.toHex().toStdString();
  }
}

TEST(DescRewrite, ReplacesEachAddressInOnePassWithoutCorruptingPrefixes) {
  const QString a = QStringLiteral("http://p.example/a.jpg");
  const QString longer = QStringLiteral("http://p.example/a.jpg?x=1");
  // The text holds a, then longer, then a again.
  const QString desc = QStringLiteral("<img src=\"%1\"><img src=\"%2\"><img src=\"%1\">").arg(a, longer);
  // The prefix comes first in the list: a replacement by position would cut the longer one.
  const QString out = RewriteDescPictures(desc, {a, longer}, {QStringLiteral("S1"), QStringLiteral("S2")});
  // Both copies of a become S1 and longer becomes S2 whole, rather than S1 followed by ?x=1.
  EXPECT_EQ(out, QStringLiteral("<img src=\"S1\"><img src=\"S2\"><img src=\"S1\">"));
}

TEST(DescRewrite, NeverScansAReplacementAgain) {
  // The first copy's address holds the second original: replacing one after the other would
  // rewrite the first copy too.
  const QString one = QStringLiteral("http://p.example/1.jpg");
  const QString two = QStringLiteral("http://p.example/2.jpg");
  // The copy of the first address ends with the second original address.
  const QString copyOfOne = QStringLiteral("https://img.example/i1/") + two;
  const QString out = RewriteDescPictures(QStringLiteral("\"%1\" \"%2\"").arg(one, two), {one, two},
                                          {copyOfOne, QStringLiteral("https://img.example/i1/2.jpg")});
  // The second original is replaced only where it stood in the input; the copy inserted for the
  // first keeps the address embedded in it.
  EXPECT_EQ(out, QStringLiteral("\"%1\" \"https://img.example/i1/2.jpg\"").arg(copyOfOne));
}

TEST(DescRewrite, LeavesTextWithoutAddressesAlone) {
  EXPECT_EQ(RewriteDescPictures(QStringLiteral("<p>纯文字</p>"), {QStringLiteral("http://x/1.jpg")},
                                {QStringLiteral("y")}),
            QStringLiteral("<p>纯文字</p>"));
  // An empty description stays empty.
  EXPECT_EQ(RewriteDescPictures({}, {QStringLiteral("http://x/1.jpg")}, {QStringLiteral("y")}), QString());
}

TEST(PictureList, MainPictureFirstThenItemPropertyAndDescriptionPicturesOnce) {
  TTOPItem item;
  item.pic_url = "http://p.example/main.jpg";
  item.ItemImgs = {{{}, QStringLiteral("http://p.example/MAIN.jpg"), QStringLiteral("0"), {}},
                   {{}, QStringLiteral("http://p.example/side.png"), QStringLiteral("1"), {}}};
  item.PropImgs = {
      {{}, QStringLiteral("http://p.example/red.jpg"), QStringLiteral("1627207:28320"), {}, {}},
      {{}, QStringLiteral("http://p.example/side.png"), QStringLiteral("1627207:28341"), {}, {}}};
  const QString desc = QStringLiteral(
      "<img src=\"http://p.example/d1.jpg?w=1\"><img src=\"http://p.example/d1.jpg?w=1\">"
      "<img src=\"http://p.example/upper.JPG\"><img src=\"http://p.example/red.jpg\">");
  // The main picture comes first. The item image that differs from it only in letter case is not
  // listed again, side.png and red.jpg appear once each although both are repeated, the twice-used
  // d1.jpg?w=1 appears once, and upper.JPG from the description is not listed.
  const QStringList list = ItemPictureList(item, desc);
  EXPECT_EQ(list,
            (QStringList{
                QStringLiteral("http://p.example/main.jpg"), QStringLiteral("http://p.example/side.png"),
                QStringLiteral("http://p.example/red.jpg"), QStringLiteral("http://p.example/d1.jpg?w=1")}));
}

}  // namespace
}  // namespace lumora
