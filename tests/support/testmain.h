#pragma once

#include <QString>
#include <QtGlobal>

namespace lumora::test {

// Folder of the source tree (fixtures) and of the build tree (executables).
QString SourceDir();
QString BuildDir();

// The seed of a randomised test: the number in the environment variable, or a new one. Printed
// either way, with the variable's name, so that a failing run can be repeated.
quint32 RandomSeed(const char* variable);

// Every test case starts as if the program had just started: one case's orderly quit (the
// program-wide quit flag, the aborted transfers) does not reach the next. Called by the test
// mains.
void InstallTestIsolation();

}  // namespace lumora::test
