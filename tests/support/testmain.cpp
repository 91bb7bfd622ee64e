#include "support/testmain.h"

#include <gtest/gtest.h>

namespace lumora::test {

QString SourceDir() {
  return qEnvironmentVariable("LUMORA_TEST_SOURCE_DIR", QStringLiteral(LUMORA_SOURCE_DIR_DEFAULT));
}
QString BuildDir() {
  return qEnvironmentVariable("LUMORA_BUILD_DIR", QStringLiteral(LUMORA_BUILD_DIR_DEFAULT));
}

}  // namespace lumora::test
