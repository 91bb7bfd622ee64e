/*
 * Implements the TOP logs on two TLogFile objects, with both switches off until set. Here the
 * caller supplies the record time. The whole URL goes through WithoutSecretsInText, since its
 * query may carry credentials. The separate request text is cut by WithoutSecretValues without a
 * path, so only parameters that are secret on every path are blanked there.
 */
#include "common/log/toplog.h"

#include <atomic>

#include "common/base/report.h"
#include "common/log/logfile.h"
#include "common/log/secretnames.h"
#include "common/text/codepage.h"

namespace lumora {

namespace {

TLogFile& RequestLog() {
  // The lock tags match those of the platform logs, so a failure to open either kind of log is
  // reported under the same tag.
  static TLogFile log(QStringLiteral("TOPRequest.log"), QStringLiteral("LockRequestLog"));
  return log;
}

TLogFile& ErrorLog() {
  static TLogFile log(QStringLiteral("TOPError.log"), QStringLiteral("LockErrorLog"));
  return log;
}

std::atomic<bool> requestLogEnabled{false};
std::atomic<bool> errorLogEnabled{false};

QByteArray RecordHead(const QDateTime& time, const QString& url, const QByteArray& request) {
  QByteArray head = TOPTimeText(time) + "\r\n" + WideToSys(WithoutSecretsInText(url)) + "\r\n";
  if (!request.isEmpty()) head += WithoutSecretValues(request) + "\r\n";
  return head;
}

void WriteReplyRecord(TLogFile& log, const QString& tag, const QDateTime& time, const QString& url,
                      const QByteArray& request, const QString& reply) {
  try {
    log.Append(RecordHead(time, url, request) + WideToSys(WithoutSecretElements(reply)) + "\r\n\r\n", tag);
  } catch (const std::exception& e) {
    ReportException(tag, e);
  }
}

}  // namespace

void SetTOPRequestLogFile(const QString& path) { RequestLog().SetPath(path); }
void SetTOPErrorLogFile(const QString& path) { ErrorLog().SetPath(path); }
QString TOPRequestLogFile() { return RequestLog().Path(); }
QString TOPErrorLogFile() { return ErrorLog().Path(); }

void SetTOPRequestLogEnabled(bool enabled) { requestLogEnabled = enabled; }
bool TOPRequestLogEnabled() { return requestLogEnabled; }
void SetTOPErrorLogEnabled(bool enabled) { errorLogEnabled = enabled; }
bool TOPErrorLogEnabled() { return errorLogEnabled; }

void LogTOPRequest(const QDateTime& time, const QString& url, const QByteArray& request,
                   const QString& reply) {
  WriteReplyRecord(RequestLog(), QStringLiteral("LogTOPRequest"), time, url, request, reply);
}

void LogTOPError(const QDateTime& time, const QString& url, const QByteArray& request, const QString& reply) {
  WriteReplyRecord(ErrorLog(), QStringLiteral("LogTOPError"), time, url, request, reply);
}

void LogTOPException(const QDateTime& time, const QString& url, const QByteArray& request,
                     const std::exception& error) {
  const QString tag = QStringLiteral("LogTOPException");
  try {
    const QString what =
        ExceptionClassName(error) + QLatin1Char('(') + ExceptionMessage(error) + QLatin1Char(')');
    // The extra CR LF leaves an empty line between the head and the exception text, which sets
    // exception records apart from reply records.
    ErrorLog().Append(
        RecordHead(time, url, request) + "\r\n" + WideToSys(WithoutSecretsInText(what)) + "\r\n\r\n", tag);
  } catch (const std::exception& e) {
    ReportException(tag, e);
  }
}

QByteArray TOPTimeText(const QDateTime& localTime) {
  // The pattern pads every field and uses the 24-hour HH. toLatin1 loses nothing because the
  // result holds only digits and separators.
  return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

}  // namespace lumora
