/*
 * Checks the desktop helpers. They escape a program path into a desktop-entry Exec value, write
 * .desktop launchers, and launch a target through a replaceable opener program. They also tell web
 * addresses apart and resolve user folders. Before each ShellOpenTest test, the fixture writes a
 * small shell script and installs it with SetShellOpener, and it restores the default afterwards.
 * The script records its argument count and first argument under a temporary name, then renames
 * that file to the record. WaitForRecord polls for the record, so the test reads a complete result
 * from the launch, which runs on its own.
 */
#include "system/shell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "support/tempdir.h"

namespace lumora::sys {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ShellTest, DesktopExecValueQuotesAndEscapes) {
  struct Case {
    const char* name;
    QString program, expected;
  };
  // Rules shown by the cases: the whole path goes in double quotes. '"', '$' and '`' get a
  // backslash, and that backslash is then doubled again, so /a$b becomes "/a\\$b". A backslash
  // becomes four, '%' is doubled, and a line break becomes the two characters \n.
  const Case cases[] = {
      {"plain path", QStringLiteral("/opt/lumora/lumora"), QStringLiteral("\"/opt/lumora/lumora\"")},
      {"blank", QStringLiteral("/opt/my apps/lumora"), QStringLiteral("\"/opt/my apps/lumora\"")},
      {"double quote", QStringLiteral("/a\"b"), QStringLiteral("\"/a\\\\\"b\"")},
      {"dollar and backtick", QStringLiteral("/a$b`c"), QStringLiteral("\"/a\\\\$b\\\\`c\"")},
      {"backslash becomes four", QStringLiteral("/a\\b"), QStringLiteral("\"/a\\\\\\\\b\"")},
      {"percent is not a field code", QStringLiteral("/100%u"), QStringLiteral("\"/100%%u\"")},
      {"line break", QStringLiteral("/a\nb"), QStringLiteral("\"/a\\nb\"")},
      {"Chinese name", QStringLiteral("/opt/Lumora开店软件"), QStringLiteral("\"/opt/Lumora开店软件\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DesktopExecValue(c.program), c.expected);
  }
}

TEST(ShellTest, CreateShortcutWritesALauncher) {
  test::TempDir dir;
  const QString target = dir.file(QStringLiteral("my apps/Lumora开店软件_1.10"));
  // ShortcutSuffix supplies the launcher's file ending.
  const QString link = dir.file(QStringLiteral("Lumora开店软件 V1.10") + ShortcutSuffix());
  ASSERT_TRUE(CreateShortcut(target, QStringLiteral("Lumora开店软件"), link));
  const QStringList lines = QString::fromUtf8(ReadAll(link)).split(QLatin1Char('\n'));
  EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Name=Lumora开店软件")));
  // The Exec line is just the quoted target, because blanks and non-ASCII characters need no
  // escape.
  EXPECT_TRUE(lines.contains(QStringLiteral("Exec=\"") + target + QLatin1Char('"')));
  EXPECT_TRUE(QFileInfo(link).isExecutable());

  // Replaces an older shortcut of the same name; a missing folder is reported.
  ASSERT_TRUE(CreateShortcut(target, QStringLiteral("second"), link));
  EXPECT_TRUE(QString::fromUtf8(ReadAll(link)).contains(QStringLiteral("Name=second\n")));
  // A link in a folder that does not exist is reported as a failure.
  EXPECT_FALSE(CreateShortcut(target, QStringLiteral("x"), dir.file(QStringLiteral("none/x.desktop"))));
}

class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in opener that records how many arguments it got and the first one.
    script_ = dir_.file(QStringLiteral("opener.sh"));
    QFile f(script_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes to a .tmp name and then renames it, so WaitForRecord never sees a
    // half-written record.
    f.write("#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$1\" > \"" + QFile::encodeName(record_) + ".tmp\"\nmv \"" +
            QFile::encodeName(record_) + ".tmp\" \"" + QFile::encodeName(record_) + "\"\n");
    f.close();
    QFile::setPermissions(script_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Each ShellOpen call in the fixture's tests now runs this script; TearDown passes an empty
    // path to restore the default.
    SetShellOpener(script_);
  }
  void TearDown() override { SetShellOpener({}); }

  QByteArray WaitForRecord() {
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(record_) && timer.elapsed() < 10000) QThread::msleep(20);
    const QByteArray record = ReadAll(record_);
    // The record is removed, so a later wait in the same test cannot see an old one.
    QFile::remove(record_);
    return record;
  }

  test::TempDir dir_;
  QString script_;
  QString record_ = dir_.file(QStringLiteral("record"));
};

TEST_F(ShellOpenTest, PassesTheTargetAsOneArgumentWithoutAShell) {
  const QString url = QStringLiteral("http://item.example/a b?c=1&d=$(touch pwned);`touch pwned2` 'x'");
  ASSERT_TRUE(ShellOpen(url));
  // An argument count of 1 and the exact text show that the blanks, $( ), backticks and quotes
  // reached the opener as one argument, with nothing expanded.
  EXPECT_EQ(WaitForRecord(), "1\n" + url.toUtf8());
  EXPECT_FALSE(QFileInfo::exists(dir_.file(QStringLiteral("pwned"))));
  // Checks both the temporary folder and the working folder for the files that shell expansion
  // would have created.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
}

TEST_F(ShellOpenTest, RelativePathsBecomeAbsoluteSoTheyCannotPoseAsOptions) {
  ASSERT_TRUE(ShellOpen(QStringLiteral("--help")));
  // A relative target is resolved against the working folder, so the opener gets a path that
  // starts with '/' and not an option.
  EXPECT_EQ(WaitForRecord(),
            "1\n" + QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("--help"))));
  // Empty text is refused.
  EXPECT_FALSE(ShellOpen(QString()));
}

