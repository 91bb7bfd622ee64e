/*
 * Implements the platform request and error logs on two TLogFile objects. Each writer builds a
 * record head from the time stamp, the address and the query stripped of secret values. It then
 * appends the cleaned reply or exception text in the system code page. Any exception on the way is
 * reported, never thrown. The time comes from a replaceable clock guarded by its own mutex. The
 * enable switches are atomics that only callers read.
 */
#include "common/log/platformlog.h"

#include <atomic>
#include <mutex>

#include "common/base/report.h"
#include "common/log/logfile.h"
#include "common/log/secretnames.h"
#include "common/text/codepage.h"

namespace lumora {

namespace {

// A function-local static is built on first use, and its initialisation is thread-safe, so any
// thread may write the first record.
TLogFile& RequestLog() {
  static TLogFile log(QStringLiteral("myapi.log"), QStringLiteral("LockRequestLog"));
  return log;
}

TLogFile& ErrorLog() {
  static TLogFile log(QStringLiteral("myapi_error.log"), QStringLiteral("LockErrorLog"));
  return log;
}

std::atomic<bool> requestLogEnabled{false};
std::atomic<bool> errorLogEnabled{true};

QDateTime SystemNow() { return QDateTime::currentDateTime(); }

std::mutex& ClockMutex() {
  static std::mutex mutex;
  return mutex;
}

TLogClock& Clock() {
  static TLogClock clock = SystemNow;
  return clock;
}

// The clock is copied under the mutex and called outside it, so a slow clock never holds the lock
// and SetLogClock may swap it meanwhile.
QDateTime Now() {
  TLogClock clock;
  {
    std::lock_guard<std::mutex> lock(ClockMutex());
    clock = Clock();
  }
  return clock();
}

// Everything up to and including the line break after the request line or its query.
QByteArray RecordHead(const QString& host, const QString& path, const QByteArray& query, int port) {
  QByteArray head = LogTimeStamp(Now());
  head += " http://";
  head += WideToSys(host);
  if (port != 80) head += ':' + QByteArray::number(port);
  head += WideToSys(path);
  // The path is passed along so that parameters secret only on one path, such as "p" on "/login",
  // are also cut to "name=".
  if (!query.isEmpty()) head += "\r\n" + WithoutSecretValues(query, path);
  head += "\r\n";
  return head;
}

void WriteReplyRecord(TLogFile& log, const QString& writeTag, const QString& host, const QString& path,
                      const QByteArray& query, const QString& reply, int port) {
  try {
    log.Append(RecordHead(host, path, query, port) + WideToSys(WithoutSecretElements(reply)) + "\r\n\r\n",
               writeTag);
  } catch (const std::exception& e) {
    ReportException(writeTag, e);
  }
}

}  // namespace

void SetRequestLogFile(const QString& path) { RequestLog().SetPath(path); }
void SetErrorLogFile(const QString& path) { ErrorLog().SetPath(path); }
QString RequestLogFile() { return RequestLog().Path(); }
QString ErrorLogFile() { return ErrorLog().Path(); }

void SetRequestLogEnabled(bool enabled) { requestLogEnabled = enabled; }
bool RequestLogEnabled() { return requestLogEnabled; }
void SetErrorLogEnabled(bool enabled) { errorLogEnabled = enabled; }
bool ErrorLogEnabled() { return errorLogEnabled; }

void LogRequest(const QString& host, const QString& path, const QByteArray& query, const QString& reply,
                int port) {
  WriteReplyRecord(RequestLog(), QStringLiteral("LogException"), host, path, query, reply, port);
}

void LogHttpError(const QString& host, const QString& path, const QByteArray& query, const QString& reply,
                  int port) {
  WriteReplyRecord(ErrorLog(), QStringLiteral("LogHttpError"), host, path, query, reply, port);
}

void LogRequestException(const QString& host, const QString& path, const QByteArray& query,
                         const std::exception& error, int port) {
  const QString tag = QStringLiteral("LogException");
  try {
    const QString what =
        ExceptionClassName(error) + QLatin1Char('(') + ExceptionMessage(error) + QLatin1Char(')');
    ErrorLog().Append(
        RecordHead(host, path, query, port) + WideToSys(WithoutSecretsInText(what)) + "\r\n\r\n", tag);
  } catch (const std::exception& e) {
    ReportException(tag, e);
  }
}

QByteArray LogTimeStamp(const QDateTime& localTime) {
  const QDate date = localTime.date();
  const QTime time = localTime.time();
  return QByteArray::number(date.year()) + '-' + QByteArray::number(date.month()) + '-' +
         QByteArray::number(date.day()) + ' ' + QByteArray::number(time.hour()) + ':' +
         QByteArray::number(time.minute()) + ':' + QByteArray::number(time.second());
}

TLogClock SetLogClock(TLogClock clock) {
  // An empty clock is replaced by SystemNow before the swap, so Now never calls an empty function.
  // After the swap, clock holds the previous one for the caller.
  if (!clock) clock = SystemNow;
  std::lock_guard<std::mutex> lock(ClockMutex());
  std::swap(Clock(), clock);
  return clock;
}

}  // namespace lumora
