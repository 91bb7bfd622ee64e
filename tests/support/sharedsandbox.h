#pragma once

// One lumora-sandbox for all the tests of an executable, as a library's test suite shares one
// in-process server. The test mains register it; it starts when a test first asks for it (so
// executables that never ask start none, and a sandbox that does not come up fails that test
// instead of skipping the others) and stops after the last test, while the application object
// still exists. Before each test suite it goes back to its demo state: no faults or delays on
// the platform hosts or the download, and the bound shops, TOP sessions and authorisations as seeded.
//
//   SandboxProcess* sandbox = SharedSandbox::Get();
//   ASSERT_TRUE(sandbox) << SharedSandbox::StartError().toStdString();

#include <gtest/gtest.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>

#include "support/sandboxprocess.h"

namespace lumora::test {

using TAdminParams = QList<QPair<QByteArray, QString>>;

// Runs SQL on the database in a sandbox's data folder, running or stopped.
bool SandboxSql(const SandboxProcess& sandbox, const QByteArray& sql);
// The rows of a query on that database, each with its first columns as text; a test failure
// when the query cannot be prepared.
QList<QByteArrayList> SandboxRows(const SandboxProcess& sandbox, const QByteArray& sql, int columns);

class SharedSandbox : public ::testing::Environment {
 public:
  // Registers the environment and its reset between suites; called once by the test mains.
  static void Install();

  // The running sandbox, started on first use; nullptr when it did not come up.
  static SandboxProcess* Get();
  // The sandbox whether or not it runs (for its folders and errorText()).
  static SandboxProcess& Process();
  // Why the last start failed.
  static QString StartError();

  // No faults and no latency on both platform hosts, no download fault. False when the admin
  // listener refused.
  static bool ResetFaults();
  // The bound shops and TOP sessions of the demo data and nothing else.
  static bool ResetShops();

  // Runs SQL on the sandbox's database behind its back (the sandbox reads its database on
  // every request), for states its demo data and admin listener do not make.
  static bool Sql(const QByteArray& sql);
  // The first column of the first row as text, or a null text.
  static QByteArray Value(const QByteArray& sql);

  // POSTs the parameters as a form to the admin listener; the reply's body, with a test
  // failure when the listener did not answer 200.
  static QByteArray Admin(const QByteArray& path, const TAdminParams& params);

  void TearDown() override;
};

}  // namespace lumora::test