TEST(ShellTest, OnlyHttpAndHttpsAddressesAreWebAddresses) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"http://notice.example/a?id=1", true},
      {"HTTPS://notice.example/", true},
      {" https://notice.example/x ", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://notice.example/", false},
      {"smb://host/share", false},
      {"apt:evil", false},
      {"http:/no-host", false},
      {"/usr/bin/xterm", false},
      {"notice.example/a", false},
      {"", false},
  };
  // Only http and https with "//" count. The scheme matches whatever its case, and blanks around
  // the address are allowed; "http:/no-host" fails.
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(QString::fromLatin1(c.url)), c.web) << c.url;
}

TEST_F(ShellOpenTest, OpensWebAddressesOnly) {
  EXPECT_FALSE(OpenWebAddress(QStringLiteral("file:///etc/passwd")));
  EXPECT_FALSE(OpenWebAddress(QStringLiteral("--help")));
  ASSERT_TRUE(OpenWebAddress(QStringLiteral("https://notice.example/a")));
  // Had either refused call launched, its record could have shown up here instead.
  EXPECT_EQ(WaitForRecord(), "1\nhttps://notice.example/a") << "only the web address reached the opener";
}

TEST(SpecialFolderTest, FollowsTheUserFolders) {
  test::TempDir dir;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
  // Startup follows XDG_CONFIG_HOME with /autostart appended.
  EXPECT_EQ(SpecialFolder(TSpecialFolder::Startup), dir.path() + QStringLiteral("/autostart"));
  if (had) {
    qputenv("XDG_CONFIG_HOME", saved);
  } else {
    qunsetenv("XDG_CONFIG_HOME");
  }
  for (TSpecialFolder f : {TSpecialFolder::Desktop, TSpecialFolder::Documents, TSpecialFolder::AppData,
                           TSpecialFolder::Temp, TSpecialFolder::Home}) {
    const QString path = SpecialFolder(f);
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
    // Every folder is absolute and has no trailing '/', except a bare "/".
    EXPECT_FALSE(path.size() > 1 && path.endsWith(QLatin1Char('/'))) << path.toStdString();
  }
}

}  // namespace
}  // namespace lumora::sys
