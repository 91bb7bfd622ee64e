#pragma once

// The two failures of the HTTP transport: a request that could not be carried out, and a
// compressed reply that could not be decoded.

#include <QString>

#include "common/base/exception.h"

namespace lumora {

// A request failed. ApiName says at which step ("WinHttpConnect", "WinHttpReadData", ...),
// ErrorCode is the transport's own error number (a libcurl CURLcode).
class TWinHttpException : public Exception {
 public:
  // The message is "<api>(<code>): <text>", or "<api> error(<code>)." when there is no text.
  TWinHttpException(QString apiName, int errorCode, const QString& text = {});

  const QString& ApiName() const noexcept { return apiName_; }
  int ErrorCode() const noexcept { return errorCode_; }
  const char* ClassName() const noexcept override { return "TWinHttpException"; }

 private:
  QString apiName_;
  int errorCode_;
};

// A gzip or deflate reply was corrupt or cut short.
class TGzipException : public Exception {
 public:
  TGzipException();
  const char* ClassName() const noexcept override { return "TGzipException"; }
};

}  // namespace lumora
