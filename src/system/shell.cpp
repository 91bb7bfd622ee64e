#include "system/shell.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace lumora::sys {

namespace {

QMutex g_openerMutex;
QString g_opener;

QString Opener() {
  QMutexLocker lock(&g_openerMutex);
  return g_opener.isEmpty() ? QStringLiteral("xdg-open") : g_opener;
}

bool HasUrlScheme(const QString& text) {
  // Two letters at least, so that a drive-letter path is not taken for a scheme.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
  return scheme.match(text).hasMatch();
}

// The escapes every string value of a desktop entry takes.
QString EscapeDesktopString(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\':
        out += QLatin1String("\\\\");
        break;
      case '\n':
        out += QLatin1String("\\n");
        break;
      case '\r':
        out += QLatin1String("\\r");
        break;
      case '\t':
        out += QLatin1String("\\t");
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString Location(QStandardPaths::StandardLocation location) {
  QString path = QStandardPaths::writableLocation(location);
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

}  // namespace

void SetShellOpener(const QString& program) {
  QMutexLocker lock(&g_openerMutex);
  g_opener = program;
}

bool ShellOpen(const QString& target) {
  if (target.isEmpty()) return false;
  // A relative path becomes absolute, so that no target can start with "-" and be read
  // as an option of the opener.
  const QString argument = HasUrlScheme(target) ? target : QFileInfo(target).absoluteFilePath();
  return QProcess::startDetached(Opener(), {argument});
}

bool IsWebAddress(const QString& url) {
  const QUrl parsed(url.trimmed(), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  const QString scheme = parsed.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenWebAddress(const QString& url) {
  if (!IsWebAddress(url)) {
    // The scheme only: an address may carry a password digest.
    qDebug() << "link not opened: not an http or https address, scheme" << QUrl(url.trimmed()).scheme();
    return false;
  }
  return ShellOpen(url.trimmed());
}

QString SpecialFolder(TSpecialFolder folder) {
  switch (folder) {
    case TSpecialFolder::Desktop:
      return Location(QStandardPaths::DesktopLocation);
    case TSpecialFolder::Documents:
      return Location(QStandardPaths::DocumentsLocation);
    case TSpecialFolder::Pictures:
      return Location(QStandardPaths::PicturesLocation);
    case TSpecialFolder::Downloads:
      return Location(QStandardPaths::DownloadLocation);
    case TSpecialFolder::AppData:
      return Location(QStandardPaths::GenericDataLocation);
    case TSpecialFolder::LocalAppData:
      return Location(QStandardPaths::GenericCacheLocation);
    case TSpecialFolder::Programs:
      return Location(QStandardPaths::ApplicationsLocation);
    case TSpecialFolder::Startup: {
      const QString config = Location(QStandardPaths::GenericConfigLocation);
      return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
    }
    case TSpecialFolder::Temp:
      return Location(QStandardPaths::TempLocation);
    case TSpecialFolder::Home:
      return Location(QStandardPaths::HomeLocation);
  }
  return {};
}

QString ShortcutSuffix() { return QStringLiteral(".desktop"); }

QString DesktopExecValue(const QString& program) {
  // The program is always quoted; inside the quotes ", `, $ and \ take a backslash. The
  // string escapes of the whole value come on top (so a backslash ends up as four), and
  // "%" is doubled because it starts a field code.
  QString quoted = QStringLiteral("\"");
  for (const QChar c : program) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
  }
  quoted += QLatin1Char('"');
  return EscapeDesktopString(quoted).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

bool CreateShortcut(const QString& target, const QString& description, const QString& linkPath) {
  const QFileInfo targetInfo(target);
  const QString name = description.isEmpty() ? targetInfo.completeBaseName() : description;
  QString entry = QStringLiteral("[Desktop Entry]\n");
  entry += QStringLiteral("Type=Application\n");
  entry += QStringLiteral("Name=") + EscapeDesktopString(name) + QLatin1Char('\n');
  if (!description.isEmpty())
    entry += QStringLiteral("Comment=") + EscapeDesktopString(description) + QLatin1Char('\n');
  entry += QStringLiteral("Exec=") + DesktopExecValue(targetInfo.absoluteFilePath()) + QLatin1Char('\n');
  entry += QStringLiteral("Path=") + EscapeDesktopString(targetInfo.absolutePath()) + QLatin1Char('\n');
  entry += QStringLiteral("Terminal=false\n");

  QSaveFile file(linkPath);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = entry.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) return false;
  // Desktops start a launcher on the desktop only when it is marked executable.
  QFile::setPermissions(linkPath, QFile::permissions(linkPath) | QFile::ExeOwner | QFile::ExeUser);
  return true;
}

}  // namespace lumora::sys
