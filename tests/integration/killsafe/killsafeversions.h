#pragma once

// The versions the kill-safety child writes and the test recognises: value n of a file is
// "n:" then letters whose count depends on n, then ":n", so a file cut anywhere, or two
// versions run together, reads as no version at all.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>

#include "common/distribution/journal.h"

namespace lumora::test {

inline const QString kKillSafeSection = QStringLiteral("killsafe");
inline const QString kKillSafeKey = QStringLiteral("version");
inline const QString kKillSafeShop = QStringLiteral("lumora_killsafe_shop");

inline QByteArray KillSafeValue(int n) {
  const QByteArray number = QByteArray::number(n);
  QByteArray pad(qsizetype((n * 37) % 1500), 'a');
  for (qsizetype i = 0; i < pad.size(); ++i) pad[i] = char('a' + (n + i) % 26);
  return number + ':' + pad + ':' + number;
}

// n when the text is exactly KillSafeValue(n) for some n from 0 on.
inline std::optional<int> KillSafeVersion(const QByteArray& value) {
  bool ok = false;
  const int n = value.left(value.indexOf(':')).toInt(&ok);
  if (!ok || n < 0 || value != KillSafeValue(n)) return std::nullopt;
  return n;
}

inline QByteArrayList KillSafeJournalCodes() { return {"LMR900001", "LMR900002", "LMR900003", "LMR900004"}; }

// The stage step n gives its row: every stage in turn.
inline TRowStage KillSafeStage(int n) {
  return static_cast<TRowStage>(n % (static_cast<int>(TRowStage::RollbackPending) + 1));
}

}  // namespace lumora::test
