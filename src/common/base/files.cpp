/*
 * Implements the file helpers on Qt's file classes: folder copying, file listing, whole-file
 * replacement, taking the name after the last slash, zeroing password buffers and reading resource
 * lines. Each function stands alone; CopyFolderTree creates each target through ForceFolder and
 * calls itself for sub-folders, and both WipeText overloads zero through Zero before clearing.
 */
#include "common/base/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace lumora {

namespace {

// Volatile stores are not removed as dead before the buffer is released.
void Zero(void* p, size_t n) {
  auto* v = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

int CopyFolderTree(const QString& source, const QString& target, bool recursive) {
  QDir src(source);
  // Nothing is copied and 0 is returned when the source is missing or the target cannot be
  // created.
  if (!src.exists() || !ForceFolder(target)) return 0;
  int copied = 0;
  const QDir dst(target);
  const QFileInfoList entries = src.entryInfoList(
      QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& e : entries) {
    const QString to = dst.filePath(e.fileName());
    if (e.isDir()) {
      // A link to a folder could lead back into the tree and never end.
      if (recursive && !e.isSymLink()) copied += CopyFolderTree(e.filePath(), to, true);
      continue;
    }
    // QFile::copy does not replace an existing file, so the old one is removed first; a dangling
    // link counts as not existing, hence the separate isSymLink check.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) QFile::remove(to);
    if (QFile::copy(e.filePath(), to)) ++copied;
  }
  return copied;
}

QStringList ListFiles(const QString& folder, const QString& mask) {
  QDir dir(folder);
  if (!dir.exists()) return {};
  // "*.*" means every file, also those without an extension.
  const bool all = mask.isEmpty() || mask == u"*.*";
  return dir.entryList(QStringList{all ? QStringLiteral("*") : mask},
                       QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool ForceFolder(const QString& path) {
  if (path.isEmpty()) return false;
  return QDir().mkpath(path);
}

bool WriteTextFile(const QString& path, QByteArrayView bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // On a short write the temporary file is dropped and the old content stays.
  if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString FileNameOfUrl(QStringView url) {
  const qsizetype i = url.lastIndexOf(u'/');
  return i < 0 ? QString() : url.sliced(i + 1).toString();
}

QByteArray FileNameOfUrl(QByteArrayView url) {
  const qsizetype i = url.lastIndexOf('/');
  return i < 0 ? QByteArray() : url.sliced(i + 1).toByteArray();
}

void WipeText(QByteArray& text) {
  if (text.isDetached() && !text.isEmpty()) Zero(text.data(), size_t(text.size()));
  text.clear();
}

void WipeText(QString& text) {
  // Size counts characters, so five QChars zero ten bytes.
  if (text.isDetached() && !text.isEmpty()) Zero(text.data(), size_t(text.size()) * sizeof(QChar));
  text.clear();
}

QStringList LoadLinesFromResource(const QString& name) {
  QFile file(QStringLiteral(":/") + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  for (QString& line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  // A final line break ends the last line; it does not start another one.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace lumora
