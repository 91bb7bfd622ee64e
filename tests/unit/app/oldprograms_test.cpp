// Clean-up of the program files the self-update leaves behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/startup.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

enum class TKind { Executable, PlainFile, Folder, LinkToExecutable };

struct TEntry {
  const char* name;
  TKind kind;
  bool deleted;
};

// ASSERT_* inside a void helper only returns from Make, so the test continues after a failed
// creation.
void Make(const test::TempDir& dir, const TEntry& e) {
  const QString path = dir.file(QString::fromUtf8(e.name));
  switch (e.kind) {
    case TKind::Folder:
      ASSERT_TRUE(QDir().mkpath(path));
      return;
    case TKind::LinkToExecutable:
      // The link points at lumora-1.08, which the clean-up deletes, so afterwards the link
      // dangles.
      ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("lumora-1.08")), path));
      return;
    case TKind::Executable:
    case TKind::PlainFile: {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("#!/bin/sh\n");
      f.close();
      QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
      if (e.kind == TKind::Executable) p |= QFile::ExeOwner;
      ASSERT_TRUE(f.setPermissions(p));
      return;
    }
  }
}

TEST(DeleteOldPrograms, DeletesOnlyEarlierVersionsOfTheProgram) {
  const TEntry entries[] = {
      {"lumora-1.08", TKind::Executable, true},
      {"lumora-1.07", TKind::Executable, true},
      {"lumora-2", TKind::Executable, true},
      {"lumora-1.09", TKind::Executable, false},  // the running program
      {"lumora", TKind::Executable, false},
      {"lumora-cli", TKind::Executable, false},
      {"lumora-sandbox", TKind::Executable, false},
      {"lumora-1.06", TKind::PlainFile, false},  // not executable
      {"lumora-1.05", TKind::Folder, false},
      {"lumora-1.04", TKind::LinkToExecutable, false},
      {"Lumora-1.03", TKind::Executable, false},
      {"lumora-1.08.part", TKind::Executable, false},
      {"config.ini", TKind::PlainFile, false},
  };
  test::TempDir dir;
  for (const auto& e : entries) Make(dir, e);

  // The folder is passed with a trailing slash. The second argument names the running program,
  // which must survive.
  const int deleted = DeleteOldProgramsIn(dir.path() + u'/', dir.file(QStringLiteral("lumora-1.09")));

  int expected = 0;
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    const QFileInfo info(dir.file(QString::fromUtf8(e.name)));
    // QFileInfo::exists follows links, so the dangling lumora-1.04 link reads as missing;
    // isSymLink keeps it from counting as deleted.
    EXPECT_EQ(!info.exists() && !info.isSymLink(), e.deleted);
    expected += e.deleted ? 1 : 0;
  }
  // Three entries are marked deleted (1.08, 1.07 and 2), so the returned count must be 3.
  EXPECT_EQ(deleted, expected);
}

TEST(DeleteOldPrograms, MissingFolderIsHarmless) {
  test::TempDir dir;
  // A folder that does not exist gives a count of 0.
  EXPECT_EQ(DeleteOldProgramsIn(dir.file(QStringLiteral("gone/")), dir.file(QStringLiteral("gone/lumora"))),
            0);
}

}  // namespace
}  // namespace lumora
