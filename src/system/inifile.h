#pragma once

// A profile (INI) file with the semantics of the Windows profile functions, at byte level:
// sections and keys match without regard to ASCII case, a missing key yields the caller's
// default, values are read without their surrounding blanks and without one pair of
// enclosing double quotes, and lines that are neither sections nor keys are kept as they
// are. Every change goes to disk at once, through a temporary file that replaces the old
// one, so a crash never leaves half a file behind. A change reads the file again and writes
// it under a lock of the file's folder, so changes from other processes and other handles of
// the same file are never lost.

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <optional>
#include <vector>

namespace lumora::sys {

class TIniFile {
 public:
  // How multi-byte characters look in the file. In GBK a byte from 0x81 on starts a
  // two-byte character whose second byte may be an ASCII letter or "]": such pairs are
  // neither case-folded nor taken for syntax. UTF-8 needs no such care.
  enum class TCharset { Gbk, Utf8 };

  explicit TIniFile(QString filePath, TCharset charset = TCharset::Gbk);
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const QString& FilePath() const { return path_; }

  // The value, trimmed and unquoted; nullopt when the section or key is missing or the
  // file cannot be read.
  std::optional<QByteArray> Value(const QByteArray& section, const QByteArray& key) const;
  QByteArray ReadString(const QByteArray& section, const QByteArray& key,
                        const QByteArray& defaultValue) const;
  bool ValueExists(const QByteArray& section, const QByteArray& key) const;
  bool SectionExists(const QByteArray& section) const;

  // Each returns false when nothing was written: a name or value that the file format
  // cannot hold (line breaks, NUL, "]" in a section name, "=" in a key), a file that exists
  // but cannot be read (rewriting it would lose its content), or a failed write.
  bool WriteString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
  // Adds an empty section when it is missing; true when the section exists afterwards.
  bool AddSection(const QByteArray& section);

 private:
  struct TLine {
    enum class Kind { Other, Section, Entry };
    Kind kind = Kind::Other;
    QByteArray text;           // the line as stored, without its line break
    QByteArray name;           // section name or key, without surrounding blanks
    qsizetype valueStart = 0;  // Entry: first byte after "="
  };
  struct TStamp {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const TStamp&) const = default;
  };

  using TLines = std::vector<TLine>;

  void RefreshLocked() const;
  void Parse(const QByteArray& content) const;
  TLine ParseLine(QByteArray text) const;
  bool CommitLocked(TLines lines);
  qsizetype CharLength(const QByteArray& text, qsizetype pos) const;
  qsizetype FindChar(const QByteArray& text, char c, qsizetype from) const;
  bool NamesEqual(const QByteArray& a, const QByteArray& b) const;
  qsizetype FindSection(const TLines& lines, const QByteArray& section) const;
  qsizetype FindEntry(const TLines& lines, const QByteArray& section, const QByteArray& key) const;
  static qsizetype SectionEnd(const TLines& lines, qsizetype sectionLine);
  // GBK: the name's last byte starts a double-byte character, which would take the "]" or
  // "=" written behind the name as its second byte. name is not empty.
  bool EndsWithLeadByte(const QByteArray& name) const;
  bool ValidSectionName(const QByteArray& section) const;
  bool ValidKeyName(const QByteArray& key) const;
  static TStamp StampOf(const QString& path);

  const QString path_;
  const TCharset charset_;
  mutable QMutex mutex_;
  mutable std::vector<TLine> lines_;
  mutable TStamp stamp_;
  mutable bool loaded_ = false;
  mutable bool readFailed_ = false;  // the file exists but its content is unknown
  mutable bool crlf_ = false;
  mutable bool bom_ = false;
};

}  // namespace lumora::sys
