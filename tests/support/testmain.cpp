#include "support/testmain.h"

#include <gtest/gtest.h>


namespace lumora::test {

QString SourceDir() { return qEnvironmentVariable("LUMORA_TEST_SOURCE_DIR"); }
QString BuildDir() { return qEnvironmentVariable("LUMORA_BUILD_DIR"); }

}  // namespace lumora::test

