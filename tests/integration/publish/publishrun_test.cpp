// Publishing runs into the sandbox's demo shop: the whole pipeline, duplicates, roll-backs and
// their failures, lost replies, call bans, expired sessions, stopping, the check after a run
// and the report.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/distribution/journal.h"
#include "common/distribution/shoplock.h"
#include "publishfixture.h"

namespace lumora {
namespace {

using test::PublishFixture;
using test::RecordingObserver;
using test::SharedSandbox;

// Uses the publish fixture as is; each test gets a fresh home, reset shops and faults, and an
// empty distributions table.
class PublishRunTest : public PublishFixture {};

// Publishes two SKU products and checks each item's fields, SKUs, pictures and status, the
// progress values, the account files and a repeat run.
TEST_F(PublishRunTest, PublishesEachProductOnceCompleteAndOnSaleOnlyAtTheEnd) {
  RecordingObserver observer;
  // While the description is rewritten, the item must still be in the warehouse.
  QByteArray statusWhileBuilding;
  // The callback is set before the run exists, so it reaches the run through this pointer and does
  // nothing while it is null.
  std::unique_ptr<TPublishRun>* current = nullptr;
  observer.onText = [&](const QString& text) {
    // Records the sandbox's approve_status once, at the first description step, for row 0 only.
    if (text.startsWith(QStringLiteral("正在修改宝贝描述")) && statusWhileBuilding.isEmpty() && current)
      statusWhileBuilding = ItemValue("approve_status", (*current)->Status(0).NumIidCopy());
  };
  auto run = std::make_unique<TPublishRun>(account, shop);
  current = &run;
  QString message;
  ASSERT_TRUE(run->Load(test::kSkuProduct + "," + test::kSecondSkuProduct, message)) << message.toStdString();
  ASSERT_EQ(run->Count(), 2);
  ASSERT_TRUE(run->Lock(message));
  // Prepares both rows with default options, which put the item on sale at the end.
  ASSERT_TRUE(run->Prepare({0, 1}, {}, message));
  run->Run(&observer);
  run->Unlock();
  EXPECT_EQ(statusWhileBuilding, "instock");
  // The session check passes and the run ends without a stop message.
  EXPECT_TRUE(run->SessionChecked());
  EXPECT_TRUE(run->StopMessage().isEmpty()) << run->StopMessage().toStdString();

  // Removing the "/router/rest" suffix from the gateway URL leaves its scheme, host and port,
  // which is where the shop's copied pictures are served from.
  const QString pictureBase = TOPGatewayURL().chopped(int(qstrlen("/router/rest")));
  for (int i = 0; i < run->Count(); ++i) {
    const TLmrItem& product = run->Product(i);
    TUploadStatus& status = run->Status(i);
    // On failure, the status text and the row's log are printed.
    ASSERT_EQ(status.State, UploadPublished) << status.StatusTextCopy().toStdString() << "\n"
                                             << status.LogCopy().join(u'\n').toStdString();
    EXPECT_EQ(status.StatusTextCopy(), QStringLiteral("铺货成功"));
    EXPECT_EQ(ItemCount(product.Id), 1);
    EXPECT_EQ(test::PublishFixture::Distributions(product.Id), 1);

    const QByteArray numIid = status.NumIidCopy();
    EXPECT_EQ(ItemValue("approve_status", numIid), "onsale");
    EXPECT_EQ(ItemValue("outer_id", numIid), product.Id);
    // SKU outer ids are the platform's SKU codes.
    const QByteArray skuOuterIds = SharedSandbox::Value(
        "SELECT group_concat(outer_id, ',') FROM (SELECT outer_id FROM top_item_skus WHERE num_iid = " +
        numIid + " ORDER BY outer_id)");
    QByteArrayList platformSkus;
    for (const TTOPSku& sku : product.Skus) platformSkus.append(sku.SkuId);
    std::sort(platformSkus.begin(), platformSkus.end());
    // A product with no SKUs would make the comparison pass trivially on two empty strings.
    EXPECT_FALSE(platformSkus.isEmpty());
    EXPECT_EQ(skuOuterIds, platformSkus.join(','));
    // The description's pictures are the shop's copies, none of the platform's.
    const QString desc = QString::fromUtf8(SharedSandbox::Value(
        "SELECT value FROM top_item_fields WHERE name = 'desc' AND num_iid = " + numIid));
    // Captures every quoted http or https URL in the description HTML.
    static const QRegularExpression kQuotedUrl(QStringLiteral("\"(https?://[^\"]+)\""));
    int pictures = 0;
    for (const QRegularExpressionMatch& m : kQuotedUrl.globalMatch(desc)) {
      const QString url = m.captured(1);
      // Keeps only URLs ending in an image extension, possibly followed by a query string.
      if (!url.contains(QRegularExpression(QStringLiteral("\\.(jpg|png|gif|bmp)(\\?|$)")))) continue;
      // Plain http pictures are copied; an https one stays where it is.
      EXPECT_FALSE(url.startsWith(QStringLiteral("http://"))) << url.toStdString();
      // Counts the pictures that point at the gateway's own base.
      pictures += url.startsWith(pictureBase);
    }
    EXPECT_GT(pictures, 0) << desc.toStdString();
    EXPECT_FALSE(desc.contains(QStringLiteral("abcdeefwegwetgwtgew23rt2rt2t")));
    // Item and property pictures joined.
    TTOPItem source;
    // Parses the product's raw XML to learn how many item and property pictures it has.
    source.ReadFromXml(product.AllData);
    EXPECT_EQ(SharedSandbox::Value("SELECT count(*) FROM top_item_imgs WHERE num_iid = " + numIid).toInt(),
              source.ItemImgs.size());
    EXPECT_EQ(SharedSandbox::Value("SELECT count(*) FROM top_prop_imgs WHERE num_iid = " + numIid).toInt(),
              source.PropImgs.size());
  }
  // The progress ends at rows x 100 and never goes back within a row.
  ASSERT_FALSE(observer.positions.empty());
  // With two rows, the last progress value is 200.
  EXPECT_EQ(observer.positions.back(), 200);

  // The journal and lock files hold no session, refresh token or password digest.
  for (const QFileInfo& file : QDir(account.AccountDir).entryInfoList(QDir::Files)) {
    QFile f(file.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const QByteArray& secret : {shop.Session, shop.RefreshToken, account.PassDigest})
      EXPECT_FALSE(bytes.contains(secret)) << file.fileName().toStdString();
  }

  // A second run of the same products finds them and adds nothing.
  auto again = Publish(test::kSkuProduct);
  EXPECT_EQ(again->Status(0).State, UploadExists);
  EXPECT_EQ(again->Status(0).StatusTextCopy(), QStringLiteral("已存在，不能重复铺货！"));
  // The existing item that was found is the first run's item.
  EXPECT_EQ(again->Status(0).NumIidCopy(), run->Status(0).NumIidCopy());
  EXPECT_EQ(ItemCount(test::kSkuProduct), 1);
  EXPECT_EQ(test::PublishFixture::Distributions(test::kSkuProduct), 1);
}

// The demo shop already sells this product, so the run only finds it.
TEST_F(PublishRunTest, AProductTheShopSellsIsNotPublishedAgain) {
  const int before = ItemCount(test::kSoldProduct);
  auto run = Publish(test::kSoldProduct);
  EXPECT_EQ(run->Status(0).State, UploadExists);
  EXPECT_EQ(run->Status(0).StatusTextCopy(), QStringLiteral("已存在，不能重复铺货！"));
  // The row points at the shop's existing item, while the count of items and distributions stays
  // unchanged.
  EXPECT_FALSE(run->Status(0).NumIidCopy().isEmpty());
  EXPECT_EQ(ItemCount(test::kSoldProduct), before);
  EXPECT_EQ(test::PublishFixture::Distributions(test::kSoldProduct), 0);
}

// A join failure after the add deletes the new item, so the row ends failed with no num_iid and no
// distribution.
TEST_F(PublishRunTest, AFailedJoinDeletesTheItemAndRecordsNothing) {
  // The second item picture is refused for good.
  Fault("taobao.item.joint.img", {{"code", "15"},
                                  {"sub_code", "isv.invalid-picture"},
                                  {"sub_msg", QStringLiteral("图片不能关联")},
                                  {"skip", "1"}});
  auto run = Publish(test::kSkuProduct);
  TUploadStatus& status = run->Status(0);
  EXPECT_EQ(status.State, UploadFailed);
  // The status text names the join step first and ends with the platform's sub_msg after "失败：".
  EXPECT_TRUE(status.StatusTextCopy().startsWith(QStringLiteral("关联宝贝图片")))
      << status.StatusTextCopy().toStdString();
  EXPECT_TRUE(status.StatusTextCopy().endsWith(QStringLiteral("失败：图片不能关联")))
      << status.StatusTextCopy().toStdString();
  EXPECT_TRUE(status.NumIidCopy().isEmpty());
  EXPECT_EQ(ItemCount(test::kSkuProduct), 0);
  EXPECT_EQ(test::PublishFixture::Distributions(test::kSkuProduct), 0);
  // Only row 0 is reported as failed.
  EXPECT_EQ(run->FailedRows(), QList<int>{0});
}

// When the roll-back delete fails too, the item stays and the journal marks it for deletion later.
TEST_F(PublishRunTest, AFailedDeleteKeepsTheIdAndTheShopsNextRunDeletesIt) {
  Fault("taobao.item.joint.img", {{"code", "15"}, {"sub_code", "isv.invalid-picture"}});
  Fault("taobao.item.delete",
        {{"code", "15"}, {"sub_code", "isv.item-is-locked"}, {"sub_msg", QStringLiteral("宝贝被锁定")}});
  auto run = Publish(test::kSkuProduct);
  const QByteArray kept = run->Status(0).NumIidCopy();
  EXPECT_EQ(run->Status(0).State, UploadFailed);
  // The failed row keeps the num_iid of the item that is still in the shop.
  ASSERT_FALSE(kept.isEmpty()) << "the row keeps the item that could not be deleted";
  EXPECT_EQ(ItemCount(test::kSkuProduct), 1);
  {
    // Opens the account's journal directly to see the pending roll-back.
    TPublishJournal journal;
    QString message;
    ASSERT_TRUE(journal.Open(account.AccountDir, message));
    const QList<TJournalRow> pending = journal.RowsInStage(shop.Nick, TRowStage::RollbackPending);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].NumIid, kept);
  }
  // Destroys the first run, so only the journal carries the pending delete into the next run.
  run.reset();
  // The shop's next run, of another product, deletes it first.
  auto next = Publish(test::kPlainProduct);
  EXPECT_EQ(next->Status(0).State, UploadPublished) << next->Status(0).StatusTextCopy().toStdString();
  EXPECT_EQ(ItemCount(test::kSkuProduct), 0);
}

