#pragma once

// A skin archive: a ZIP read in place from memory (the skin's program resource), from which
// entries are extracted on demand.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

struct zip;
struct zip_source;
struct zip_file;

namespace lumora {

// Owners of libzip handles.
class TZipSourceHolder {
 public:
  explicit TZipSourceHolder(zip_source* source = nullptr) noexcept : source_(source) {}
  ~TZipSourceHolder();
  TZipSourceHolder(TZipSourceHolder&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  TZipSourceHolder& operator=(TZipSourceHolder&& other) noexcept;
  TZipSourceHolder(const TZipSourceHolder&) = delete;
  TZipSourceHolder& operator=(const TZipSourceHolder&) = delete;

  zip_source* get() const noexcept { return source_; }
  // Hands the source over (an archive opened on it owns it from then on).
  zip_source* release() noexcept { return std::exchange(source_, nullptr); }

 private:
  zip_source* source_;
};

class TZipArchiveHolder {
 public:
  explicit TZipArchiveHolder(zip* archive = nullptr) noexcept : archive_(archive) {}
  ~TZipArchiveHolder();
  TZipArchiveHolder(TZipArchiveHolder&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}
  TZipArchiveHolder& operator=(TZipArchiveHolder&& other) noexcept;
  TZipArchiveHolder(const TZipArchiveHolder&) = delete;
  TZipArchiveHolder& operator=(const TZipArchiveHolder&) = delete;

  zip* get() const noexcept { return archive_; }

 private:
  zip* archive_;
};

class TZipFileHolder {
 public:
  explicit TZipFileHolder(zip_file* file = nullptr) noexcept : file_(file) {}
  ~TZipFileHolder();
  TZipFileHolder(TZipFileHolder&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  TZipFileHolder& operator=(TZipFileHolder&&) = delete;
  TZipFileHolder(const TZipFileHolder&) = delete;
  TZipFileHolder& operator=(const TZipFileHolder&) = delete;

  zip_file* get() const noexcept { return file_; }

 private:
  zip_file* file_;
};

class TSkinArchive {
 public:
  // Opens the archive over data without copying it; data must stay unchanged while the
  // archive is open (resource memory does). Nothing when the data is not a ZIP archive.
  static std::optional<TSkinArchive> Open(const QByteArray& data, QString* error = nullptr);

  // The entry's bytes; entry names are compared without case, "/" separates folders.
  // Nothing when the archive has no such entry or it cannot be read.
  std::optional<QByteArray> Extract(const QString& entry) const;
  QStringList Entries() const;

 private:
  TSkinArchive() = default;

  QByteArray data_;  // keeps the memory the archive reads alive
  TZipArchiveHolder archive_;
};

}  // namespace lumora
