#pragma once

// The shared lumora-sandbox's ledger as the withdrawal and transfer tests see it: balances set
// through it, the finance records of an account, the check that every balance is the sum of
// its records, the certificate issued to an account, and replies lost after the commit.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora::test {

// Sets the account's balance ("2000.00") through an "adjust" record.
inline void SetLedgerBalance(const QByteArray& account, const char* yuan) {
  SharedSandbox::Admin("/admin/balance",
                       {{"account", QString::fromUtf8(account)}, {"amount", QString::fromLatin1(yuan)}});
}

// "balance=X.XX" and one line per record: id, order id, amount, balance after, kind, product, remark.
inline QByteArray LedgerText(const QByteArray& account) {
  return LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                         "/admin/ledger?account=" + account.toPercentEncoding())
      .body;
}

inline QByteArray LedgerBalance(const QByteArray& account) {
  return LedgerText(account).split('\n').value(0).mid(8);
}

// The account's records as "amount kind remark" lines, oldest first.
inline QByteArrayList LedgerRecords(const QByteArray& account) {
  QByteArrayList records;
  const QByteArrayList lines = LedgerText(account).split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArrayList f = lines[i].split('\t');
    if (f.size() >= 7) records.append(f[2] + ' ' + f[4] + ' ' + f[6]);
  }
  return records;
}

// The records' order ids, oldest first.
inline QByteArrayList LedgerOrderIds(const QByteArray& account) {
  QByteArrayList ids;
  const QByteArrayList lines = LedgerText(account).split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArrayList f = lines[i].split('\t');
    if (f.size() >= 7) ids.append(f[1]);
  }
  return ids;
}

// The ledger check of the accounts: "ok …" when each balance is the sum of its records.
inline LoopbackReply LedgerCheck(const QByteArrayList& accounts) {
  QByteArray query;
  for (const QByteArray& account : accounts)
    query += (query.isEmpty() ? "?" : "&") + ("account=" + account.toPercentEncoding());
  return LoopbackRequest(SharedSandbox::Process().adminPort(), "GET", "/admin/ledger/check" + query);
}

// The platform issues cert to the account, as the code check does.
inline bool IssueCertificate(const QByteArray& account, const QByteArray& cert) {
  return SharedSandbox::Sql("INSERT INTO certificates (account, cert, issued) VALUES ('" + account + "', '" +
                            cert + "', 0) ON CONFLICT(account) DO UPDATE SET cert = excluded.cert");
}

// The next count replies of the path on the host are lost after the platform carried the call
// out (mode "drop" or "html"; "none" switches it off).
inline void LoseRepliesAfterCommit(char host, const char* path, const char* mode, int count = 0) {
  SharedSandbox::Admin("/admin/fault/after", {{"host", QString(QLatin1Char(host))},
                                              {"path", QString::fromLatin1(path)},
                                              {"mode", QString::fromLatin1(mode)},
                                              {"count", QString::number(count)}});
}

inline void KeepReplies(const char* path) {
  for (char host : {'a', 'b'}) LoseRepliesAfterCommit(host, path, "none");
}

}  // namespace lumora::test
