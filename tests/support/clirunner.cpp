#include "support/clirunner.h"

#include <QProcess>

#include "support/testmain.h"

namespace lumora::test {

CliResult RunCli(const QStringList& args, const QByteArray& input) {
  QProcess process;
  process.start(BuildDir() + QStringLiteral("/src/cli/lumora-cli"), args);
  CliResult result;
  if (!process.waitForStarted(10000)) {
    result.err = process.errorString();
    return result;
  }
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    result.err = QStringLiteral("timed out");
    return result;
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

}  // namespace lumora::test
