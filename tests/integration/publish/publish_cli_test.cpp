// lumora-cli publish against lumora-sandbox: a run with its progress lines and exit code, the
// lock refusal, and a run killed after the add that --resume finishes and --undo takes back.

#include <gtest/gtest.h>

#include "common/distribution/shoplock.h"
#include "publishfixture.h"
#include "support/clirunner.h"
#include "support/testmain.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;
using test::SharedSandbox;

// Fixture for the command-line tests; every run shares the fixture's sandbox home and the demo
// dealer's account.
class PublishCli : public test::PublishFixture {
 protected:
  // Builds the common publish arguments before the caller's: the sandbox home, the dealer account,
  // the password taken from stdin, and the fixture's shop nick.
  QStringList Args(const QStringList& more) const {
    return QStringList{QStringLiteral("--home"),
                       sandbox->homeDir(),
                       QStringLiteral("publish"),
                       QStringLiteral("--account"),
                       QString::fromUtf8(test::kPublishDealer),
                       QStringLiteral("--password-stdin"),
                       QStringLiteral("--shop"),
                       shop.Nick} +
           more;
  }
  // Pipes "demo1234" plus a newline into the process, since --password-stdin reads the password
  // there; it is the same password the fixture digests for the account.
  CliResult Cli(const QStringList& more) const { return RunCli(Args(more), "demo1234\n"); }
  // The account folder the command line keeps its journal and locks in.
  QString CliAccountDir() const {
    return sandbox->homeDir() + QStringLiteral("/users/") + QString::fromUtf8(test::kPublishDealer);
  }
  // Reads the item's num_iid straight from the sandbox store by the product code, which is spliced
  // into the SQL unquoted; the callers pass only the fixed product codes.
  QByteArray NumIidOf(const QByteArray& code) const {
    return SharedSandbox::Value(
        "SELECT num_iid FROM top_items WHERE nick = 'lumora_demo_shop' AND outer_id = '" + code + "'");
  }
};

TEST_F(PublishCli, PublishesWithProgressAndExitsZeroOnlyWhenEveryProductIsIn) {
  const CliResult r = Cli({QString::fromUtf8(test::kPlainProduct), QString::fromUtf8(test::kSoldProduct)});
  // Exit code 0 needs both rows to end well: the new product published and the already sold one
  // reported as existing.
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("正在检查“"))) << r.out.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("正在上传图片"))) << r.out.toStdString();
  // Expected output line, tab separated: code, the num_iid the sandbox gave the new item, a
  // number, and the status text.
  const QString plainLine = QString::fromUtf8(test::kPlainProduct) + u'\t' +
                            QString::fromUtf8(NumIidOf(test::kPlainProduct)) +
                            QStringLiteral("\t3\t铺货成功");
  EXPECT_TRUE(r.lines().contains(plainLine)) << r.out.toStdString();
  // The sold product's line is matched only from its number onward, because its num_iid is one of
  // the shop's own items.
  EXPECT_TRUE(r.out.contains(QStringLiteral("\t5\t已存在，不能重复铺货！"))) << r.out.toStdString();
  EXPECT_EQ(ItemCount(test::kPlainProduct), 1);
  EXPECT_EQ(Distributions(test::kPlainProduct), 1);

  // A product that fails makes the run fail.
  Fault("taobao.item.joint.img", {{"code", "15"}, {"sub_code", "isv.invalid-picture"}});
  const CliResult failed = Cli({QString::fromUtf8(test::kSkuProduct)});
  EXPECT_EQ(failed.exitCode, 1) << failed.out.toStdString();
  // The failed row leaves no item behind, because the run takes back what it added.
  EXPECT_EQ(ItemCount(test::kSkuProduct), 0);
}