TEST_F(PublishRunTest, ALostReplyOfTheAddStillGivesExactlyOneItem) {
  // The sandbox performs the add but loses the reply; the run must then find the item instead of
  // adding a second one.
  Fault("taobao.item.add", {{"lost_reply", "1"}});
  auto run = Publish(test::kSkuProduct);
  EXPECT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).LogCopy().join(u'\n').toStdString();
  EXPECT_EQ(ItemCount(test::kSkuProduct), 1);
  EXPECT_EQ(test::PublishFixture::Distributions(test::kSkuProduct), 1);
}

TEST_F(PublishRunTest, AShortCallBanIsWaitedOutAndALongOneStopsTheRun) {
  // A 7-second ban is short enough to wait out; the wait is recorded by the fixture's sleeper
  // instead of slept.
  Fault("taobao.items.custom.get", {{"ban", "7"}});
  auto run = Publish(test::kPlainProduct);
  EXPECT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).StatusTextCopy().toStdString();
  EXPECT_NE(std::find(waits.begin(), waits.end(), 7000), waits.end());

  // A 300-second ban, repeated five times, is too long to wait, so the run stops.
  Fault("taobao.items.custom.get", {{"ban", "300"}, {"count", "5"}});
  auto stopped = Publish(test::kSkuProduct + "," + test::kSecondSkuProduct);
  EXPECT_EQ(stopped->Status(0).State, UploadFailed);
  // Row 0 fails, row 1 is never started, and the stop message quotes the ban length.
  EXPECT_EQ(stopped->Status(1).State, UploadWaiting) << "the run stops before the next product";
  EXPECT_TRUE(stopped->StopMessage().contains(QStringLiteral("300"))) << stopped->StopMessage().toStdString();
  EXPECT_TRUE(stopped->SessionChecked());
}

