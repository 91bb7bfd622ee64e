#pragma once

// The shared lumora-sandbox with the demo dealer's phone binding and SMS outbox as a test
// needs them, and the outbox's admin routes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/log/platformlog.h"
#include "integration/account/accountsandbox.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"

namespace lumora::test {

inline const QByteArray kPhoneAccount = "dealer@example.com";
inline const QByteArray kPhoneAccountId = "10001";
inline const QByteArray kDemoPay = "demo5678";
inline const QByteArray kNewPhone = "13812345678";

// The newest code of the account in the platform's outbox.
struct TSentCode {
  QByteArray phone;
  int channel = 0;
  QByteArray code;
  QByteArray purpose;  // "new_phone" or "bound_phone"
};

inline TSentCode LastSentCode(const QByteArray& account) {
  const LoopbackReply reply = LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                                              "/admin/sms/last?account=" + account.toPercentEncoding());
  const QList<QByteArray> fields = reply.body.trimmed().split(' ');
  if (reply.status != 200 || fields.size() != 4) return {};
  return {fields[0], fields[1].toInt(), fields[2], fields[3]};
}

// Makes the account's codes and sends that much older.
inline void AgeCodes(const QByteArray& account, int seconds) {
  SharedSandbox::Admin("/admin/sms/age",
                       {{"account", QString::fromLatin1(account)}, {"seconds", QString::number(seconds)}});
}

inline void RefuseChannel(int channel, bool on) {
  SharedSandbox::Admin("/admin/sms/refuse", {{"channel", QString::number(channel)},
                                             {"on", on ? QStringLiteral("1") : QStringLiteral("0")}});
}

// The account's bound number as the platform keeps it (not masked), its outbox emptied and no
// certificate issued.
inline bool SetPlatformMobile(const QByteArray& account, const QByteArray& mobile) {
  return SharedSandbox::Sql("UPDATE accounts SET mobile = '" + mobile + "' WHERE username = '" + account +
                            "'; DELETE FROM sms_outbox; DELETE FROM certificates;");
}

// The certificate the platform issued to the account last, empty when none.
inline QByteArray IssuedCertificate(const QByteArray& account) {
  return LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                         "/admin/cert?account=" + account.toPercentEncoding())
      .body.trimmed();
}

inline QByteArray PlatformMobile(const QByteArray& account) {
  return SharedSandbox::Value("SELECT mobile FROM accounts WHERE username = '" + account + "'");
}

// A wrong code: the right one with its last digit changed.
inline QByteArray WrongCode(const QByteArray& code) {
  QByteArray wrong = code;
  wrong[5] = wrong[5] == '9' ? '0' : static_cast<char>(wrong[5] + 1);
  return wrong;
}

// What the request log holds after the calls, with the log on for them only.
inline QByteArray RequestLogOf(const std::function<void()>& calls) {
  TempDir dir;
  const QString log = dir.file(QStringLiteral("lmrapi.log"));
  const QString savedFile = RequestLogFile();
  const bool savedEnabled = RequestLogEnabled();
  SetRequestLogFile(log);
  SetRequestLogEnabled(true);
  calls();
  SetRequestLogEnabled(savedEnabled);
  SetRequestLogFile(savedFile);
  QFile file(log);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace lumora::test
