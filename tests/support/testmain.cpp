/*
 * Support for the test mains: the source and build folders, taken from environment variables with
 * compiled-in defaults; a printed, repeatable random seed; and a listener that, before each test,
 * lowers the program's quit flag and resumes transfers.
 */
#include "support/testmain.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cstdio>

#include "common/base/quit.h"
#include "common/http/winhttpsession.h"

namespace lumora::test {

QString SourceDir() {
  return qEnvironmentVariable("LUMORA_TEST_SOURCE_DIR", QStringLiteral(LUMORA_SOURCE_DIR_DEFAULT));
}
QString BuildDir() {
  return qEnvironmentVariable("LUMORA_BUILD_DIR", QStringLiteral(LUMORA_BUILD_DIR_DEFAULT));
}

quint32 RandomSeed(const char* variable) {
  // toUInt gives 0 for text that is not a number, so a malformed variable seeds 0.
  const quint32 seed = qEnvironmentVariableIsSet(variable) ? quint32(qEnvironmentVariable(variable).toUInt())
                                                           : QRandomGenerator::global()->generate();
  std::printf("seed %u (%s=%u repeats it)\n", seed, variable, seed);
  // Flushed so that the seed is on the output even if the test crashes soon after.
  std::fflush(stdout);
  return seed;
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
