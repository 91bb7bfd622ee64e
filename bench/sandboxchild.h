#pragma once

// A lumora-sandbox child for the benchmarks that go over loopback: started in a scratch
// folder with a demo shop of exactly 200 items on sale, the TOP settings loaded from the
// client configuration it writes, stopped at the end.
//
// The program is ../sandbox/lumora-sandbox beside the bench folder, or the one given with
// --sandbox=PATH (RunWithSandboxPath takes that flag off before the benchmark flags).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "common/http/winhttpsession.h"
#include "common/settings/settings.h"
#include "common/top/topcall.h"

namespace bench {

inline QString& SandboxPath() {
  static QString path;
  return path;
}

class TSandbox {
 public:
  bool Start(QString* error) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString config = data_.path() + QStringLiteral("/config.ini");
    process_.start(SandboxPath(), {QStringLiteral("--data"), data_.path() + QStringLiteral("/data"),
                                   QStringLiteral("--client-config"), config});
    if (!process_.waitForStarted(10000)) {
      *error = QStringLiteral("cannot start ") + SandboxPath();
      return false;
    }
    static const QRegularExpression ready(QStringLiteral("ready .* admin=127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    while (adminPort.isEmpty() && process_.waitForReadyRead(20000)) {
      output += process_.readAllStandardOutput();
      const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
      if (match.hasMatch()) adminPort = match.captured(1);
    }
    if (adminPort.isEmpty()) {
      *error = QStringLiteral("the sandbox did not become ready");
      return false;
    }
    const lumora::TSettings settings(config);
    lumora::LoadTOPSettings(settings);
    appKey = settings.ReadString(lumora::TSetting::TOPAppKey).toLatin1();
    secret = settings.ReadString(lumora::TSetting::TOPAppSecret).toLatin1();
    caFile = settings.ReadString(lumora::TSetting::CAFile);
    lumora::TWinHttpSession admin;
    const QString added =
        admin.PostText(QStringLiteral("http://127.0.0.1:") + adminPort +
                           QStringLiteral("/admin/top/items?nick=lumora_demo_shop&count=198"),
                       {}, QStringLiteral("application/x-www-form-urlencoded"), QByteArray());
    if (!added.contains(QStringLiteral(" onsale=200 "))) {
      *error = QStringLiteral("the shop did not get its items: ") + added;
      return false;
    }
    return true;
  }
  ~TSandbox() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(10000)) process_.kill();
    }
  }

  QByteArray appKey, secret;
  QString caFile;
  QString adminPort;
  // The scratch folder: config.ini (the client configuration) and data/.
  QString DataPath() const { return data_.path(); }

 private:
  QTemporaryDir data_;
  QProcess process_;
};

// Sets SandboxPath from argv (default or --sandbox=PATH) and runs the benchmarks.
inline int RunWithSandboxPath(int argc, char** argv) {
  SandboxPath() = QDir::cleanPath(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() +
                                  QStringLiteral("/../sandbox/lumora-sandbox"));
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--sandbox=", 10) == 0)
      SandboxPath() = QString::fromLocal8Bit(argv[i] + 10);
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