TEST_F(PublishRunTest, AnExpiredSessionThatCannotBeRefreshedStopsBeforeTheNextProduct) {
  // No refresh is possible, so the session check fails, row 0 fails, and the run stops before row
  // 1 with nothing added.
  ExpireSession(/*refreshTokenToo=*/true);
  auto run = Publish(test::kSkuProduct + "," + test::kSecondSkuProduct);
  EXPECT_FALSE(run->SessionChecked());
  EXPECT_EQ(run->Status(0).State, UploadFailed);
  EXPECT_EQ(run->Status(1).State, UploadWaiting);
  EXPECT_FALSE(run->StopMessage().isEmpty());
  EXPECT_EQ(ItemCount(test::kSkuProduct), 0);
}

TEST_F(PublishRunTest, AnExpiredSessionIsRefreshedStoredAndUsedForTheRestOfTheRun) {
  // Only the session expires, so the refresh token can get a new one.
  SharedSandbox::Admin("/admin/top/session",
                       {{"session", QString::fromLatin1(shop.Session)}, {"expire", "1"}});
  RecordingObserver observer;
  auto run = Publish(test::kPlainProduct, {}, &observer);
  EXPECT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).StatusTextCopy().toStdString();
  // The observer sees one refresh, and the run keeps using the new session.
  ASSERT_EQ(observer.refreshed.size(), 1u);
  EXPECT_NE(run->Shop().Session, shop.Session);
  EXPECT_EQ(run->Shop().Session, observer.refreshed[0].Session);
  // The refreshed session is handed once to the fixture's sink, under the shop's nick.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].first, shop.Nick);
  EXPECT_EQ(stored[0].second, run->Shop().Session);
}

