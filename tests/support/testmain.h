#pragma once

#include <QString>

namespace lumora::test {

// Folder of the source tree (fixtures) and of the build tree (executables).
QString SourceDir();
QString BuildDir();

// Every test case starts as if the program had just started: one case's orderly quit (the
// program-wide quit flag, the aborted transfers) does not reach the next. Called by the test
// mains.
void InstallTestIsolation();

}  // namespace lumora::test
