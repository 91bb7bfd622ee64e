// Entry of the GUI test executables: an offscreen QApplication with a private runtime folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/sharedsandbox.h"
#include "support/testmain.h"
#include "system/mainthread.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  lumora::test::SharedSandbox::Install();
  lumora::test::InstallTestIsolation();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A runtime folder of this process: the program keeps its sign-in and update locks there,
  // and the test command runs many test processes at once.
  QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/lumora-test-runtime-XXXXXX"));
  if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  lumora::sys::MarkMainThread();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
