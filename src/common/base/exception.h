#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace lumora {

// The general exception kind of the program. Subclasses (transport, gzip, ...) name
// themselves through ClassName(), which the logs and ReportException write out.
class Exception : public std::exception {
 public:
  explicit Exception(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
  const QString& Message() const noexcept { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString message_;
  QByteArray what_;
};

}  // namespace lumora
