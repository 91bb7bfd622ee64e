// The platform clock: /api/sys_now, unsigned, on both hosts.

#include <gtest/gtest.h>

#include "common/text/tags.h"
#include "platformrequest.h"

namespace lumora::test {
namespace {

using SysNowTest = SandboxTest;

TEST_F(SysNowTest, AnswersTheCurrentTimeOnBothHosts) {
  // Both platform hosts must answer the same unsigned request in the same way.
  for (const char host : {'a', 'b'}) {
    SCOPED_TRACE(std::string("host ") + host);
    // The reply's time must fall between these two readings of the clock, taken on either side of
    // the request.
    const qint64 before = NowSeconds();
    const LoopbackReply reply = Get("/api/sys_now", "client=40", host);
    const qint64 after = NowSeconds();
    ASSERT_TRUE(reply.received) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_TRUE(reply.body.startsWith("<lumora>")) << reply.body.constData();
    EXPECT_TRUE(IsSuccess(reply));
    EXPECT_TRUE(reply.body.contains("<tips></tips>"));
    qint64 time = 0;
    ASSERT_TRUE(TagInt64(reply.body, "<time>", "</time>", time)) << reply.body.constData();
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    // The plain clock request carries no version data.
    EXPECT_FALSE(reply.body.contains("<ver_newest>"));
  }
}

TEST_F(SysNowTest, VersionCheckAlsoGetsTheNewestVersion) {
  // The "tick" parameter switches the reply to the version check.
  const LoopbackReply reply = Get("/api/sys_now", "tick=123456");
  ASSERT_TRUE(reply.received) << reply.error.toStdString();
  EXPECT_TRUE(IsSuccess(reply));
  // The version check reads the time in milliseconds.
  qint64 time = 0;
  EXPECT_TRUE(TagInt64(reply.body, "<time>", "</time>", time));
  // Milliseconds are divided by 1000 and compared with the clock in seconds, with a 5 s margin.
  EXPECT_NEAR(double(time) / 1000, double(NowSeconds()), 5.0);
  EXPECT_EQ(TagTextView(reply.body, "<ver_newest>", "</ver_newest>"), "1.09");
  EXPECT_EQ(TagTextView(reply.body, "<ver_must>", "</ver_must>"), "0");
  for (const char* tag : {"ver_down", "ver_down2", "ver_tips"}) {
    SCOPED_TRACE(tag);
    // For example "ver_down" gives "<ver_down></ver_down>": each of these three elements is
    // present and empty.
    const QByteArray empty = QByteArray("<") + tag + "></" + tag + ">";
    EXPECT_TRUE(reply.body.contains(empty)) << reply.body.constData();
  }
}

}  // namespace
}  // namespace lumora::test
