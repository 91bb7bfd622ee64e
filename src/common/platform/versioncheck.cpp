/*
 * Asks the platform for its time and, when wanted, its newest client version, and compares
 * versions as decimal numbers. Nothing is written to timeMs or data unless the <time> tag parses
 * as an integer.
 */
#include "common/platform/versioncheck.h"

#include "common/base/report.h"
#include "common/platform/platformclient.h"
#include "common/text/datetime.h"
#include "common/text/numbers.h"
#include "common/text/strings.h"
#include "common/text/tags.h"

namespace lumora {

bool GetServerTimeAndVersion(TPlatformClient& platform, bool wantVersion, qint64& timeMs, TVersionData& data,
                             QString& message) {
  // The tick count only makes the address unique, so that no cache answers for the platform.
  const QString path = QStringLiteral("/api/sys_now?tick=") + QString::number(platform.Clock().Tick());
  const QString reply = platform.SendPlatformRequest(false, path, QByteArray());
  message = TagText(reply, "<tips>", "</tips>");
  qint64 time = 0;
  if (!TagInt64(reply, "<time>", "</time>", time)) {
    // A reply that is not the platform's own is reported with the tips of the timeout reply. A
    // platform reply without tips gets a general message.
    if (!IsPlatformReply(reply))
      message = TagText(PlatformTimeoutReply, "<tips>", "</tips>");
    else if (message.isEmpty())
      message = QStringLiteral("获取服务器时间失败！");
    return false;
  }
  timeMs = time;
  if (wantVersion) {
    data.ver_newest = TagText(reply, "<ver_newest>", "</ver_newest>");
    data.ver_down = TagText(reply, "<ver_down>", "</ver_down>");
    data.ver_down2 = TagText(reply, "<ver_down2>", "</ver_down2>");
    data.ver_must = TagText(reply, "<ver_must>", "</ver_must>");
    data.ver_tips = TagText(reply, "<ver_tips>", "</ver_tips>");
  }
  DebugOutput(FormatDateTimeText(UnixMsToDateTime(time)));
  return true;
}

bool GetServerTimeAndVersion(bool wantVersion, qint64& timeMs, TVersionData& data, QString& message) {
  return GetServerTimeAndVersion(Platform(), wantVersion, timeMs, data, message);
}

double VersionNumber(const QString& version) {
  qsizetype errorPos = 0;
  const double value = ParseFloat(TrimView(version), &errorPos);
  // Any error position from ParseFloat gives 0. So "1.10" and "1.1" are equal and neither is
  // newer, and a running version of "abc" reads as 0, making any newest above 0 count as newer.
  return errorPos == 0 ? value : 0.0;
}

bool IsNewerVersion(const QString& newest, const QString& running) {
  return VersionNumber(newest) > VersionNumber(running);
}

// Only the exact text "2" counts; " 2" does not.
bool IsMandatoryUpdate(const TVersionData& data) { return data.ver_must == QLatin1String("2"); }

}  // namespace lumora