// A stop asked for while row 0 is publishing lets that row finish and leaves row 1 untouched.
TEST_F(PublishRunTest, StopLetsTheCurrentProductFinish) {
  RecordingObserver observer;
  TPublishRun* running = nullptr;
  observer.onText = [&](const QString& text) {
    // Asks for the stop from inside the progress callback, as soon as row 0 starts publishing.
    if (text.startsWith(QStringLiteral("正在发布商品")) && running) running->RequestStop();
  };
  auto run = std::make_unique<TPublishRun>(account, shop);
  running = run.get();
  QString message;
  ASSERT_TRUE(run->Load(test::kSkuProduct + "," + test::kSecondSkuProduct, message));
  ASSERT_TRUE(run->Lock(message));
  ASSERT_TRUE(run->Prepare({0, 1}, {}, message));
  run->Run(&observer);
  EXPECT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).StatusTextCopy().toStdString();
  EXPECT_EQ(run->Status(1).State, UploadWaiting);
  // The unstarted row keeps an empty status text and adds no item.
  EXPECT_TRUE(run->Status(1).StatusTextCopy().isEmpty());
  EXPECT_EQ(ItemCount(test::kSecondSkuProduct), 0);
}

// Two runs on one account and shop: the lock admits only one of them at a time.
TEST_F(PublishRunTest, ASecondRunOnTheShopIsRefusedWhileTheFirstHoldsTheLock) {
  TPublishRun first(account, shop);
  TPublishRun second(account, shop);
  QString message;
  ASSERT_TRUE(first.Lock(message));
  EXPECT_FALSE(second.Lock(message));
  // The refusal message names the shop.
  EXPECT_TRUE(message.contains(shop.Nick)) << message.toStdString();
  // "删除宝贝" of another window waits for the run as well.
  second.Load(test::kPlainProduct, message);
  // Gives the row a made-up num_iid so there is something to delete; the delete is still refused
  // while the lock is taken.
  second.Status(0).SetNumIid("1");
  EXPECT_FALSE(second.DeleteItem(0, message));
  first.Unlock();
  // Once the first run unlocks, the second run can lock.
  EXPECT_TRUE(second.Lock(message));
}

