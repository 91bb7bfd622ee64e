// The skin list, the skin archive and the pictures the windows load by name.
#include "forms/controls/skins.h"

#include <gtest/gtest.h>

#include <QMovie>
#include <QPixmap>

#include "common/text/codepage.h"
#include "forms/controls/skinarchive.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "gui/forms/formstest.h"

namespace lumora {
namespace {

// Of the five input lines, only those that split into at least two items become skins: "OnlyOne"
// and the empty line are dropped. Items past the second are ignored. Each item is trimmed, its
// double quotes are stripped, and it is trimmed again.
TEST(ParseSkinList, LinesWithTwoItemsOrMoreGiveSkins) {
  const TSkinList list = ParseSkinList({
      QStringLiteral("默认,DefaultSkin"),
      QStringLiteral("OnlyOne"),
      QString(),
      QStringLiteral("  \"Metro Blue\" , MetroSkin , extra  "),
      QStringLiteral("\"  spaced  \",\" Res \""),
  });
  ASSERT_EQ(list.size(), 3);
  // DisplayName holds bytes, not a QString, so the expected value is converted the same way before
  // comparing.
  EXPECT_EQ(list[0].DisplayName, WideToSys(QStringLiteral("默认"))) << "byte text in the system code page";
  EXPECT_EQ(list[0].ResourceName, QByteArray("DefaultSkin"));
  // The outer spaces and the quotes are both gone, so trimming happens before the quotes are
  // removed.
  EXPECT_EQ(list[1].DisplayName, QByteArray("Metro Blue"));
  EXPECT_EQ(list[1].ResourceName, QByteArray("MetroSkin"));
  EXPECT_EQ(list[2].DisplayName, QByteArray("spaced")) << "items are trimmed after splitting";
  EXPECT_EQ(list[2].ResourceName, QByteArray("Res"));
}

// The list the program itself carries has exactly one entry, so index 0 is the only valid choice
// for SelectSkin.
TEST(Skins, ProgramCarriesTheDefaultSkin) {
  LoadSkinList();
  ASSERT_EQ(SkinList().size(), 1);
  EXPECT_EQ(SysToWide(SkinList()[0].DisplayName), QStringLiteral("默认"));
  EXPECT_EQ(SkinList()[0].ResourceName, QByteArray("DefaultSkin"));
  ASSERT_TRUE(SelectSkin(0));
  EXPECT_EQ(SelectedSkin(), 0);
}

// With a single skin, both 1 and -1 are out of range. A refused selection must leave the current
// archive open, so entries can still be extracted from it afterwards.
TEST(Skins, ImpossibleSelectionKeepsTheOpenArchive) {
  InitSkins();
  ASSERT_EQ(SelectedSkin(), 0);
  EXPECT_FALSE(SelectSkin(1));
  EXPECT_FALSE(SelectSkin(-1));
  EXPECT_EQ(SelectedSkin(), 0);
  EXPECT_TRUE(ExtractSkinEntry(QStringLiteral("FormBkgnd.png")).has_value());
}

// Every entry the windows ask for is there and decodes as what it claims to be.
TEST(Skins, EveryEntryTheWindowsUseLoads) {
  // The expected sizes and kinds are the ones the windows are laid out for. A changed skin picture
  // has to keep them.
  InitSkins();
  struct Case {
    const char* entry;
    TGraphicKind kind;
    QSize size;
    bool animated;
  };
  const Case cases[] = {
      {"index/head1.bmp", TGraphicKind::Bitmap, {53, 53}, false},
      {"index/message1.gif", TGraphicKind::Gif, {20, 20}, true},
      {"index/message2.bmp", TGraphicKind::Bitmap, {20, 20}, false},
      {"index/Broadcast.gif", TGraphicKind::Gif, {24, 24}, true},
      {"FormBkgnd.png", TGraphicKind::Png, {806, 465}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TUiPicture picture;
    ASSERT_TRUE(LoadSkinPicture(QString::fromLatin1(c.entry), picture));
    EXPECT_EQ(picture.Kind(), c.kind);
    EXPECT_EQ(picture.Size(), c.size);
    EXPECT_EQ(picture.IsAnimated(), c.animated);
    if (c.animated) {
      // An animated GIF must hold at least four frames, not just pass the IsAnimated check.
      EXPECT_GE(picture.Movie()->frameCount(), 4);
    }
  }
}

// The picture is reused across calls, so this test also checks that a failed load does not clear
// what an earlier load put there.
TEST(Skins, EntryNamesIgnoreCaseAndMissingEntriesLoadNothing) {
  TUiPicture picture;
  ASSERT_TRUE(LoadSkinPicture(QStringLiteral("INDEX/HEAD1.BMP"), picture));
  EXPECT_EQ(picture.Size(), QSize(53, 53));
  EXPECT_FALSE(LoadSkinPicture(QStringLiteral("index/nothing.png"), picture));
  EXPECT_EQ(picture.Size(), QSize(53, 53)) << "the picture stays as it was";
  // "index" names a folder inside the archive, not a file, so extracting it gives no value.
  EXPECT_FALSE(ExtractSkinEntry(QStringLiteral("index")).has_value());
}

TEST(Skins, BitmapLoaderTakesBitmapsOnly) {
  QPixmap bitmap;
  ASSERT_TRUE(LoadSkinBitmap(QStringLiteral("index/message2.bmp"), bitmap));
  EXPECT_EQ(bitmap.size(), QSize(20, 20));
  // The PNG entry exists but is refused, because this loader accepts bitmaps only. Like a missing
  // entry, the refusal leaves the pixmap as it was.
  EXPECT_FALSE(LoadSkinBitmap(QStringLiteral("FormBkgnd.png"), bitmap));
  EXPECT_FALSE(LoadSkinBitmap(QStringLiteral("index/none.bmp"), bitmap));
  EXPECT_EQ(bitmap.size(), QSize(20, 20));
}

TEST(SkinArchive, DataThatIsNoZipOpensNothing) {
  QString error;
  // When a pointer is passed, a refused archive fills in a non-empty error text. The second call
  // passes no pointer and must still simply fail.
  EXPECT_FALSE(TSkinArchive::Open(QByteArray("this is not an archive at all"), &error).has_value());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(TSkinArchive::Open(QByteArray()).has_value());
}

TEST(ResourcePictures, EveryNamedPictureLoadsWhateverTheCase) {
  const char* names[] = {"bind",          "bound",         "install",   "installed",    "NotBound",
                         "NotInstalled",  "unbind",        "uninstall", "SafeLevelLow", "SafeLevelNormal",
                         "SafeLevelHigh", "SafeLevelBest", "ok",        "PasswordBad",  "PasswordNormal",
                         "PasswordGood",  "dotline",       "wwonline",  "wwoffline"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const QString n = QString::fromLatin1(name);
    // Each name is tried as written, in upper case and in lower case. All three spellings must
    // find the same PNG resource.
    for (const QString& spelled : {n, n.toUpper(), n.toLower()}) {
      TUiPicture picture;
      EXPECT_TRUE(LoadResourcePicture(picture, spelled)) << spelled.toStdString();
      EXPECT_EQ(picture.Kind(), TGraphicKind::Png);
      EXPECT_FALSE(picture.Size().isEmpty());
    }
  }
  TUiPicture picture;
  EXPECT_FALSE(LoadResourcePicture(picture, QStringLiteral("nosuch")));
  // The third argument picks the extension. A text resource exists under this name, but it is no
  // picture, so the load fails.
  EXPECT_FALSE(LoadResourcePicture(picture, QStringLiteral("SkinList"), QStringLiteral("txt")))
      << "a resource that is no picture loads nothing";
  // A name that climbs out of the picture folder with ".." does not reach the text resource.
  EXPECT_FALSE(LoadResourcePicture(picture, QStringLiteral("../txt/SkinList")));
  // None of the three failed loads touched the picture, so it is still empty from construction.
  EXPECT_TRUE(picture.IsEmpty());
}

// The sizes the windows' layouts are built around.
TEST(WindowPictures, ButtonsAndBackgroundsHaveTheirDesignedSizes) {
  // When disabled is true, the button also has a disabled-state picture of the same size. When it
  // is false, that picture is empty and its size is QSize().
  struct Case {
    const char* stem;
    QSize size;
    bool disabled;
  };
  const Case buttons[] = {
      {"main/close", {29, 33}, false},        {"main/maximize", {28, 33}, false},
      {"main/restore", {28, 33}, false},      {"main/minimize", {28, 33}, false},
      {"main/menu", {101, 85}, false},        {"main/tab_dealer", {88, 85}, false},
      {"main/tab_supplier", {88, 85}, false}, {"main/tab_finance", {88, 85}, false},
      {"main/tab_shop", {88, 85}, false},     {"main/tab_account", {88, 85}, false},
      {"main/tab_tools", {88, 85}, false},    {"login/button", {158, 27}, true},
      {"login/minimize", {30, 22}, false},    {"login/close", {30, 22}, false},
      {"tools/credit", {80, 80}, false},      {"tools/demotion", {80, 80}, false},
      {"tools/rank", {80, 80}, false},        {"tools/category", {80, 80}, false},
      {"tools/promotion", {80, 80}, false},   {"tools/hot", {80, 80}, false},
      {"tools/data", {80, 80}, false},        {"tools/decoration", {80, 80}, false},
  };
  for (const Case& c : buttons) {
    SCOPED_TRACE(c.stem);
    TUiImageButton button;
    // The stem has no extension: the loader fills the normal, mouse-over and mouse-down pictures,
    // plus the disabled picture where one exists.
    ASSERT_TRUE(LoadWindowButtonPictures(button, QString::fromLatin1(c.stem)));
    EXPECT_EQ(button.Picture().Size(), c.size);
    EXPECT_EQ(button.MouseOverPicture().Size(), c.size);
    EXPECT_EQ(button.MouseDownPicture().Size(), c.size);
    EXPECT_EQ(button.DisablePicture().Size(), c.disabled ? c.size : QSize());
  }
  // Unlike the button stems, these names carry the ".png" extension.
  const Case pictures[] = {
      {"main/title.png", {64, 33}, false},         {"main/logo.png", {130, 20}, false},
      {"main/toolbar.png", {16, 85}, false},       {"main/avatarframe.png", {61, 61}, false},
      {"login/background.png", {470, 335}, false}, {"about/background.png", {424, 232}, false},
  };
  for (const Case& c : pictures) {
    SCOPED_TRACE(c.stem);
    TUiPicture picture;
    ASSERT_TRUE(LoadWindowPicture(picture, QString::fromLatin1(c.stem)));
    EXPECT_EQ(picture.Size(), c.size);
  }
  TUiImageButton button;
  // A stem with no pictures behind it makes the whole load report failure.
  EXPECT_FALSE(LoadWindowButtonPictures(button, QStringLiteral("main/nothing")));
}

}  // namespace
}  // namespace lumora
