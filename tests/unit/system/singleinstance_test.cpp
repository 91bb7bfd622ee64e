/*
 * Checks TSingleInstance, a named lock held by one holder at a time. Acquire takes the name or
 * reports it taken, Release and destruction give it up, and LockFilePath shows the file behind it.
 * Tests show exclusion even between two objects in one process, and that names cannot place the
 * file outside its folder. They also show that a killed holder frees the name, and that programs
 * the holder starts do not keep it.
 */
#include "system/singleinstance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

namespace lumora::sys {
namespace {

// Names of their own per run, so parallel test runs never meet.
QString UniqueName(const char* what) {
  // For example, process id 4242 and "same" give lumora_test_4242_same.
  return QStringLiteral("lumora_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
}

TEST(SingleInstanceTest, OneHolderPerNameEvenInsideOneProcess) {
  TSingleInstance first(UniqueName("same"));
  TSingleInstance second(UniqueName("same"));
  TSingleInstance unrelated(UniqueName("other"));
  ASSERT_TRUE(first.Acquire());
  // The holder asking again succeeds.
  EXPECT_TRUE(first.Acquire()) << "the holder asking again keeps it";
  // Another object in the same process is refused, so the lock is not only per process.
  EXPECT_FALSE(second.Acquire());
  EXPECT_TRUE(unrelated.Acquire());
  first.Release();
  EXPECT_FALSE(first.IsHeld());
  EXPECT_TRUE(second.Acquire());
}

TEST(SingleInstanceTest, DestroyingTheHolderReleases) {
  {
    TSingleInstance holder(UniqueName("scoped"));
    ASSERT_TRUE(holder.Acquire());
  }
  TSingleInstance next(UniqueName("scoped"));
  EXPECT_TRUE(next.Acquire());
}

TEST(SingleInstanceTest, NamesCannotReachOutsideTheLockFolder) {
  // The folder of a plain name serves as the reference.
  const QString folder = QFileInfo(TSingleInstance(UniqueName("plain")).LockFilePath()).absolutePath();
  // Names with "../", an absolute path, backslashes, or only ".." must all still resolve to that
  // same folder.
  for (const QString& name : {QStringLiteral("lumora_../../etc/passwd"), QStringLiteral("lumora_/tmp/x"),
                              QStringLiteral("lumora_..\\..\\x"), QStringLiteral("..")}) {
    SCOPED_TRACE(name.toStdString());
    TSingleInstance lock(name);
    EXPECT_EQ(QFileInfo(lock.LockFilePath()).absolutePath(), folder);
  }
}

TEST(SingleInstanceTest, AHolderThatDiesFreesTheName) {
  TSingleInstance lock(UniqueName("dies"));
  // The child reports through this pipe whether it took the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls from here on: the child of a threaded process.
    ::close(ready[0]);
    const char ok = lock.Acquire() ? '1' : '0';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
    // The child holds the lock until it is killed.
    for (;;) ::pause();
  }
  struct Reaper {
    pid_t pid;
    // Kills and reaps the child if a failed assertion leaves the test early.
    ~Reaper() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{child};
  ::close(ready[1]);
  char ok = 0;
  // The parent closed its write end first, so a child that dies without writing makes this read
  // return 0 instead of hanging.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(ok, '1') << "the child could not take the lock";

  TSingleInstance mine(UniqueName("dies"));
  EXPECT_FALSE(mine.Acquire()) << "held by the living child";
  ::kill(child, SIGKILL);
  // Waiting for the child makes sure it is dead before the lock is checked.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  // Cleared after the reap, so the destructor does not kill a process id that may have been
  // reused.
  reaper.pid = 0;
  EXPECT_TRUE(mine.Acquire()) << "the dead child's lock must be gone";
}

TEST(SingleInstanceTest, ProgramsStartedByTheHolderDoNotInheritTheLock) {
  TSingleInstance holder(UniqueName("inherit"));
  ASSERT_TRUE(holder.Acquire());
  QProcess child;
  // The child is started while the lock is held and is still running after Release.
  child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(child.waitForStarted());
  holder.Release();
  TSingleInstance next(UniqueName("inherit"));
  // Succeeds only if the started program did not inherit an open lock file.
  EXPECT_TRUE(next.Acquire()) << "a started program still holds the lock file open";
  child.kill();
  child.waitForFinished();
}

}  // namespace
}  // namespace lumora::sys
