#pragma once

// One lumora-sandbox for every test of a binary, started by the first test that needs it (a
// sandbox that does not come up fails that test instead of skipping it), with a platform
// client on its two hosts and a way to change its state through the admin listener.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "support/sandboxprocess.h"

namespace lumora::test {

using TAdminParams = QList<QPair<QByteArray, QString>>;

class AccountSandboxTest : public testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete sandbox_;
    sandbox_ = nullptr;
  }

  static bool StartSandbox() {
    if (sandbox_ == nullptr) {
      sandbox_ = new SandboxProcess;
      sandbox_->start();
    }
    return sandbox_->isRunning();
  }

  void SetUp() override {
    ASSERT_TRUE(StartSandbox()) << sandbox_->errorText().toStdString();
    for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "none"));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
    client_ = std::make_unique<TPlatformClient>(hosts_);
  }

  // POSTs the parameters as a form to the admin listener; the reply's body, or a failure.
  static QByteArray Admin(const QByteArray& path, const TAdminParams& params) {
    QByteArray body;
    for (const auto& [name, value] : params) {
      if (!body.isEmpty()) body += '&';
      body += name + '=' + QUrl::toPercentEncoding(value);
    }
    const LoopbackReply reply = LoopbackRequest(sandbox_->adminPort(), "POST", path, body);
    EXPECT_TRUE(reply.received) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    return reply.body;
  }

  static SandboxProcess* sandbox_;
  THostList hosts_;
  std::unique_ptr<TPlatformClient> client_;
};

inline SandboxProcess* AccountSandboxTest::sandbox_ = nullptr;

}  // namespace lumora::test
