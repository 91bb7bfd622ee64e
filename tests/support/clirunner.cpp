/*
 * Runs the built lumora-cli from the build folder as a child with the given arguments, writing the
 * input to its standard input and then closing it. RunCli waits for the end and collects the exit
 * code and both outputs. KillCliAfter instead polls standard output until a marker appears, then
 * kills the child outright.
 */
#include "support/clirunner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>

#include "support/testmain.h"

namespace lumora::test {

CliResult RunCli(const QStringList& args, const QByteArray& input, int timeoutMs) {
  QProcess process;
  process.start(BuildDir() + QStringLiteral("/src/cli/lumora-cli"), args);
  CliResult result;
  if (!process.waitForStarted(10000)) {
    result.err = process.errorString();
    return result;
  }
  // Closing stdin gives the CLI end of file, so a command that reads its input to the end does not
  // wait forever.
  process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    result.err = QStringLiteral("timed out");
    result.timedOut = true;
    return result;
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = QString::fromUtf8(process.readAllStandardOutput());
  result.err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

void KillCliAfter(const QStringList& args, const QByteArray& input, const QByteArray& marker) {
  QProcess process;
  process.start(BuildDir() + QStringLiteral("/src/cli/lumora-cli"), args);
  ASSERT_TRUE(process.waitForStarted(10000));
  process.write(input);
  process.closeWriteChannel();
  QByteArray out;
  QElapsedTimer timer;
  timer.start();
  // Each pass waits at most 500 ms for output, with 60 s in all; the ASSERT_EQ ends the test as a
  // failure as soon as the CLI exits before printing the marker.
  while (!out.contains(marker) && timer.elapsed() < 60000) {
    process.waitForReadyRead(500);
    out += process.readAllStandardOutput();
    ASSERT_EQ(process.state(), QProcess::Running)
        << out.toStdString() << process.readAllStandardError().toStdString();
  }
  ASSERT_TRUE(out.contains(marker)) << out.toStdString();
  ::kill(pid_t(process.processId()), SIGKILL);
  process.waitForFinished(10000);
}

}  // namespace lumora::test
