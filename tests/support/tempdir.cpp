#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <QDir>

namespace lumora::test {

// QTemporaryDir fills in the XXXXXX and deletes the folder when destroyed; a failed creation is
// only an EXPECT.
TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/lumora-test-XXXXXX")) {
  EXPECT_TRUE(dir_.isValid()) << "cannot create a temporary folder";
}

}  // namespace lumora::test
