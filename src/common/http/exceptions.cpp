/*
 * Builds the messages of the transport exceptions: a failed request names its step and error code,
 * with curl's text appended when there is any.
 */
#include "common/http/exceptions.h"

namespace lumora {

namespace {

QString FormatMessage(const QString& apiName, int errorCode, const QString& text) {
  // For example, ("WinHttpConnect", 7, "") gives "WinHttpConnect error(7).".
  if (text.isEmpty()) return QStringLiteral("%1 error(%2).").arg(apiName).arg(errorCode);
  return QStringLiteral("%1(%2): %3").arg(apiName).arg(errorCode).arg(text);
}

}  // namespace

TWinHttpException::TWinHttpException(QString apiName, int errorCode, const QString& text)
    : Exception(FormatMessage(apiName, errorCode, text)),
      apiName_(std::move(apiName)),
      errorCode_(errorCode) {}

TGzipException::TGzipException() : Exception(QStringLiteral("invalid gzip stream.")) {}

}  // namespace lumora
