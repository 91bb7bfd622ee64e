// lumora-cli products against lumora-sandbox.

#include <gtest/gtest.h>

#include "support/clirunner.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

// Runs the lumora-cli products command as a separate process against the shared sandbox and checks
// the printed product, SKU and price lines, the exit codes and the error text. Products builds the
// command line from the sandbox's home directory, the dealer account and a password read from
// standard input, then appends the given codes. One argument can hold several comma-separated
// codes. Exit code 0 means the products were printed, 1 means an unknown code or a failed sign-in,
// and 2 means a usage error.
class ProductsCliTest : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
  }

  CliResult Products(const QStringList& codes, const QByteArray& password = "demo1234\n") {
    return RunCli(QStringList{"--home", sandbox_->homeDir(), "products", "--account", "dealer@example.com",
                              "--password-stdin"} +
                      codes,
                  password);
  }

  test::SandboxProcess* sandbox_ = nullptr;
};

TEST_F(ProductsCliTest, PrintsEachProductWithItsSkusAndPrices) {
  // Two arguments produce three products in the order given, which shows comma lists are split. A
  // product without SKUs still prints one line, with zero prices.
  const CliResult r = Products({"LMR100011", "LMR100012,LMR100003"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.lines(), (QStringList{
                           "LMR100011  亚麻休闲裤",
                           "  LMR100011-01  颜色分类:黑色;尺码:S  supply 88.50  market 168.00",
                           "  LMR100011-02  颜色分类:白色;尺码:S  supply 93.50  market 173.00",
                           "  LMR100011-03  颜色分类:蓝色;尺码:S  supply 98.50  market 178.00",
                           "LMR100012  手工陶瓷马克杯 & 杯垫",
                           "  no SKUs  supply 0.00  market 0.00",
                           "LMR100003  碎花半身裙",
                           "  LMR100003-S  尺码:S  supply 80.00  market 128.50",
                           "  LMR100003-M  尺码:M  supply 80.00  market 128.50",
                           "  LMR100003-L  尺码:L  supply 80.00  market 128.50",
                       }))
      << r.out.toStdString();
}

TEST_F(ProductsCliTest, UnknownCodeExitsOneWithThePlatformsText) {
  // One unknown code fails the whole run. Nothing goes to standard output, not even the known
  // LMR100010.
  const CliResult r = Products({"LMR100010", "LMR404404"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("商品LMR404404不存在或已下架！"))) << r.err.toStdString();
}

TEST_F(ProductsCliTest, UsageAndSignInRefusals) {
  EXPECT_EQ(Products({}).exitCode, 2);                         // no code
  EXPECT_EQ(Products({"LMR100010", "--shop=x"}).exitCode, 2);  // an option it does not know
  EXPECT_EQ(Products({"LMR100010"}, "wrong-pass1\n").exitCode, 1);
}

}  // namespace
}  // namespace lumora
