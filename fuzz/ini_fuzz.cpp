// The INI parser over any file content, in both charsets. A value written to a section and key
// reads back as written, and every other key keeps the value it had (the rewrite keeps the
// rest of the file as it was).

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzzcheck.h"
#include "system/inifile.h"

using lumora::fuzz::Require;
using lumora::sys::TIniFile;

namespace {

// The path is built once per process and reused by every input; the process id in the name keeps
// parallel fuzzing processes off each other's file.
QString FilePath() {
  static const QString path = []() -> QString {
    // /dev/shm, when present, keeps the file in memory; otherwise the system temporary directory
    // is used.
    const QString dir =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return dir + QStringLiteral("/lumora-fuzz-ini-") + QString::number(qint64(::getpid())) +
           QStringLiteral(".ini");
  }();
  return path;
}

QByteArray Alphanumeric(QByteArray text) {
  // Drops every byte but ASCII letters and digits; an input with none gives an empty value, which
  // is still written and checked.
  text.removeIf(
      [](char c) { return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const TIniFile::TCharset charset = in.ConsumeBool() ? TIniFile::TCharset::Gbk : TIniFile::TCharset::Utf8;
  const QByteArray section = lumora::fuzz::Bytes(in.ConsumeRandomLengthString(8));
  const QByteArray key = lumora::fuzz::Bytes(in.ConsumeRandomLengthString(8));
  const QByteArray otherSection = lumora::fuzz::Bytes(in.ConsumeRandomLengthString(8));
  const QByteArray otherKey = lumora::fuzz::Bytes(in.ConsumeRandomLengthString(8));
  const QByteArray value = Alphanumeric(lumora::fuzz::Bytes(in.ConsumeRandomLengthString(12)));
  const QByteArray content = lumora::fuzz::Bytes(in.ConsumeRemainingBytesAsString());

  QFile file(FilePath());
  Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size(),
          "the fuzz file is written");
  file.close();

  // The other key's value is read before the write, from a TIniFile that is destroyed before the
  // writing one opens the file.
  const std::optional<QByteArray> otherBefore = [&] {
    const TIniFile ini(FilePath(), charset);
    (void)ini.SectionExists(section);
    Require(ini.Value(section, key).has_value() == ini.ValueExists(section, key),
            "ValueExists agrees with Value");
    return ini.Value(otherSection, otherKey);
  }();

  TIniFile ini(FilePath(), charset);
  // When WriteString refuses the write, the checks are skipped and only the cleanup runs.
  if (ini.WriteString(section, key, value)) {
    Require(ini.Value(section, key) == value, "a written value reads back");
    Require(ini.SectionExists(section), "the written section exists");
    // A fresh instance rereads the file, so this checks what reached disk, not the writer's
    // memory.
    const TIniFile fresh(FilePath(), charset);
    Require(fresh.Value(section, key) == value, "a written value reads back from the file");
    // The other section and key may name the written entry, which then reads the new value; a
    // value equal to the new one is accepted for that case.
    const bool sameKey = fresh.Value(otherSection, otherKey) == value;
    Require(sameKey || fresh.Value(otherSection, otherKey) == otherBefore, "other keys keep their values");
  }
  QFile::remove(FilePath());
  return 0;
}
