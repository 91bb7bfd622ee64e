// The repeats of a TOP call and the scope that turns them off (a taobao.item.add that may
// have reached TOP is never sent again by the transport).

#include <gtest/gtest.h>

#include "common/top/topcall.h"
#include "unit/top/faketop.h"

namespace lumora {
namespace {

class TOPRepeatScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousTransport = SetTOPTransport(fake);
    previousSleeper = SetTOPSleeper([this](int ms) { waits.push_back(ms); });
  }
  void TearDown() override {
    SetTOPTransport(previousTransport);
    SetTOPSleeper(previousSleeper);
  }
  QString Call() {
    return TOPCall("key", "secret", "session", {}, "taobao.item.add", "xml", {"title"}, {"t"});
  }

  std::shared_ptr<test::FakeTransport> fake = std::make_shared<test::FakeTransport>();
  std::shared_ptr<TTOPTransport> previousTransport;
  TTOPSleeper previousSleeper;
  std::vector<int> waits;
};

TEST_F(TOPRepeatScopeTest, TransportFailureGoesOutOnceInsideTheScope) {
  fake->posts = {test::Failure(), test::Reply(QStringLiteral("<item_add_response/>"))};
  {
    TTOPRepeatScope scope({false, true});
    EXPECT_ANY_THROW(Call());
  }
  EXPECT_EQ(fake->Count(QStringLiteral("form")), 1);
  EXPECT_TRUE(waits.empty());
  // Outside the scope the transport repeats as before.
  fake->posts = {test::Failure(), test::Reply(QStringLiteral("<item_add_response/>"))};
  EXPECT_EQ(Call(), QStringLiteral("<item_add_response/>"));
  EXPECT_EQ(fake->Count(QStringLiteral("form")), 3);
}

TEST_F(TOPRepeatScopeTest, CallLimitIsHandedBackInsideTheScope) {
  fake->posts = {test::Reply(test::ErrorReply(7)), test::Reply(QStringLiteral("<ok/>"))};
  TTOPError error;
  {
    TTOPRepeatScope scope({true, false});
    TOPCall("key", "secret", "session", {}, "taobao.item.add", "xml", {"title"}, {"t"}, &error);
  }
  EXPECT_EQ(error.Code, 7);
  EXPECT_EQ(fake->Count(QStringLiteral("form")), 1);
  EXPECT_TRUE(TOPRepeats().CallLimit) << "the scope restores the thread's repeats";
}

}  // namespace
}  // namespace lumora