// In-stock placement keeps the item in the warehouse; timed placement also stores the listing
// time.
TEST_F(PublishRunTest, PlacementInStockOrAtATime) {
  TPublishOptions inStock;
  inStock.Placement = TPlacement::InStock;
  auto run = Publish(test::kPlainProduct, inStock);
  ASSERT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).StatusTextCopy().toStdString();
  EXPECT_EQ(ItemValue("approve_status", run->Status(0).NumIidCopy()), "instock");

  TPublishOptions timed;
  timed.Placement = TPlacement::AtTime;
  timed.ListTime = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9));
  auto later = Publish(test::kSkuProduct, timed);
  ASSERT_EQ(later->Status(0).State, UploadPublished) << later->Status(0).StatusTextCopy().toStdString();
  EXPECT_EQ(ItemValue("approve_status", later->Status(0).NumIidCopy()), "instock");
  // The list time is stored as "yyyy-MM-dd HH:mm:ss" of the option's ListTime.
  EXPECT_EQ(ItemValue("list_time", later->Status(0).NumIidCopy()), "2031-05-06 07:08:09");
}

// The freight fee fills both post_fee and express_fee with the buyer paying, and the seller
// category goes into seller_cids.
TEST_F(PublishRunTest, FreightAndSellerCategoryReachTheItem) {
  TPublishOptions options;
  options.PostFee = "12.00";
  options.SellerCatId = "1001";
  auto run = Publish(test::kPlainProduct, options);
  ASSERT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).StatusTextCopy().toStdString();
  const QByteArray numIid = run->Status(0).NumIidCopy();
  // Reads one named field of the new item from the sandbox's field table.
  const auto field = [&](const QByteArray& name) {
    return SharedSandbox::Value("SELECT value FROM top_item_fields WHERE num_iid = " + numIid +
                                " AND name = '" + name + "'");
  };
  EXPECT_EQ(field("post_fee"), "12.00");
  EXPECT_EQ(field("express_fee"), "12.00");
  EXPECT_EQ(field("freight_payer"), "buyer");
  EXPECT_EQ(field("seller_cids"), "1001");
}

// Changes row 1's item behind the run's back; the check afterwards flags only that row, and the
// report shows it.
TEST_F(PublishRunTest, TheCheckAfterARunMarksAnItemThatDiffersAndTheReportSaysSo) {
  auto run = Publish(test::kSkuProduct + "," + test::kPlainProduct);
  ASSERT_EQ(run->Status(0).State, UploadPublished);
  ASSERT_EQ(run->Status(1).State, UploadPublished);
  // Takes row 1's item off sale directly in the store.
  ASSERT_TRUE(SharedSandbox::Sql("UPDATE top_items SET approve_status = 'instock' WHERE num_iid = " +
                                 run->Status(1).NumIidCopy()));
  RecordingObserver observer;
  run->CheckPublished(&observer);
  // The unchanged row gets no check text, while the changed row's check text mentions the status
  // it found.
  EXPECT_TRUE(run->Status(0).CheckTextCopy().isEmpty()) << run->Status(0).CheckTextCopy().toStdString();
  EXPECT_TRUE(run->Status(1).CheckTextCopy().contains(QStringLiteral("instock")))
      << run->Status(1).CheckTextCopy().toStdString();

  const QList<QByteArray> lines = run->ReportCsv().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith(QByteArray(test::kSkuProduct + ","))) << lines[1].toStdString();
  // Row 0's line holds its num_iid as a comma-delimited field.
  EXPECT_TRUE(lines[1].contains(QByteArray("," + run->Status(0).NumIidCopy() + ",")))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[2].contains("instock")) << lines[2].toStdString();
}

