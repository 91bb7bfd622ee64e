/*
 * Sets owner-only permissions through Qt, both on folders it creates and on whole existing trees.
 */
#include "system/ownerfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace lumora::sys {

bool ForceOwnerOnlyFolder(const QString& path) {
  if (path.isEmpty()) return false;
  const QString folder = QDir::cleanPath(QDir(path).absolutePath());
  QStringList missing;
  // Walks up from the folder, collecting each path that does not exist yet with the outermost
  // first. Only the folders that mkpath then creates, plus the target, get the folder mode. The
  // walk stops at the root, whose parent is itself.
  for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath()) {
    missing.prepend(f);
    if (QFileInfo(f).absolutePath() == f) break;
  }
  if (!QDir().mkpath(folder)) return false;
  for (const QString& created : missing) QFile::setPermissions(created, kOwnerOnlyFolder);
  QFile::setPermissions(folder, kOwnerOnlyFolder);
  return QFileInfo(folder).isDir();
}

void MakeTreeOwnerOnly(const QString& path) {
  const QFileInfo root(path);
  // A path that is not a folder, or a link to a folder, is left untouched.
  if (!root.isDir() || root.isSymLink()) return;
  QFile::setPermissions(path, kOwnerOnlyFolder);
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    // Links are skipped, so whatever they point to keeps its permissions.
    if (entry.isSymLink()) continue;
    QFile::setPermissions(entry.filePath(), entry.isDir() ? kOwnerOnlyFolder : kOwnerOnlyFile);
  }
}

}  // namespace lumora::sys
