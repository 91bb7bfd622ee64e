// Entry of the unit and integration test executables: a QCoreApplication for event loops.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/sharedsandbox.h"
#include "support/testmain.h"
#include "system/mainthread.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  lumora::test::SharedSandbox::Install();
  lumora::test::InstallTestIsolation();
  lumora::sys::MarkMainThread();
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
