// The profile refresh worker against lumora-sandbox: the result step's order of updates and
// notifications, failures, and a completion whose owner is gone.

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>
#include <memory>

#include "accountsandbox.h"
#include "app/application.h"
#include "app/getuserinfothread.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "gui/app/waitfor.h"

namespace lumora {
namespace {

// Writes down each notification with the shared state as it stood at that moment.
class TRecorder : public QObject {
 public:
  // Records each cart notification with the cart count and user id as they stand at that moment.
  // "cart 3, user " therefore means the cart was stored while the record had no id yet. Other
  // message types are ignored.
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    if (type == mmtCartChanged)
      events << QStringLiteral("cart %1, user %2")
                    .arg(CartCount())
                    .arg(QString::fromLatin1(ProgramUser().UserId));
    if (type == mmtUserInfoChanged)
      events << QStringLiteral("user %1").arg(QString::fromLatin1(ProgramUser().UserId));
  }
  // RunWorker appends the completion to the same list, so notifications and the completion appear
  // in one order.
  QStringList events;
};

class UserInfoThread : public test::AccountSandboxTest {
 protected:
  void SetUp() override {
    test::AccountSandboxTest::SetUp();
    if (HasFatalFailure()) return;
    // The worker calls through the program's platform client.
    static bool hostsAdded = false;
    if (!hostsAdded) {
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
      hostsAdded = true;
    }
    // Each test starts from a fresh record for the dealer account with a login count of 5, to show
    // that the refresh keeps these sign-in fields.
    ProgramUser() = TUserInfo();
    ProgramUser().UserName = "dealer@example.com";
    ProgramUser().PassDigest = PasswordDigest("demo1234");
    ProgramUser().LoginCount = 5;
    SetCartCount(0);
    app_.Subscribe(&recorder_, &TRecorder::Changed);
  }

  // Runs one worker to the end of its completion; the notifications it caused and the
  // completion itself, in order.
  QStringList RunWorker(QObject* owner, QString& message) {
    // The completion sets done. WaitFor polls until then, and DrainEvents runs before the list is
    // returned.
    bool done = false;
    TGetUserInfoThread::Run(owner, [&](TGetUserInfoThread& thread) {
      recorder_.events << QStringLiteral("completion %1").arg(thread.Success ? "ok" : "failed");
      message = thread.Message;
      done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done; }));
    DrainEvents();
    return recorder_.events;
  }

  TMyApplication app_;
  TRecorder recorder_;
};

// The cart notification comes first, before the id is set, then the user notification with id
// 10001, then the completion.
TEST_F(UserInfoThread, StoresCartThenUserThenCompletes) {
  QObject owner;
  QString message;
  const QStringList events = RunWorker(&owner, message);
  EXPECT_EQ(events, (QStringList{"cart 3, user ", "user 10001", "completion ok"})) << message.toStdString();
  EXPECT_EQ(CartCount(), 3);
  EXPECT_EQ(ProgramUser().RealName, QStringLiteral("张三"));
  // The sign-in's fields survive the refresh.
  EXPECT_EQ(ProgramUser().LoginCount, 5);
  EXPECT_EQ(ProgramUser().PassDigest, PasswordDigest("demo1234"));
}

// A wrong digest makes the platform refuse the call. No notification follows, the preset id and a
// cart count of 8 stay, and the message carries the platform's own text without the
// network-failure prefix.
TEST_F(UserInfoThread, RefusalLeavesTheRecordAndStillCompletes) {
  ProgramUser().PassDigest = PasswordDigest("not-the-password");
  ProgramUser().UserId = "before";
  SetCartCount(8);
  QObject owner;
  QString message;
  const QStringList events = RunWorker(&owner, message);
  EXPECT_EQ(events, QStringList{"completion failed"});
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(message.startsWith(QStringLiteral("获取用户信息失败：")));
  EXPECT_EQ(ProgramUser().UserId, QByteArray("before"));
  EXPECT_EQ(CartCount(), 8);
}

// With both hosts dropping connections, the message starts with the prefix and has more text after
// it.
TEST_F(UserInfoThread, NetworkErrorGetsThePrefix) {
  ASSERT_TRUE(sandbox_->setFault('a', "drop"));
  ASSERT_TRUE(sandbox_->setFault('b', "drop"));
  QObject owner;
  QString message;
  const QStringList events = RunWorker(&owner, message);
  EXPECT_EQ(events, QStringList{"completion failed"});
  EXPECT_TRUE(message.startsWith(QStringLiteral("获取用户信息失败："))) << message.toStdString();
  EXPECT_GT(message.size(), QStringLiteral("获取用户信息失败：").size());
}

// The owner is destroyed before the completion can run. The completion is skipped, but both
// notifications still arrive and id 10001 is stored. The wait therefore counts the recorder's
// events, since done never becomes true.
TEST_F(UserInfoThread, CompletionOfAGoneOwnerIsSkippedButTheRecordIsStored) {
  auto owner = std::make_unique<QObject>();
  bool done = false;
  TGetUserInfoThread::Run(owner.get(), [&](TGetUserInfoThread&) { done = true; });
  owner.reset();
  ASSERT_TRUE(WaitFor([&] { return recorder_.events.size() == 2; }));
  DrainEvents();
  EXPECT_FALSE(done);
  EXPECT_EQ(ProgramUser().UserId, QByteArray("10001"));
}

}  // namespace
}  // namespace lumora
