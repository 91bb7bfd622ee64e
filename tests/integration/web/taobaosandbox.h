#pragma once

// The Taobao sign-in's side of the shared lumora-sandbox for the tests: its hosts and CA from
// the config the sandbox writes, the reset of its state (failure counts, captchas, tokens,
// switches), the captcha code the admin listener tells, and the user's part of the
// login-protection page done over HTTP, as the verification window's user would do it.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "common/http/winhttpsession.h"
#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "common/web/taobaologin.h"
#include "support/sharedsandbox.h"

namespace lumora::test {

class TaobaoSandbox {
 public:
  static bool Start() { return SharedSandbox::Get() != nullptr; }
  static TSettings Settings() { return TSettings(SharedSandbox::Process().configFile()); }
  static TTaobaoLoginHosts Hosts() { return TaobaoLoginHostsFrom(Settings()); }
  static THttpSessionOptions Options() { return PlatformSessionOptions(Settings()); }

  // Every failure count, captcha, token and switch of the sign-in hosts gone.
  static void Reset() {
    SharedSandbox::Admin("/admin/web/captcha", {{"reset", QStringLiteral("1")}});
    for (const char* host : {"login", "alipay", "account", "verify"})
      SharedSandbox::Admin("/admin/web/fault",
                           {{"host", QString::fromLatin1(host)}, {"reset", QStringLiteral("1")}});
  }
  static void Switch(const char* host, const char* name, int value) {
    SharedSandbox::Admin("/admin/web/fault",
                         {{"host", QString::fromLatin1(host)}, {name, QString::number(value)}});
  }

  // The code of the nick's current captcha picture; empty when it has none.
  static QString CaptchaCode(const QString& nick) {
    const LoopbackReply reply = LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                                                "/admin/web/captcha?nick=" + QUrl::toPercentEncoding(nick));
    return reply.status == 200 ? QString::fromUtf8(reply.body) : QString();
  }

  // Presses the confirm button of the verification page at url with a browser's own cookies;
  // true when the page then went to its type=success address.
  static bool CompleteVerification(const QString& url) {
    TWinHttpSession browser(Options());
    const QString page = browser.GetText(url);
    const QString marker = QStringLiteral("name=\"pid\" value=\"");
    const qsizetype at = page.indexOf(marker);
    if (at < 0 || !page.contains(QLatin1String("J_Confirm"))) return false;
    const qsizetype start = at + marker.size();
    const QString pid = page.mid(start, page.indexOf(u'"', start) - start);
    const QUrl target(url);
    QString location;
    browser.PostFormNoRedirect(
        target.scheme() + QStringLiteral("://") + target.authority() + QStringLiteral("/login_protect.htm"),
        url, location, {}, "pid=" + QUrl::toPercentEncoding(pid));
    return location.contains(QLatin1String("type=success"));
  }
};

}  // namespace lumora::test
