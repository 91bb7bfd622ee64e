// The outside web hosts: every host named in the client's config answers over HTTPS with a
// certificate of the sandbox's CA, and the fault switches spoil exactly the requests they
// were set for, on their host only.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "common/http/winhttpsession.h"
#include "platformrequest.h"
#include "sandbox/web/websandbox.h"

namespace lumora::test {
namespace {

using WebHostsTest = SandboxTest;

// "Name=value" of the client's config.ini.
QString ConfigValue(const SandboxProcess& sandbox, const QString& name) {
  QFile file(sandbox.configFile());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QRegularExpression line("^" + QRegularExpression::escape(name) + "=(.*)$",
                                QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = line.match(QString::fromLatin1(file.readAll()).remove('\r'));
  return match.hasMatch() ? match.captured(1) : QString();
}

int StatusOf(TWinHttpSession& http, const QString& url) {
  THttpResponseInfo info;
  THttpRequestInfo request = RequestForUrl(url, "GET");
  request.Redirects = false;
  http.Execute(request, nullptr, &info);
  return info.StatusCode;
}

bool SetSwitch(const SandboxProcess& sandbox, const QByteArray& params) {
  const LoopbackReply reply = LoopbackRequest(sandbox.adminPort(), "POST", "/admin/web/fault", params);
  return reply.received && reply.status == 200;
}

TEST_F(WebHostsTest, EveryHostOfTheConfigAnswersOverHttps) {
  THttpSessionOptions options;
  options.CaFile = ConfigValue(sandbox, "CAFile");
  TWinHttpSession http(options);
  for (const sandbox::TWebHostInfo& info : sandbox::kWebHosts) {
    SCOPED_TRACE(info.name);
    QString url = ConfigValue(sandbox, info.setting);
    ASSERT_FALSE(url.isEmpty());
    if (info.bareHost) {
      EXPECT_FALSE(url.contains("://"));
      url = "https://" + url;
    }
    // No route of the foundation answers this path: the host is there and says so.
    EXPECT_EQ(StatusOf(http, url + "/no-such-page"), 404);
  }
  EXPECT_EQ(ConfigValue(sandbox, "TOPAuthContainerURL"), ConfigValue(sandbox, "TOPRefreshContainerURL"));
  EXPECT_FALSE(ConfigValue(sandbox, "TOPAppId").isEmpty());
}

TEST_F(WebHostsTest, SwitchesSpoilTheirCountOnTheirHostOnly) {
  THttpSessionOptions options;
  options.CaFile = ConfigValue(sandbox, "CAFile");
  TWinHttpSession http(options);
  const QString account = ConfigValue(sandbox, "TaobaoAccountHost") + "/x";
  const QString login = ConfigValue(sandbox, "TaobaoLoginHost") + "/x";

  ASSERT_TRUE(SetSwitch(sandbox, "host=account&fail=2&bad_gateway=1"));
  EXPECT_EQ(StatusOf(http, login), 404);
  EXPECT_EQ(StatusOf(http, account), 500);
  EXPECT_EQ(StatusOf(http, account), 500);
  EXPECT_EQ(StatusOf(http, account), 502);
  EXPECT_EQ(StatusOf(http, account), 404);

  ASSERT_TRUE(SetSwitch(sandbox, "host=account&bad_gateway=5"));
  ASSERT_TRUE(SetSwitch(sandbox, "host=account&reset=1"));
  EXPECT_EQ(StatusOf(http, account), 404);

  const LoopbackReply stats = LoopbackRequest(sandbox.adminPort(), "GET", "/admin/web/stats");
  ASSERT_TRUE(stats.received);
  EXPECT_TRUE(stats.body.contains("web account requests=5\n")) << stats.body.constData();
  EXPECT_TRUE(stats.body.contains("web login requests=1\n")) << stats.body.constData();
}

TEST_F(WebHostsTest, BadSwitchesChangeNothing) {
  const struct {
    const char* params;
    int status;
  } cases[] = {
      {"host=nowhere&fail=1", 400},
      {"host=account", 400},
      {"host=account&fail=x", 400},
      {"host=account&fail=1&Bad-Name=1", 400},
      {"host=account&latency_ms=999999", 400},
      {"host=account&fail=-1", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    const LoopbackReply reply = LoopbackRequest(sandbox.adminPort(), "POST", "/admin/web/fault", c.params);
    ASSERT_TRUE(reply.received);
    EXPECT_EQ(reply.status, c.status);
  }
  THttpSessionOptions options;
  options.CaFile = ConfigValue(sandbox, "CAFile");
  TWinHttpSession http(options);
  // "fail=1" came before the bad name in the refused request and was not set either.
  EXPECT_EQ(StatusOf(http, ConfigValue(sandbox, "TaobaoAccountHost") + "/x"), 404);
}

}  // namespace
}  // namespace lumora::test
