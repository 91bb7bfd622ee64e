#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::test {

// One run of the built lumora-cli: its exit code (-1 when it did not end normally or did
// not start), standard output and standard error.
struct CliResult {
  int exitCode = -1;
  QString out;
  QString err;
  bool timedOut = false;  // killed after its time
  QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

// A run that has not ended after timeoutMs is killed and reported with exit code -1, timedOut and
// the error "timed out".
CliResult RunCli(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 60000);

// Starts lumora-cli with args and input, waits (up to a minute) until its standard output holds
// marker, then kills it with SIGKILL: a crash at that point. A test failure when it ends first or
// never says it.
void KillCliAfter(const QStringList& args, const QByteArray& input, const QByteArray& marker);

}  // namespace lumora::test
