#pragma once

// A lumora-sandbox child for the TOP tests: the client's TOP settings (gateway, container,
// the sandbox's CA) read from the config it writes, the application key and secret, and the
// waits of the repeat loops recorded instead of slept.

#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "common/settings/settings.h"
#include "common/top/topcall.h"
#include "support/sandboxprocess.h"

namespace lumora::test {

class TopSandboxFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sandbox.start()) << sandbox.errorText().toStdString();
    const TSettings settings(sandbox.configFile());
    LoadTOPSettings(settings);
    appKey = settings.ReadString(TSetting::TOPAppKey).toLatin1();
    secret = settings.ReadString(TSetting::TOPAppSecret).toLatin1();
    ASSERT_TRUE(TOPGatewayURL().startsWith("https://127.0.0.1:"));
    previousSleeper = SetTOPSleeper([this](int ms) { waits.push_back(ms); });
  }
  void TearDown() override {
    SetTOPSleeper(previousSleeper);
    SetTOPSessionOptions({});
  }

  // True when the sandbox's admin listener took the request.
  bool Admin(const QByteArray& target) {
    const LoopbackReply reply = LoopbackRequest(sandbox.adminPort(), "POST", target);
    return reply.received && reply.status == 200;
  }
  // "top calls=N ..." of the admin listener.
  QByteArray Stats() { return LoopbackRequest(sandbox.adminPort(), "GET", "/admin/top/stats").body; }

  SandboxProcess sandbox;
  QByteArray appKey, secret;
  std::vector<int> waits;
  TTOPSleeper previousSleeper;
};

}  // namespace lumora::test
