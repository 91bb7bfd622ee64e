// The SMS channel's switching and the countdown, on a timer the test fires.

#include "common/security/smscode.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "unit/security/manualtimer.h"

namespace lumora {
namespace {

using test::TManualTimer;

TEST(SmsChannel, SwitchesAfterACodeAndAfterARefusedRoute) {
  struct TStep {
    bool success;
    const char* message;
    int channelAfter;
  };
  // Steps run in order on one channel, each starting from the value the step before left; the
  // route value alternates between 1 and 2.
  const TStep steps[] = {
      {true, "验证码已发送", 2},                // a code sent: the next one takes the other route
      {true, "验证码已发送", 1},                // and back
      {false, "验证码发送过于频繁", 1},         // another refusal keeps the route
      {false, "", 1},                           // so does no answer
      {false, "短信通道(channel refused)", 2},  // the route refused: the other one next
      {false, "refused", 1},
  };
  TSmsChannel channel;
  EXPECT_EQ(channel.Value(), 1);
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.message);
    channel.AfterRequest(step.success, QString::fromUtf8(step.message));
    EXPECT_EQ(channel.Value(), step.channelAfter);
  }
}

class Countdown : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture keeps a raw pointer to the timer while the countdown takes ownership, so the
    // test can advance time on a timer it no longer owns.
    auto timer = std::make_unique<TManualTimer>();
    timer_ = timer.get();
    countdown_.SetTimer(std::move(timer));
    // Every Changed signal appends what the screen would show: the countdown text while it is
    // visible, otherwise the word link for the request link. shown_ is the record the later tests
    // count.
    QObject::connect(&countdown_, &TCodeCountdown::Changed, &countdown_, [this] {
      shown_ << (countdown_.TextVisible() ? countdown_.Text() : QStringLiteral("link"));
    });
  }
  TCodeCountdown countdown_;
  TManualTimer* timer_ = nullptr;
  QStringList shown_;
};

TEST_F(Countdown, ShowsEightyAtOnceThenOneLessEachSecond) {
  // Start shows the first value at once, before any tick, and runs the timer in one-second steps.
  countdown_.Start();
  EXPECT_EQ(timer_->Interval(), 1000);
  EXPECT_TRUE(countdown_.Running());
  EXPECT_TRUE(countdown_.TextVisible()) << "the request link is hidden";
  EXPECT_EQ(countdown_.Text(), QStringLiteral("80秒后重新获取..."));
  // TManualTimer fires only once elapsed time reaches the interval, so 999 ms leaves the text
  // unchanged and the next 1 ms brings the first tick.
  timer_->Advance(999);
  EXPECT_EQ(countdown_.Text(), QStringLiteral("80秒后重新获取...")) << "not a second yet";
  timer_->Advance(1);
  EXPECT_EQ(countdown_.Text(), QStringLiteral("79秒后重新获取..."));
  // 77 more ticks after the first take 79 down to 2.
  timer_->Advance(77000);
  EXPECT_EQ(countdown_.Text(), QStringLiteral("2秒后重新获取..."));
  EXPECT_TRUE(countdown_.TextVisible());
}

TEST_F(Countdown, TheStepShowingOneEndsItAndTheLinkIsBackAfterSeventyNineSeconds) {
  countdown_.Start();
  timer_->Advance(78000);
  EXPECT_TRUE(countdown_.TextVisible());
  // Ticks 1 to 78 show 79 down to 2. Tick 79 would show 1, so that step hides the text instead,
  // leaving 79 texts plus the link, 80 entries in all.
  timer_->Advance(1000);  // 79 s: the step that shows 1 ends the countdown at once
  EXPECT_FALSE(countdown_.TextVisible());
  EXPECT_FALSE(countdown_.Running());
  ASSERT_GE(shown_.size(), 2);
  EXPECT_EQ(shown_.last(), QStringLiteral("link"));
  EXPECT_EQ(shown_.size(), 80) << "80 … 2, then the link";
  EXPECT_EQ(shown_.first(), QStringLiteral("80秒后重新获取..."));
  EXPECT_EQ(shown_[78], QStringLiteral("2秒后重新获取..."));
  const int shownBefore = shown_.size();
  // The countdown stopped its timer, and TManualTimer::Advance tests active_ before each tick, so
  // five more seconds add nothing.
  timer_->Advance(5000);
  EXPECT_EQ(shown_.size(), shownBefore) << "a stopped countdown does not step";
}

TEST_F(Countdown, StopBringsTheLinkBackAndStartBeginsAgainAtEighty) {
  countdown_.Start();
  timer_->Advance(10000);
  countdown_.Stop();
  EXPECT_FALSE(countdown_.Running());
  EXPECT_FALSE(countdown_.TextVisible());
  // Time after Stop adds no ticks, and the next Start resets the timer's elapsed time to zero.
  timer_->Advance(3000);
  EXPECT_FALSE(countdown_.TextVisible());
  countdown_.Start();
  EXPECT_EQ(countdown_.Text(), QStringLiteral("80秒后重新获取..."));
  EXPECT_TRUE(countdown_.TextVisible());
}

TEST_F(Countdown, TheCardWindowsWaitLowersFirstSoSeventyNineShowsAtOnceAndOneLast) {
  countdown_.SetLowerFirst(true);
  // With lowering first, Start takes 80 down to 79 before showing it. So 78 ticks reach 1, tick 79
  // reaches 0 and ends the countdown, and there are again 80 entries.
  countdown_.Start();
  EXPECT_EQ(countdown_.Text(), QStringLiteral("79秒后重新获取..."));
  EXPECT_TRUE(countdown_.TextVisible());
  timer_->Advance(78000);
  EXPECT_EQ(countdown_.Text(), QStringLiteral("1秒后重新获取..."));
  EXPECT_TRUE(countdown_.TextVisible());
  timer_->Advance(1000);  // 79 s: the step that reaches 0 ends it
  EXPECT_FALSE(countdown_.TextVisible());
  EXPECT_FALSE(countdown_.Running());
  ASSERT_EQ(shown_.size(), 80) << "79 … 1, then the link";
  EXPECT_EQ(shown_.first(), QStringLiteral("79秒后重新获取..."));
  EXPECT_EQ(shown_[78], QStringLiteral("1秒后重新获取..."));
  EXPECT_EQ(shown_.last(), QStringLiteral("link"));
  countdown_.Start();
  EXPECT_EQ(countdown_.Text(), QStringLiteral("79秒后重新获取...")) << "a new start begins at 80 again";
}

}  // namespace
}  // namespace lumora
