#pragma once

// The request log and the error log of the platform service: one record per request,
// written by the transport from any thread. Records are system code page text.
//
//   <date time> http://<host>[:<port>]<path>\r\n
//   [<query>\r\n]
//   <reply>\r\n\r\n                    (request and failed-reply records)
//   <class name>(<message>)\r\n\r\n    (exception records)
//
// The writers never fail: whatever goes wrong goes to the debugger output. They write
// unconditionally; callers test the switches first.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>

namespace lumora {

// Until set, "myapi.log" and "myapi_error.log" in the program's folder. Setting a path
// closes the open file; the next record opens the new one.
void SetRequestLogFile(const QString& path);
void SetErrorLogFile(const QString& path);
QString RequestLogFile();
QString ErrorLogFile();

// The request log is off and the error log on until the settings say otherwise.
void SetRequestLogEnabled(bool enabled);
bool RequestLogEnabled();
void SetErrorLogEnabled(bool enabled);
bool ErrorLogEnabled();

// query: the URL-encoded "name=value&..." text as sent. Records leave out the values of the
// credentials (secretnames.h) in the query, the reply and the exception message.
void LogRequest(const QString& host, const QString& path, const QByteArray& query, const QString& reply,
                int port);
// A reply that is not a success, or not a reply of the service at all: into the error log.
void LogHttpError(const QString& host, const QString& path, const QByteArray& query, const QString& reply,
                  int port);
void LogRequestException(const QString& host, const QString& path, const QByteArray& query,
                         const std::exception& error, int port);

// "year-month-day hour:minute:second" without leading zeros.
QByteArray LogTimeStamp(const QDateTime& localTime);

// The local time of the records; tests set a fixed one. An empty clock restores the
// system clock. Returns the previous clock.
using TLogClock = std::function<QDateTime()>;
TLogClock SetLogClock(TLogClock clock);

}  // namespace lumora
