#pragma once

// The version check made before every sign-in: the platform's clock and the newest client
// version in one unsigned request.

#include <QString>

namespace lumora {

class TPlatformClient;

// The platform's newest client. ver_down is a comma list of download addresses, ver_down2
// the address for downloading by hand, ver_must "2" when the update is mandatory.
struct TVersionData {
  QString ver_newest, ver_down, ver_down2, ver_must, ver_tips;
};

// GET "/api/sys_now?tick=<tick count>". True when the reply's <time> holds an integer: timeMs
// is then the platform's time in ms since 1970-01-01 UTC and the time is written to the debug
// output. The version elements are read only when wantVersion is set (a missing one gives an
// empty text). On failure message says why; network errors are raised.
bool GetServerTimeAndVersion(TPlatformClient& platform, bool wantVersion, qint64& timeMs, TVersionData& data,
                             QString& message);
bool GetServerTimeAndVersion(bool wantVersion, qint64& timeMs, TVersionData& data, QString& message);

// A version as the decimal number it reads as ("1.09" is 1.09); 0 for a text that is not a
// number.
double VersionNumber(const QString& version);
// True when newest is strictly greater than running as decimal numbers: "1.1" is newer than
// "1.09".
bool IsNewerVersion(const QString& newest, const QString& running);
bool IsMandatoryUpdate(const TVersionData& data);

}  // namespace lumora
