/*
 * Wraps libzip handles in move-only owners that free them on destruction. TSkinArchive opens a ZIP
 * over a QByteArray it keeps as a member and reads entries by name. Open builds a buffer source
 * and hands it to zip_open_from_source, releasing it from its holder only on success. Extract
 * locates, stats, opens and reads one entry, and Entries lists the names.
 */
#include "forms/controls/skinarchive.h"

#include <zip.h>

namespace lumora {

TZipSourceHolder::~TZipSourceHolder() {
  if (source_) zip_source_free(source_);
}

TZipSourceHolder& TZipSourceHolder::operator=(TZipSourceHolder&& other) noexcept {
  if (this != &other) {
    // The held handle is freed before the other's is taken, so move-assignment leaks nothing.
    if (source_) zip_source_free(source_);
    source_ = std::exchange(other.source_, nullptr);
  }
  return *this;
}

TZipArchiveHolder::~TZipArchiveHolder() {
  // Read only: nothing to write back.
  if (archive_) zip_discard(archive_);
}

TZipArchiveHolder& TZipArchiveHolder::operator=(TZipArchiveHolder&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    archive_ = std::exchange(other.archive_, nullptr);
  }
  return *this;
}

TZipFileHolder::~TZipFileHolder() {
  if (file_) zip_fclose(file_);
}

std::optional<TSkinArchive> TSkinArchive::Open(const QByteArray& data, QString* error) {
  zip_error_t zipError;
  zip_error_init(&zipError);
  // fail puts the step name and libzip's message into error when one is given, then releases
  // zipError.
  const auto fail = [&](const char* what) -> std::optional<TSkinArchive> {
    if (error)
      *error = QString::fromLatin1(what) + QStringLiteral(": ") +
               QString::fromLocal8Bit(zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    return std::nullopt;
  };
  if (data.isEmpty()) {
    // libzip reads no bytes as an empty archive; a skin resource without bytes is broken.
    if (error) *error = QStringLiteral("no archive data");
    return std::nullopt;
  }
  TSkinArchive archive;
  // The buffer source points into archive.data_, which the archive holds; freep 0 means libzip
  // never frees those bytes.
  archive.data_ = data;
  TZipSourceHolder source(
      zip_source_buffer_create(archive.data_.constData(), zip_uint64_t(archive.data_.size()), 0, &zipError));
  if (!source.get()) return fail("zip source");
  zip_t* opened = zip_open_from_source(source.get(), ZIP_RDONLY, &zipError);
  // If opening fails, the source is still in its holder and is freed on return.
  if (!opened) return fail("zip archive");
  source.release();  // the archive owns it now
  archive.archive_ = TZipArchiveHolder(opened);
  zip_error_fini(&zipError);
  return archive;
}

std::optional<QByteArray> TSkinArchive::Extract(const QString& entry) const {
  zip_t* za = archive_.get();
  if (!za) return std::nullopt;
  const QByteArray name = entry.toUtf8();
  // The lookup ignores case and guesses the name encoding, as Entries does when it lists names.
  const zip_int64_t index = zip_name_locate(za, name.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  // An entry without a known size is refused, because the buffer is sized from it.
  if (zip_stat_index(za, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return std::nullopt;
  // The skin is the program's own, but a size past what a picture can be is not trusted.
  constexpr zip_uint64_t kMaxEntry = 64u << 20;
  if (st.size > kMaxEntry) return std::nullopt;
  TZipFileHolder file(zip_fopen_index(za, zip_uint64_t(index), 0));
  if (!file.get()) return std::nullopt;
  QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const zip_int64_t n = zip_fread(file.get(), bytes.data() + done, zip_uint64_t(bytes.size() - done));
    // A failed or empty read before the buffer is full fails the whole extraction rather than
    // returning part of the bytes.
    if (n <= 0) return std::nullopt;
    done += qsizetype(n);
  }
  return bytes;
}

QStringList TSkinArchive::Entries() const {
  QStringList names;
  zip_t* za = archive_.get();
  if (!za) return names;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  // Names libzip cannot return are skipped, so the list may be shorter than the count.
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char* name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
      names << QString::fromUtf8(name);
  return names;
}

}  // namespace lumora
