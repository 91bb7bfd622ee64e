#include "common/base/report.h"

#include <cstdio>
#include <mutex>

#include "common/base/exception.h"
#include "common/log/secretnames.h"

namespace lumora {

namespace {

void WriteToStandardError(const QString& line) {
  const QByteArray bytes = line.toLocal8Bit() + '\n';
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fflush(stderr);
}

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

TDebugOutputSink& Sink() {
  static TDebugOutputSink sink = WriteToStandardError;
  return sink;
}

}  // namespace

void DebugOutput(const QString& line) {
  TDebugOutputSink sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = Sink();
  }
  // Called outside the lock so that a sink may itself report. An address or reply in the
  // line keeps no credential (a page address carries the password digest in "pass").
  sink(WithoutSecretsInText(line));
}

TDebugOutputSink SetDebugOutputSink(TDebugOutputSink sink) {
  if (!sink) sink = WriteToStandardError;
  std::lock_guard<std::mutex> lock(SinkMutex());
  std::swap(Sink(), sink);
  return sink;
}

QString ExceptionClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return QString::fromLatin1(own->ClassName());
  return QStringLiteral("Exception");
}

QString ExceptionMessage(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return QString::fromUtf8(e.what());
}

void ReportException(const QString& tag, const std::exception& e) {
  if (tag.isEmpty())
    DebugOutput(ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e));
  else
    DebugOutput(tag + QLatin1Char('(') + ExceptionClassName(e) + QStringLiteral("): ") + ExceptionMessage(e));
}

}  // namespace lumora
