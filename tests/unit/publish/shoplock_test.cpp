// One publishing lock per shop: refused to a second holder in this process or another, free
// again when the holder ends, even by being killed.

#include "common/distribution/shoplock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "support/tempdir.h"

namespace lumora {
namespace {

TEST(ShopLock, SecondHolderInTheProcessIsRefusedUntilTheFirstLetsGo) {
  test::TempDir dir;
  QString message;
  auto first = TShopLock::Acquire(dir.path(), QStringLiteral("lumora_demo_shop"), message);
  ASSERT_TRUE(first) << message.toStdString();
  // The same shop written with other letter case.
  EXPECT_FALSE(TShopLock::Acquire(dir.path(), QStringLiteral("Lumora_Demo_Shop"), message));
  EXPECT_TRUE(message.contains(QStringLiteral("lumora_demo_shop"), Qt::CaseInsensitive))
      << message.toStdString();
  EXPECT_TRUE(TShopLock::IsHeld(dir.path(), QStringLiteral("lumora_demo_shop")));
  // Another shop is free.
  EXPECT_TRUE(TShopLock::Acquire(dir.path(), QStringLiteral("lumora_demo_shop_2"), message));
  first.reset();
  EXPECT_FALSE(TShopLock::IsHeld(dir.path(), QStringLiteral("lumora_demo_shop")));
  EXPECT_TRUE(TShopLock::Acquire(dir.path(), QStringLiteral("lumora_demo_shop"), message));
}

TEST(ShopLock, AnotherProcessHoldingTheShopRefusesUntilItIsKilled) {
  test::TempDir dir;
  const QString nick = QStringLiteral("淘宝店");
  const QByteArray path = QFile::encodeName(TShopLock::FilePath(dir.path(), nick));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other process: takes the file lock the way a run does, then waits to be killed.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  QString message;
  EXPECT_FALSE(TShopLock::Acquire(dir.path(), nick, message));
  EXPECT_FALSE(message.isEmpty());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(TShopLock::Acquire(dir.path(), nick, message)) << message.toStdString();
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace lumora