TEST_F(PublishCli, ALockedShopIsRefusedWithExitFour) {
  QString message;
  // Takes the shop's lock in the very folder the command line uses; the returned lock stays held
  // until the end of the test, across the whole run.
  auto lock = TShopLock::Acquire(CliAccountDir(), shop.Nick, message);
  ASSERT_TRUE(lock) << message.toStdString();
  const CliResult r = Cli({QString::fromUtf8(test::kPlainProduct)});
  EXPECT_EQ(r.exitCode, 4) << r.out.toStdString() << r.err.toStdString();
  // The refusal on stderr names the locked shop, and the run adds nothing.
  EXPECT_TRUE(r.err.contains(shop.Nick)) << r.err.toStdString();
  EXPECT_EQ(ItemCount(test::kPlainProduct), 0);
}

TEST_F(PublishCli, AShopThatNeedsAuthorisationIsRefused) {
  // Both the session and its refresh token expire, so no refresh can rescue the run and it must
  // stop at the authorisation check.
  ExpireSession(/*refreshTokenToo=*/true);
  const CliResult r = Cli({QString::fromUtf8(test::kPlainProduct)});
  EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("授权"))) << r.err.toStdString();
  EXPECT_EQ(ItemCount(test::kPlainProduct), 0);
}

// Starts a publishing process and kills it with SIGKILL once the item was added.
void KillAfterTheAdd(const QStringList& args) { test::KillCliAfter(args, "demo1234\n", "发布商品成功"); }

// The run is killed mid-product, then a second process with --resume completes the same item
// rather than adding a new one.
TEST_F(PublishCli, AKilledRunLeavesTheShopFreeAndResumeFinishesItWithOneItem) {
  // The uploads are slow, so the kill lands between the add and the pictures.
  Fault("taobao.picture.upload", {{"latency_ms", "2000"}});
  KillAfterTheAdd(Args({QString::fromUtf8(test::kSkuProduct)}));
  // The lock does not outlive its killed process, so the shop is free again.
  EXPECT_FALSE(TShopLock::IsHeld(CliAccountDir(), shop.Nick));
  ASSERT_EQ(ItemCount(test::kSkuProduct), 1);
  // The half-built item is in the warehouse, not on sale.
  EXPECT_EQ(ItemValue("approve_status", NumIidOf(test::kSkuProduct)), "instock")
      << "buyers never see it half-built";
  // The journal in the account folder shows exactly one interrupted run for the shop.
  ASSERT_EQ(TPublishRun::FindInterrupted(CliAccountDir(), shop.Nick).size(), 1);

  // Removes the latency so the resumed run finishes quickly.
  Fault("taobao.picture.upload", {{"latency_ms", "0"}});
  // No product codes are given; --resume takes the rows from the interrupted run.
  const CliResult r = Cli({QStringLiteral("--resume")});
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_EQ(ItemCount(test::kSkuProduct), 1);
  // The resumed run puts the same single item on sale and records one distribution, leaving
  // nothing interrupted.
  EXPECT_EQ(ItemValue("approve_status", NumIidOf(test::kSkuProduct)), "onsale");
  EXPECT_EQ(Distributions(test::kSkuProduct), 1);
  EXPECT_TRUE(TPublishRun::FindInterrupted(CliAccountDir(), shop.Nick).isEmpty());
}

// Same kill as the resume test, but --undo deletes the added item and records no distribution.
TEST_F(PublishCli, AKilledRunIsTakenBackByUndo) {
  Fault("taobao.picture.upload", {{"latency_ms", "2000"}});
  KillAfterTheAdd(Args({QString::fromUtf8(test::kSkuProduct)}));
  ASSERT_EQ(ItemCount(test::kSkuProduct), 1);
  Fault("taobao.picture.upload", {{"latency_ms", "0"}});
  const CliResult r = Cli({QStringLiteral("--undo")});
  EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_EQ(ItemCount(test::kSkuProduct), 0);
  EXPECT_EQ(Distributions(test::kSkuProduct), 0);
  EXPECT_TRUE(TPublishRun::FindInterrupted(CliAccountDir(), shop.Nick).isEmpty());
  // Nothing is left to resume.
  EXPECT_EQ(Cli({QStringLiteral("--resume")}).exitCode, 1);
}

}  // namespace
}  // namespace lumora
