#pragma once

// Skins and the program's pictures: the list of skins, the open skin archive with the
// pictures windows load by name, the named picture resources and the windows' own pictures.
//
// The skin list is read and the first skin opened at start (InitSkins); the loaders do it
// themselves when nobody has. One archive is open at a time and stays open until another
// skin is selected; entries are extracted into memory each time a window asks for one.
// Everything here belongs to the main thread.
//
// The pictures are resources of this static library; they are registered where these
// functions are defined, so reach them through the functions here rather than by their
// ":/..." paths alone.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

class QPixmap;

namespace lumora {

class TUiPicture;
class TUiImageButton;

struct TSkinInfo {
  QByteArray DisplayName;   // GBK
  QByteArray ResourceName;  // GBK; the skin archive is the resource ":/skin/<ResourceName>"
};
using TSkinList = QList<TSkinInfo>;

// A skin for every line with two or more items: the first item (trimmed) is the display name,
// the second (trimmed) the resource name; other lines are skipped.
TSkinList ParseSkinList(const QStringList& lines);

// Reads the text resource "SkinList" (":/txt/SkinList") into the skin list.
void LoadSkinList();
const TSkinList& SkinList();

// Opens the archive of the skin at index. False, with the archive that was open kept, when
// there is no such skin or its resource is missing or not a ZIP archive.
bool SelectSkin(int index);
// The index of the open skin, -1 when none is open.
int SelectedSkin();

// LoadSkinList and SelectSkin(0): called once at start, before any window exists.
void InitSkins();

// The bytes of an entry of the open archive ("index/head1.bmp"); nothing when the entry is
// missing or no archive is open.
std::optional<QByteArray> ExtractSkinEntry(const QString& entry);
// Loads the entry as a bitmap (BMP). False, with the bitmap unchanged, when it is missing or
// not a bitmap.
bool LoadSkinBitmap(const QString& entry, QPixmap& bitmap);
// Loads the entry with the picture loader (the kind told by its first bytes).
bool LoadSkinPicture(const QString& entry, TUiPicture& picture);

// The program resource ":/<type>/<name>", names compared without case; empty when missing.
QString FindResource(const QString& name, const QString& type);
// Loads the named picture resource with the picture loader ("bind", "SafeLevelHigh", ...).
bool LoadResourcePicture(TUiPicture& picture, const QString& name,
                         const QString& type = QStringLiteral("picture"));

// The windows' own pictures, ":/forms/<path>" ("main/title.png", "login/background.png").
bool LoadWindowPicture(TUiPicture& picture, const QString& path);
// A button's pictures from "<stem>_up.png", "<stem>_hover.png", "<stem>_down.png" and, where
// there is one, "<stem>_disabled.png" ("main/tab_dealer"). False when the up picture is missing.
bool LoadWindowButtonPictures(TUiImageButton& button, const QString& stem);

}  // namespace lumora
