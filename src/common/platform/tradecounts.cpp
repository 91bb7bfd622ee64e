/*
 * Reads the six order counts of a /kd/notify reply into a TTradeCounts, and keeps one program-wide
 * record in a function-local static. LoadTradeCounts checks the reply's status first.
 * ReadTradeCounts then parses every tag through CountOf and writes the record only when all six
 * parse.
 */
#include "common/platform/tradecounts.h"

#include <optional>

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

TTradeCounts& OrderCounts() {
  static TTradeCounts counts;
  return counts;
}

namespace {

// The count inside the tag: 0 when the tag is absent, nullopt when it holds anything but a
// whole number of 0 or more.
std::optional<qint32> CountOf(const QString& reply, const char* open, const char* close) {
  // Only the opening tag is looked for. A present tag is read and trimmed, so "<s3> 2 </s3>" gives
  // 2, while "<s3>-1</s3>" or "<s3>x</s3>" give nullopt.
  if (!reply.contains(QLatin1String(open))) return 0;
  bool ok = false;
  const qint32 value = TagText(reply, open, close).trimmed().toInt(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

}  // namespace

bool ReadTradeCounts(const QString& reply, TTradeCounts& counts) {
  const std::optional<qint32> values[] = {CountOf(reply, "<s0>", "</s0>"), CountOf(reply, "<s3>", "</s3>"),
                                          CountOf(reply, "<s4>", "</s4>"), CountOf(reply, "<b5>", "</b5>"),
                                          CountOf(reply, "<b6>", "</b6>"), CountOf(reply, "<b7>", "</b7>")};
  for (const auto& value : values) {
    if (!value) return false;
  }
  // The values follow the field order of TTradeCounts, so reordering either side swaps the counts.
  counts = {*values[0], *values[1], *values[2], *values[3], *values[4], *values[5]};
  return true;
}

bool LoadTradeCounts(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                     TTradeCounts& counts, QString& message) {
  const QString reply =
      platform.CallPlatform(QStringLiteral("/kd/notify"), QByteArray(ClientId), QByteArrayLiteral("signpass"),
                            passDigest, {"username"}, {userName});
  message = TagText(reply, "<tips>", "</tips>");
  if (!reply.contains(QLatin1String("<status>1</status>"))) return false;
  if (ReadTradeCounts(reply, counts)) return true;
  // Tips are set first and replaced only when a successful reply holds an unreadable count.
  message = QStringLiteral("订单数量无法识别");
  return false;
}

bool LoadTradeCounts(const QByteArray& userName, const QByteArray& passDigest, TTradeCounts& counts,
                     QString& message) {
  return LoadTradeCounts(Platform(), userName, passDigest, counts, message);
}

}  // namespace lumora
