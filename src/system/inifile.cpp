#include "system/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <cerrno>

#include "system/filelock.h"

namespace lumora::sys {

namespace {

// Replaces the file at path with content, owner-only, so that a reader sees the old or the new
// whole file: the content goes into an unnamed file of the folder, is synced, takes the name
// "<file>.lumora-new" and is renamed over the file. The caller holds the folder's lock, so that
// name is no other writer's: a write that a kill cut short between the naming and the rename
// leaves at most that one file, which the next write replaces.
bool ReplaceWholeFile(const QString& path, const QByteArray& content) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temp = target + ".lumora-new";
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  constexpr mode_t kMode = S_IRUSR | S_IWUSR;
  ::unlink(temp.constData());
  bool named = false;
  int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kMode);
  if (fd < 0) {  // a file system without unnamed files
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kMode);
    named = true;
  }
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, kMode) == 0;
  for (qsizetype done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += n;
  }
  ok = ok && ::fsync(fd) == 0;
  if (ok && !named) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    ok = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0;
    named = ok;
  }
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.constData(), target.constData()) == 0;
  if (!ok && named) ::unlink(temp.constData());
  return ok;
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }

QByteArray TrimBlanks(const QByteArray& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlankByte(text[begin])) ++begin;
  while (end > begin && IsBlankByte(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HoldsLineBreakOrNul(const QByteArray& text) {
  return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

}  // namespace

TIniFile::TIniFile(QString filePath, TCharset charset) : path_(std::move(filePath)), charset_(charset) {}

TIniFile::TStamp TIniFile::StampOf(const QString& path) {
  TStamp stamp;
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    // Only a missing file is known to be empty; any other failure leaves the content
    // unknown, and the read that follows reports it.
    stamp.exists = !(errno == ENOENT || errno == ENOTDIR);
    return stamp;
  }
  stamp.exists = true;
  stamp.device = static_cast<quint64>(st.st_dev);
  stamp.inode = static_cast<quint64>(st.st_ino);
  stamp.size = static_cast<qint64>(st.st_size);
  stamp.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ctimeNs = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

qsizetype TIniFile::CharLength(const QByteArray& text, qsizetype pos) const {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (charset_ == TCharset::Gbk && b >= 0x81 && b <= 0xFE && pos + 1 < text.size()) return 2;
  return 1;
}

qsizetype TIniFile::FindChar(const QByteArray& text, char c, qsizetype from) const {
  for (qsizetype i = from; i < text.size(); i += CharLength(text, i)) {
    if (text[i] == c) return i;
  }
  return -1;
}

bool TIniFile::NamesEqual(const QByteArray& a, const QByteArray& b) const {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size();) {
    const qsizetype len = CharLength(a, i);
    if (len == 2) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
    } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
    i += len;
  }
  return true;
}

TIniFile::TLine TIniFile::ParseLine(QByteArray text) const {
  TLine line;
  line.text = std::move(text);
  const QByteArray& t = line.text;
  qsizetype i = 0;
  while (i < t.size() && IsBlankByte(t[i])) ++i;
  if (i == t.size() || t[i] == ';') return line;
  if (t[i] == '[') {
    const qsizetype close = FindChar(t, ']', i + 1);
    if (close >= 0) {
      line.kind = TLine::Kind::Section;
      line.name = TrimBlanks(t.mid(i + 1, close - i - 1));
    }
    return line;
  }
  const qsizetype eq = FindChar(t, '=', i);
  if (eq >= 0) {
    line.kind = TLine::Kind::Entry;
    line.name = TrimBlanks(t.mid(i, eq - i));
    line.valueStart = eq + 1;
  }
  return line;
}

void TIniFile::Parse(const QByteArray& content) const {
  lines_.clear();
  bom_ = content.startsWith(kUtf8Bom);
  crlf_ = content.contains("\r\n");
  const QByteArray body = bom_ ? content.mid(kUtf8Bom.size()) : content;
  qsizetype start = 0;
  while (start < body.size()) {
    qsizetype end = body.indexOf('\n', start);
    const qsizetype next = end < 0 ? body.size() : end + 1;
    if (end < 0) end = body.size();
    qsizetype len = end - start;
    if (len > 0 && body[start + len - 1] == '\r') --len;
    lines_.push_back(ParseLine(body.mid(start, len)));
    start = next;
  }
}

void TIniFile::RefreshLocked() const {
  const TStamp now = StampOf(path_);
  if (loaded_ && now == stamp_) return;
  loaded_ = true;
  stamp_ = now;
  lines_.clear();
  readFailed_ = false;
  crlf_ = false;
  bom_ = false;
  if (!now.exists) return;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    readFailed_ = true;
    return;
  }
  const QByteArray content = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    readFailed_ = true;
    return;
  }
  Parse(content);
}

qsizetype TIniFile::FindSection(const TLines& lines, const QByteArray& section) const {
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
    if (lines[i].kind == TLine::Kind::Section && NamesEqual(lines[i].name, section)) return i;
  }
  return -1;
}

qsizetype TIniFile::FindEntry(const TLines& lines, const QByteArray& section, const QByteArray& key) const {
  // A section may appear more than once; the first matching key of any of its parts wins.
  bool inSection = false;
  for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
    const TLine& line = lines[i];
    if (line.kind == TLine::Kind::Section) {
      inSection = NamesEqual(line.name, section);
    } else if (inSection && line.kind == TLine::Kind::Entry && NamesEqual(line.name, key)) {
      return i;
    }
  }
  return -1;
}

