#pragma once

// The request log and the error log of the TOP calls, written from any worker thread.
// Records are system code page text; the time is "yyyy-mm-dd hh:nn:ss"; the request, the
// reply and the message are written without the values of the credentials (secretnames.h),
// by the same rule as the platform logs.
//
//   request and error records:  <time>\r\n<url>\r\n[<request>\r\n]<reply>\r\n\r\n
//   exception records:          <time>\r\n<url>\r\n[<request>\r\n]\r\n<class name>(<message>)\r\n\r\n
//
// The writers never fail: whatever goes wrong goes to the debugger output. They write
// unconditionally; the TOP layer tests the switches first.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <exception>

namespace lumora {

// Until set, "TOPRequest.log" and "TOPError.log" in the program's folder. Setting a path
// closes the open file; the next record opens the new one.
void SetTOPRequestLogFile(const QString& path);
void SetTOPErrorLogFile(const QString& path);
QString TOPRequestLogFile();
QString TOPErrorLogFile();

// Both off until the settings say otherwise.
void SetTOPRequestLogEnabled(bool enabled);
bool TOPRequestLogEnabled();
void SetTOPErrorLogEnabled(bool enabled);
bool TOPErrorLogEnabled();

// request may be empty (a multipart call has no request text).
void LogTOPRequest(const QDateTime& time, const QString& url, const QByteArray& request,
                   const QString& reply);
void LogTOPError(const QDateTime& time, const QString& url, const QByteArray& request, const QString& reply);
void LogTOPException(const QDateTime& time, const QString& url, const QByteArray& request,
                     const std::exception& error);

// "yyyy-mm-dd hh:nn:ss", every field with its leading zeros.
QByteArray TOPTimeText(const QDateTime& localTime);

}  // namespace lumora
