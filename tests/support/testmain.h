#pragma once

#include <QString>

namespace lumora::test {

// Folder of the source tree (fixtures) and of the build tree (executables).
QString SourceDir();
QString BuildDir();

}  // namespace lumora::test
