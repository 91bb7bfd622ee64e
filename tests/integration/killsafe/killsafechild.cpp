// The child process of the kill-safety tests: rewrites the program's files through the
// program's own writers, over and over, until it is killed or has done its count. After each
// write has returned it prints "<what> <n>" on standard output (unbuffered), so the test knows
// which version was last complete when it killed the child.
//
//   lumora-killsafe-child rewrite HOME ACCOUNT FIRST  (the registry file of XDG_CONFIG_HOME)
//       config.ini, the account's config.ini and the registry file, in turn, value n each for n
//       from FIRST on (lines "config n", "account n", "registry n")
//   lumora-killsafe-child journal HOME ACCOUNT
//       the publishing journal of the account: a run with four rows, then row n % 4 set to
//       stage n (lines "run ID" once, then "journal n")
//   lumora-killsafe-child addkeys FILE PREFIX COUNT
//       COUNT distinct keys PREFIX0, PREFIX1... into the settings file, then "done"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "common/distribution/journal.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "integration/killsafe/killsafeversions.h"
#include "system/registry.h"

namespace {

using namespace lumora;

void Say(const QByteArray& line) {
  const QByteArray text = line + '\n';
  qsizetype done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.constData() + done, size_t(text.size() - done));
    if (n <= 0) return;
    done += n;
  }
}

int Fail(const char* message) {
  std::fprintf(stderr, "lumora-killsafe-child: %s\n", message);
  return 1;
}

int Rewrite(const QString& home, const QString& account, int first) {
  qputenv("LUMORA_HOME", QFile::encodeName(home));
  InitProgramPaths(QDir(home).filePath(QStringLiteral("lumora")));
  OpenProgramSettings();
  if (!OpenUserSettings(account)) return Fail("cannot open the account settings");
  TSettings program = ProgramSettings();
  TSettings user = UserSettings();
  for (int n = first;; ++n) {
    const QString value = QString::fromLatin1(test::KillSafeValue(n));
    if (!program.WriteString(test::kKillSafeSection, test::kKillSafeKey, value)) return Fail("config.ini");
    Say("config " + QByteArray::number(n));
    if (!user.WriteString(test::kKillSafeSection, test::kKillSafeKey, value)) return Fail("account settings");
    Say("account " + QByteArray::number(n));
    WriteProgramValue(test::kKillSafeKey, value);
    Say("registry " + QByteArray::number(n));
  }
}

int Journal(const QString& home, const QString& account) {
  const QString accountDir = QDir(home).filePath(QStringLiteral("users/") + account);
  TPublishJournal journal;
  QString message;
  if (!journal.Open(accountDir, message)) return Fail("cannot open the journal");
  const QByteArrayList codes = test::KillSafeJournalCodes();
  const qint64 run = journal.BeginRun(test::kKillSafeShop, codes, {});
  for (int i = 0; i < codes.size(); ++i) journal.AddRow(run, i, codes[i]);
  Say("run " + QByteArray::number(run));
  for (int n = 1;; ++n) {
    journal.SetRow(run, n % int(codes.size()), test::KillSafeStage(n), QByteArray::number(n),
                   QString::number(n));
    Say("journal " + QByteArray::number(n));
  }
}

int AddKeys(const QString& file, const QString& prefix, int count) {
  TSettings settings(file);
  for (int i = 0; i < count; ++i) {
    if (!settings.WriteInteger(test::kKillSafeSection, prefix + QString::number(i), i)) return Fail("write");
  }
  Say("done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  try {
    if (args.size() == 4 && args[0] == QLatin1String("rewrite"))
      return Rewrite(args[1], args[2], args[3].toInt());
    if (args.size() == 3 && args[0] == QLatin1String("journal")) return Journal(args[1], args[2]);
    if (args.size() == 4 && args[0] == QLatin1String("addkeys"))
      return AddKeys(args[1], args[2], args[3].toInt());
  } catch (...) {
    return Fail("exception");
  }
  return Fail("usage: rewrite HOME ACCOUNT FIRST | journal HOME ACCOUNT | addkeys FILE PREFIX COUNT");
}
