/*
 * Keeps one process-wide skin state: the skin list read from a text resource and the archive of
 * the selected skin, opened from its Qt resource. The first ExtractSkinEntry runs InitSkins, which
 * loads the list and selects the first skin. Skin pictures and bitmaps are then extracted from
 * that archive. Other pictures are looked up by name in Qt resource folders, without regard to
 * case.
 */
#include "forms/controls/skins.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QResource>

#include "common/base/files.h"
#include "common/text/codepage.h"
#include "common/text/strings.h"
#include "forms/controls/skinarchive.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"

// The pictures live in a static library: registering them here, where every user of the
// pictures links, keeps the linker from dropping them. (At global scope: the registration
// functions are global.)
static int InitFormResources() {
  Q_INIT_RESOURCE(pictures);
  Q_INIT_RESOURCE(skin);
  Q_INIT_RESOURCE(skinarchive);
  return 0;
}
// The registration runs as a static initialiser, so it happens before main.
static const int g_formResources = InitFormResources();

namespace lumora {

namespace {

// selected stays -1 and archive empty until a skin opens.
struct TSkinState {
  TSkinList list;
  bool initialised = false;
  int selected = -1;
  std::optional<TSkinArchive> archive;
};

// A function-local static, built on first use.
TSkinState& Skins() {
  static TSkinState state;
  return state;
}

void EnsureSkin() {
  if (!Skins().initialised) InitSkins();
}

// The resource's bytes; in place when the resource is stored uncompressed.
QByteArray ResourceBytes(const QString& path) {
  const QResource resource(path);
  if (!resource.isValid()) return {};
  // An uncompressed resource is wrapped without copying, and the archive reads it in place; a
  // compressed one is inflated into a new array.
  if (resource.compressionAlgorithm() == QResource::NoCompression)
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   qsizetype(resource.size()));
  return resource.uncompressedData();
}

}  // namespace

TSkinList ParseSkinList(const QStringList& lines) {
  TSkinList list;
  for (const QString& line : lines) {
    const QStringList items = SplitCommaText(line.trimmed());
    // Lines with fewer than two comma-separated items are skipped, and any items past the second
    // are ignored.
    if (items.size() < 2) continue;
    list.append({WideToSys(items[0].trimmed()), WideToSys(items[1].trimmed())});
  }
  return list;
}

void LoadSkinList() { Skins().list = ParseSkinList(LoadLinesFromResource(QStringLiteral("txt/SkinList"))); }

const TSkinList& SkinList() { return Skins().list; }

bool SelectSkin(int index) {
  TSkinState& state = Skins();
  // An index out of range, an unknown resource or bytes that are not a ZIP return false and leave
  // the current selection and archive as they were.
  if (index < 0 || index >= state.list.size()) return false;
  const QString path = FindResource(SysToWide(state.list[index].ResourceName), QStringLiteral("skin"));
  if (path.isEmpty()) return false;
  std::optional<TSkinArchive> archive = TSkinArchive::Open(ResourceBytes(path));
  if (!archive) return false;
  state.archive = std::move(archive);
  state.selected = index;
  return true;
}

int SelectedSkin() { return Skins().selected; }

void InitSkins() {
  // The flag is set before loading, so EnsureSkin never loads again, even when no skin opened.
  Skins().initialised = true;
  LoadSkinList();
  SelectSkin(0);
}

std::optional<QByteArray> ExtractSkinEntry(const QString& entry) {
  EnsureSkin();
  const TSkinState& state = Skins();
  if (!state.archive) return std::nullopt;
  return state.archive->Extract(entry);
}

bool LoadSkinBitmap(const QString& entry, QPixmap& bitmap) {
  const std::optional<QByteArray> bytes = ExtractSkinEntry(entry);
  // Only entries whose bytes sniff as a bitmap are decoded, and the caller's pixmap is untouched
  // on any failure.
  if (!bytes || SniffGraphicKind(*bytes) != TGraphicKind::Bitmap) return false;
  QPixmap loaded;
  if (!loaded.loadFromData(*bytes, "BMP")) return false;
  bitmap = loaded;
  return true;
}

bool LoadSkinPicture(const QString& entry, TUiPicture& picture) {
  const std::optional<QByteArray> bytes = ExtractSkinEntry(entry);
  return bytes && LoadPictureFromData(picture, *bytes);
}

QString FindResource(const QString& name, const QString& type) {
  // Names with a slash are refused, so a lookup stays within the type's folder.
  if (name.isEmpty() || name.contains(u'/')) return {};
  const QString folder = QStringLiteral(":/") + type;
  const QString exact = folder + u'/' + name;
  if (QFile::exists(exact)) return exact;
  // Without an exact match the folder is listed, and the first name equal to it without regard to
  // case wins: "Blue.zip" is found for "blue.zip".
  const QStringList entries = QDir(folder).entryList(QDir::Files);
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + u'/' + entry;
  return {};
}

bool LoadResourcePicture(TUiPicture& picture, const QString& name, const QString& type) {
  const QString path = FindResource(name, type);
  return !path.isEmpty() && LoadPictureFromData(picture, ResourceBytes(path));
}

bool LoadWindowPicture(TUiPicture& picture, const QString& path) {
  const QByteArray bytes = ResourceBytes(QStringLiteral(":/forms/") + path);
  return !bytes.isEmpty() && LoadPictureFromData(picture, bytes);
}

bool LoadWindowButtonPictures(TUiImageButton& button, const QString& stem) {
  // Only the normal picture is required; when a hover, down or disabled picture fails to load,
  // that picture is left as it was.
  if (!LoadWindowPicture(button.Picture(), stem + QStringLiteral("_up.png"))) return false;
  LoadWindowPicture(button.MouseOverPicture(), stem + QStringLiteral("_hover.png"));
  LoadWindowPicture(button.MouseDownPicture(), stem + QStringLiteral("_down.png"));
  LoadWindowPicture(button.DisablePicture(), stem + QStringLiteral("_disabled.png"));
  return true;
}

}  // namespace lumora
