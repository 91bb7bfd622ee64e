// lumora-cli shops host against lumora-sandbox: the stop, the start with its second password
// line, and the command line's refusals.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include "integration/shops/shopsandbox.h"
#include "sandbox/top/topstore.h"
#include "support/clirunner.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;
namespace sb = lumora::sandbox;

class HostingCli : public ::testing::Test {
 protected:
  // Each test starts from the sandbox's reset state, so a stop or start left by an earlier test
  // cannot show up in the next test's ShopLine checks. An ASSERT that fails here skips the test
  // body.
  void SetUp() override {
    ASSERT_TRUE(test::ShopSandbox::Start()) << test::ShopSandbox::Process().errorText().toStdString();
    ASSERT_TRUE(test::ShopSandbox::Reset());
  }
  // The default input holds two lines: the account password, then the second password line that
  // --start reads. RefusesWhatCannotBeRun feeds a --start only one line, and that run is refused
  // as a usage error with exit 2.
  static CliResult Host(const QStringList& args, const QByteArray& input = "demo1234\ndemo1234\n") {
    return RunCli(QStringList{"--home", test::ShopSandbox::Process().homeDir(), "shops", "host", "--account",
                              "dealer@example.com", "--password-stdin"} +
                      args,
                  input);
  }
  // The hosting field of the shop's line in `shops`.
  static QStringList ShopLine(const char* nick) {
    const CliResult r = RunCli({"--home", test::ShopSandbox::Process().homeDir(), "shops", "--account",
                                "dealer@example.com", "--password-stdin"},
                               "demo1234\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The trailing tab makes the match exact on the first field, so asking for lumora_demo_shop
    // skips the line of lumora_demo_shop_2. For a shop that is not listed the result is an empty
    // list, whose value(2) is an empty string: the comparison fails instead of indexing out of
    // range.
    for (const QString& line : r.lines())
      if (line.startsWith(QString::fromLatin1(nick) + u'\t')) return line.split(u'\t');
    return {};
  }
};

TEST_F(HostingCli, StopThenStartShowTheHostingState) {
  // The nick is given in upper case, yet ShopLine, looked up by the lower-case constant, shows the
  // demo shop's state changed.
  const CliResult stop = Host({"--shop", "LUMORA_DEMO_SHOP", "--stop"});
  ASSERT_EQ(stop.exitCode, 0) << stop.err.toStdString();
  EXPECT_EQ(stop.out.trimmed(), QStringLiteral("已停止托管！"));
  EXPECT_EQ(ShopLine(sb::kTopDemoShop).value(2), QStringLiteral("not hosted (-9)"));

  const CliResult start = Host({"--shop", sb::kTopDemoShop, "--start"});
  ASSERT_EQ(start.exitCode, 0) << start.err.toStdString();
  EXPECT_EQ(start.out.trimmed(), QStringLiteral("启动托管成功！"));
  const QStringList line = ShopLine(sb::kTopDemoShop);
  EXPECT_EQ(line.value(2), QStringLiteral("hosted (10)"));
  const QDateTime expires = QDateTime::fromString(line.value(3), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  // The expiry in field 3 must lie one refresh lifetime after now. The 60 seconds of slack cover
  // the time the run takes and the format's whole seconds.
  EXPECT_NEAR(double(QDateTime::currentDateTime().secsTo(expires)), double(sb::kTopRefreshLifetime), 60.0);
}

TEST_F(HostingCli, TheSecondShopHasNoAddress) {
  const CliResult start = Host({"--shop", sb::kTopSecondShop, "--start"});
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_TRUE(start.err.contains(QStringLiteral("您的店铺还没有收货/退货地址，请登录淘宝网设置！")))
      << start.err.toStdString();
  EXPECT_TRUE(start.err.contains(QStringLiteral("/member/fresh/deliver_address.htm?t=")))
      << start.err.toStdString();
  // The failed start leaves the shop's state as it was.
  EXPECT_EQ(ShopLine(sb::kTopSecondShop).value(2), QStringLiteral("not hosted (0)"));
}

TEST_F(HostingCli, RefusesWhatCannotBeRun) {
  struct Case {
    QStringList args;
    QByteArray input;
    int exitCode;
  } cases[] = {
      {{"--shop", sb::kTopDemoShop}, "demo1234\n", 2},
      {{"--shop", sb::kTopDemoShop, "--start", "--stop"}, "demo1234\n", 2},
      {{"--stop"}, "demo1234\n", 2},
      {{"--shop", sb::kTopDemoShop, "--start"}, "demo1234\n", 2},  // no Taobao password line
      {{"--shop", "lumora_nobody", "--stop"}, "demo1234\n", 1},
  };
  // Exit 2 covers runs the command line alone rules out: no action, both actions, no shop, or a
  // start without its second password line. Exit 1 is the unknown shop, whose command line is well
  // formed.
  for (const Case& c : cases) {
    const CliResult r = Host(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
  }
  // After all five runs the demo shop is still hosted, so none of the refused runs changed its
  // state.
  EXPECT_EQ(ShopLine(sb::kTopDemoShop).value(2), QStringLiteral("hosted (10)")) << "nothing changed";
}

}  // namespace
}  // namespace lumora
