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
  QStringList lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

CliResult RunCli(const QStringList& args, const QByteArray& input = {});

}  // namespace lumora::test
