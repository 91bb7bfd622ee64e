#pragma once

// The executable's shared lumora-sandbox with a platform client on its two hosts, and a way
// to change its state through the admin listener.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <memory>

#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora::test {

class AccountSandboxTest : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << SharedSandbox::StartError().toStdString();
    for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "none"));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
    client_ = std::make_unique<TPlatformClient>(hosts_);
  }

  static QByteArray Admin(const QByteArray& path, const TAdminParams& params) {
    return SharedSandbox::Admin(path, params);
  }

  static inline SandboxProcess* sandbox_ = nullptr;
  THostList hosts_;
  std::unique_ptr<TPlatformClient> client_;
};

}  // namespace lumora::test