qsizetype TIniFile::SectionEnd(const TLines& lines, qsizetype sectionLine) {
  qsizetype next = sectionLine + 1;
  while (next < static_cast<qsizetype>(lines.size()) && lines[next].kind != TLine::Kind::Section) ++next;
  // New keys go after the section's last non-blank line, so the blank line that separates
  // it from the next section stays where it is.
  while (next > sectionLine + 1 && TrimBlanks(lines[next - 1].text).isEmpty()) --next;
  return next;
}

bool TIniFile::EndsWithLeadByte(const QByteArray& name) const {
  qsizetype last = 0;
  for (qsizetype i = 0; i < name.size(); i += CharLength(name, i)) last = i;
  const auto b = static_cast<unsigned char>(name[last]);
  return charset_ == TCharset::Gbk && last == name.size() - 1 && b >= 0x81 && b <= 0xFE;
}

bool TIniFile::ValidSectionName(const QByteArray& section) const {
  const QByteArray name = TrimBlanks(section);
  return !name.isEmpty() && !HoldsLineBreakOrNul(name) && FindChar(name, ']', 0) < 0 &&
         !EndsWithLeadByte(name);
}

bool TIniFile::ValidKeyName(const QByteArray& key) const {
  const QByteArray name = TrimBlanks(key);
  return !name.isEmpty() && !HoldsLineBreakOrNul(name) && FindChar(name, '=', 0) < 0 && name[0] != '[' &&
         name[0] != ';' && !EndsWithLeadByte(name);
}

std::optional<QByteArray> TIniFile::Value(const QByteArray& section, const QByteArray& key) const {
  QMutexLocker lock(&mutex_);
  RefreshLocked();
  const qsizetype i = FindEntry(lines_, TrimBlanks(section), TrimBlanks(key));
  if (i < 0) return std::nullopt;
  QByteArray value = TrimBlanks(lines_[i].text.mid(lines_[i].valueStart));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.mid(1, value.size() - 2);
  return value;
}

QByteArray TIniFile::ReadString(const QByteArray& section, const QByteArray& key,
                                const QByteArray& defaultValue) const {
  return Value(section, key).value_or(defaultValue);
}

bool TIniFile::ValueExists(const QByteArray& section, const QByteArray& key) const {
  return Value(section, key).has_value();
}

bool TIniFile::SectionExists(const QByteArray& section) const {
  QMutexLocker lock(&mutex_);
  RefreshLocked();
  return FindSection(lines_, TrimBlanks(section)) >= 0;
}

bool TIniFile::CommitLocked(TLines lines) {
  QByteArray content;
  if (bom_) content += kUtf8Bom;
  const QByteArray eol = crlf_ ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
  for (const TLine& line : lines) content += line.text + eol;

  // The file that replaces the old one is owner-only whatever the old one was: settings hold
  // protected values.
  if (!ReplaceWholeFile(path_, content)) return false;
  lines_ = std::move(lines);
  stamp_ = StampOf(path_);
  return true;
}

bool TIniFile::WriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value) {
  if (!ValidSectionName(section) || !ValidKeyName(key) || HoldsLineBreakOrNul(value)) return false;
  const QByteArray sectionName = TrimBlanks(section);
  const QByteArray keyName = TrimBlanks(key);

  QMutexLocker lock(&mutex_);
  // Another process may have changed the file since it was last read: read it again under the
  // lock, so that its change is kept.
  const TFolderLock folderLock(QFileInfo(path_).absolutePath());
  RefreshLocked();
  if (readFailed_) return false;
  TLines lines = lines_;
  if (const qsizetype entry = FindEntry(lines, sectionName, keyName); entry >= 0) {
    // The key keeps the spelling it has in the file.
    lines[entry] = ParseLine(lines[entry].name + '=' + value);
  } else if (const qsizetype sectionLine = FindSection(lines, sectionName); sectionLine >= 0) {
    lines.insert(lines.begin() + SectionEnd(lines, sectionLine), ParseLine(keyName + '=' + value));
  } else {
    if (!lines.empty() && !TrimBlanks(lines.back().text).isEmpty()) lines.push_back(ParseLine({}));
    lines.push_back(ParseLine('[' + sectionName + ']'));
    lines.push_back(ParseLine(keyName + '=' + value));
  }
  return CommitLocked(std::move(lines));
}

bool TIniFile::AddSection(const QByteArray& section) {
  if (!ValidSectionName(section)) return false;
  const QByteArray sectionName = TrimBlanks(section);

  QMutexLocker lock(&mutex_);
  const TFolderLock folderLock(QFileInfo(path_).absolutePath());
  RefreshLocked();
  if (FindSection(lines_, sectionName) >= 0) return true;
  if (readFailed_) return false;
  TLines lines = lines_;
  if (!lines.empty() && !TrimBlanks(lines.back().text).isEmpty()) lines.push_back(ParseLine({}));
  lines.push_back(ParseLine('[' + sectionName + ']'));
  return CommitLocked(std::move(lines));
}

}  // namespace lumora::sys
