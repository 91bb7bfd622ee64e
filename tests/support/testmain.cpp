#include "support/testmain.h"

#include <gtest/gtest.h>

#include "common/base/quit.h"
#include "common/http/winhttpsession.h"

namespace lumora::test {

QString SourceDir() {
  return qEnvironmentVariable("LUMORA_TEST_SOURCE_DIR", QStringLiteral(LUMORA_SOURCE_DIR_DEFAULT));
}
QString BuildDir() {
  return qEnvironmentVariable("LUMORA_BUILD_DIR", QStringLiteral(LUMORA_BUILD_DIR_DEFAULT));
}

namespace {

class TIsolation : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    LowerProgramQuitForTests();
    ResumeTransfersForTests();
  }
};

}  // namespace

void InstallTestIsolation() { testing::UnitTest::GetInstance()->listeners().Append(new TIsolation); }

}  // namespace lumora::test
