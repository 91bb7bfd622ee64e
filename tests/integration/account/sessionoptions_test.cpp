// The start-up sequence hands the platform's HTTP session the options of config.ini.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "accountsandbox.h"
#include "app/application.h"
#include "common/http/exceptions.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora {
namespace {

using StartUp = test::AccountSandboxTest;

// Writes a config.ini with CRLF line ends, holding the sandbox's server list, a CA file path and a
// 16-byte reply limit. LUMORA_HOME and the registry file are then pointed into the temporary
// directory, and the data module is started. The CA file is never created; only its path is
// compared.
TEST_F(StartUp, SessionOptionsOfConfigIniReachThePlatformsRequests) {
  test::TempDir dir;
  const QString home = dir.file(QStringLiteral("home"));
  const QString caFile = dir.file(QStringLiteral("extra-ca.pem"));
  QFile config(home + QStringLiteral("/config.ini"));
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  // A reply limit far below any reply shows that requests run on the configured session.
  config.write("[main]\r\nServerList=" + sandbox_->serverList().toLatin1() +
               "\r\n[network]\r\nCAFile=" + caFile.toLocal8Bit() + "\r\nMaxReplyBytes=16\r\n");
  config.close();

  // The earlier LUMORA_HOME is kept so that it can be put back at the end.
  const QByteArray previousHome = qgetenv("LUMORA_HOME");
  qputenv("LUMORA_HOME", home.toLocal8Bit());
  sys::SetRegistryFile(dir.file(QStringLiteral("registry.ini")));
  InitProgramPaths(QCoreApplication::applicationFilePath());
  OpenProgramSettings();
  {
    TMyApplication app;
    app.DataModuleCreate();
    const auto session = Platform().Session();
    EXPECT_EQ(session->Options().CaFile, caFile);
    EXPECT_EQ(session->Options().MaxBodyBytes, 16);
    THttpRequestInfo request;
    request.Host = QStringLiteral("127.0.0.1");
    request.Port = sandbox_->platformPort('a');
    request.ObjectName = QStringLiteral("/api/sys_now?client=40");
    // The small sys_now reply still exceeds 16 bytes, so Execute must throw with "limit" in its
    // message; a returned reply fails the test.
    try {
      session->Execute(request);
      ADD_FAILURE() << "a reply above the limit was taken";
    } catch (const TWinHttpException& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("limit"))) << e.Message().toStdString();
    }
  }
  // Clears the process-wide session options and registry file so that later tests in the
  // executable start without this test's settings.
  Platform().SetSessionOptions({});
  sys::SetRegistryFile({});
  qputenv("LUMORA_HOME", previousHome);
}

}  // namespace
}  // namespace lumora