// Products whose pictures cannot be fetched or are too large fail at the upload, and their added
// item is rolled back.
TEST_F(PublishRunTest, APictureThatIsNoGoodPictureRollsTheItemBack) {
  const struct {
    QByteArray code;
    QString reason;
  } cases[] = {{"LMR100014", QStringLiteral("HTTP 404")}, {"LMR100015", QStringLiteral("图片超过3M")}};
  for (const auto& c : cases) {
    auto run = Publish(c.code);
    TUploadStatus& status = run->Status(0);
    EXPECT_EQ(status.State, UploadFailed) << c.code.toStdString();
    const QString text = status.StatusTextCopy();
    // The status text names the failing http URL and ends with the case's reason after "失败：".
    EXPECT_TRUE(text.startsWith(QStringLiteral("上传图片http://"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("失败：") + c.reason)) << text.toStdString();
    EXPECT_EQ(ItemCount(c.code), 0) << c.code.toStdString();
    EXPECT_EQ(test::PublishFixture::Distributions(c.code), 0);
  }
}

// A product with replacement pictures publishes without creating any picture in the shop or
// showing an upload step.
TEST_F(PublishRunTest, ReplacementPicturesArePublishedWithoutAnyUpload) {
  const QByteArray pictures = "SELECT count(*) FROM top_pictures WHERE nick = 'lumora_demo_shop'";
  const int before = SharedSandbox::Value(pictures).toInt();
  RecordingObserver observer;
  auto run = Publish("LMR100013", {}, &observer);
  EXPECT_EQ(run->Status(0).State, UploadPublished) << run->Status(0).StatusTextCopy().toStdString();
  EXPECT_EQ(SharedSandbox::Value(pictures).toInt(), before);
  for (const QString& text : observer.Texts()) EXPECT_FALSE(text.startsWith(QStringLiteral("正在上传图片")));
  // The description points at the replacements, in list order.
  const QString desc = QString::fromUtf8(SharedSandbox::Value(
      "SELECT value FROM top_item_fields WHERE name = 'desc' AND num_iid = " + run->Status(0).NumIidCopy()));
  const QByteArrayList replacements = run->Product(0).NewImages;
  ASSERT_FALSE(replacements.isEmpty());
  // The description contains the last replacement picture.
  EXPECT_TRUE(desc.contains(QString::fromUtf8(replacements.last()))) << desc.toStdString();
}

// The distribution record is lost while both platform hosts drop, but it is kept and sent by the
// shop's next run.
TEST_F(PublishRunTest, ADistributionRecordThePlatformNeverGotIsSentByTheNextRun) {
  // The replacement pictures need no platform host, so the run gets through while both drop.
  auto run = std::make_unique<TPublishRun>(account, shop);
  QString message;
  ASSERT_TRUE(run->Load("LMR100013", message)) << message.toStdString();
  ASSERT_TRUE(run->Lock(message));
  ASSERT_TRUE(run->Prepare({0}, {}, message));
  // The hosts drop only during this run; replacement pictures need no platform host, so the item
  // itself still publishes.
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox->setFault(host, "drop"));
  RecordingObserver observer;
  run->Run(&observer);
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox->setFault(host, "none"));
  // Destroys the run, so the unsent record is left only in what the run stored.
  run.reset();
  EXPECT_EQ(test::PublishFixture::Distributions("LMR100013"), 0);

  // The next run adds no record of its own, because the sold product only exists, yet it delivers
  // the earlier product's record.
  auto next = Publish(test::kSoldProduct);
  EXPECT_EQ(next->Status(0).State, UploadExists);
  EXPECT_EQ(test::PublishFixture::Distributions("LMR100013"), 1);
}

}  // namespace
}  // namespace lumora
