// The publishing window end to end against lumora-sandbox, signed in as the demo dealer with
// lumora_demo_shop current: the detail load, a run into the shop, a second run that finds the
// items, stop, the closing rules, the row menu and the offer of an interrupted run.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include "common/distribution/productstate.h"
#include "common/shops/shopcalls.h"
#include "common/top/itemcalls.h"
#include "forms/publish/frmtaobaoadditem.h"
#include "forms/publish/openpublishing.h"
#include "forms/publish/publishrules.h"
#include "support/clirunner.h"
#include "support/shellrecorder.h"
#include "support/signinfixture.h"
#include "support/testmain.h"

namespace lumora {
namespace {

using test::SharedSandbox;

const QString kShop = QStringLiteral("lumora_demo_shop");

class TDeleted : public QObject {
 public:
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject* param) {
    if (type == mmtTaobaoItemDeleted) ids << static_cast<TUnicodeStringParam*>(param)->Value;
    if (type == mmtIssueItemsChanged) ++itemChanges;
  }
  QStringList ids;
  int itemChanges = 0;
};

class PublishWindow : public test::SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    ASSERT_TRUE(SharedSandbox::ResetShops());
    QString message;
    ASSERT_TRUE(Login(QByteArray(AppVersion), "dealer@example.com", "demo1234", message, ProgramUser()))
        << message.toStdString();
    ASSERT_TRUE(OpenUserSettings(test::kDealer));
    TMyTaobaoShopList shops;
    ASSERT_TRUE(ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, shops, message))
        << message.toStdString();
    ProgramShops().Assign(shops);
    SetCurrentShopNick(kShop);
    ASSERT_TRUE(CurrentShop());
    CurrentShop()->SessionState = ShopSessionValid;
    OnSaleItems().clear();
    appKey_ = ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8();
    secret_ = ProgramSettings().ReadString(TSetting::TOPAppSecret).toUtf8();
    app_->Subscribe(&recorder_, &TDeleted::Changed);
  }

  void TearDown() override {
    if (window_) {
      // Whatever a test left running stops before the fixture goes.
      if (window_->Logic().Phase() == TPublishPhase::Running) {
        MessageBoxes::setNextAnswer(QMessageBox::Ok);
        window_->Logic().SwitchClick(window_->Choices());
        WaitIdle();
      }
      delete window_;
    }
    MessageBoxes::clearAnswers();
    SharedSandbox::Admin("/admin/top/fault", {{"latency_ms", QStringLiteral("0")}});
    WaitFor([] { return !TAsyncWorkSyncResultThread::AnyWorkerRunning(); }, 60000);
    DrainEvents();
    // The items a test published go again, so that the next test starts from the demo shop.
    for (const QByteArray& code : published_) {
      const QByteArray id = ItemOf(code);
      if (!id.isEmpty()) DeleteItem(appKey_, secret_, Session(), {}, id);
    }
    SetCurrentShopNick(QString());
    ProgramShops().Clear();
    OnSaleItems().clear();
    SignInFixture::TearDown();
  }

  QByteArray Session() const { return ProgramShops().FindByNick(kShop)->TOPParam.Session; }

  // The shop's item with that outer id, or empty.
  QByteArray ItemOf(const QByteArray& code) {
    QByteArray numIid;
    const TMyTaobaoShop* shop = ProgramShops().FindByNick(kShop);
    EXPECT_TRUE(FindItemByOuterId(appKey_, secret_, shop->TOPParam.Session, shop->TOPParam.RefreshToken,
                                  QString::fromLatin1(code), numIid));
    return numIid;
  }

  TFrmTaobaoAddItem* Open(const QByteArray& codes) {
    published_ += codes.split(',');
    const TMyTaobaoShop* shop = ProgramShops().FindByNick(kShop);
    window_ = ShowPublishWindow(PublishingAccount(),
                                {kShop, shop->TOPParam.Session, shop->TOPParam.RefreshToken}, codes);
    return window_;
  }

  // Idle, and no seller categories or delivery templates loading either: those calls go to TOP
  // with the shop's session too, and one still under way when a test changes the session may
  // renew it behind the test's back.
  bool WaitIdle(int ms = 60000) {
    return WaitFor(
        [this] {
          return window_ && window_->Logic().Phase() == TPublishPhase::Idle &&
                 !window_->Logic().SellerCatsRefreshing() && !window_->Logic().TemplatesRefreshing();
        },
        ms);
  }

  template <class T>
  T* Child(const char* name) {
    T* child = window_->findChild<T*>(QLatin1StringView(name));
    EXPECT_TRUE(child) << name;
    return child;
  }

  QStringList Statuses() {
    QStringList texts;
    auto* list = Child<QTreeWidget>("lvTaobaoItems");
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(2);
    return texts;
  }

  static int ItemCount(const QByteArray& code) {
    return SharedSandbox::Value(
               "SELECT COUNT(*) FROM top_items WHERE nick = 'lumora_demo_shop' AND outer_id = '" + code + "'")
        .toInt();
  }

  // lumora-cli publishes the code into the shop from this test's home and is killed with
  // SIGKILL once the item was added (the picture uploads are slow meanwhile): the journal says
  // running, and nobody holds the shop's lock.
  void KillACliRunAfterTheAdd(const QByteArray& code) {
    SharedSandbox::Admin("/admin/top/fault", {{"method", QStringLiteral("taobao.picture.upload")},
                                              {"latency_ms", QStringLiteral("2000")}});
    ASSERT_NO_FATAL_FAILURE(test::KillCliAfter(
        {QStringLiteral("--home"), QString::fromLocal8Bit(qgetenv("LUMORA_HOME")), QStringLiteral("publish"),
         QStringLiteral("--account"), test::kDealer, QStringLiteral("--password-stdin"),
         QStringLiteral("--shop"), kShop, QString::fromLatin1(code)},
        "demo1234\n", "发布商品成功"));
    SharedSandbox::Admin("/admin/top/fault", {{"method", QStringLiteral("taobao.picture.upload")},
                                              {"latency_ms", QStringLiteral("0")}});
    published_ << code;
    ASSERT_EQ(ItemCount(code), 1);
    ASSERT_EQ(TPublishRun::FindInterrupted(PublishingAccount().AccountDir, kShop).size(), 1);
  }

  // The first product of the run has been added (a stop now lets it finish).
  bool PastTheDuplicateCheck() {
    return WaitFor(
        [this] {
          return window_ && window_->Logic().ProgressText().startsWith(QStringLiteral("正在发布商品"));
        },
        60000);
  }

  // Clicks 开始铺货 and waits for the end of the run, answering its closing box.
  void RunToTheEnd() {
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    Child<QPushButton>("btnSwitch")->click();
    ASSERT_TRUE(WaitIdle());
    DrainEvents();
  }

  QByteArray appKey_, secret_;
  QPointer<TFrmTaobaoAddItem> window_;
  QByteArrayList published_;
  TDeleted recorder_;
};

TEST_F(PublishWindow, PublishesTheTickedProductsAndASecondRunFindsThem) {
  Open("LMR100012,LMR100013");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("淘宝铺货 - lumora_demo_shop"));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Child<QLabel>("lblProgressStatus")->text(), QStringLiteral("获取商品详情成功！"));
  auto* list = Child<QTreeWidget>("lvTaobaoItems");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("1"));
  EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(Statuses(), (QStringList{QStringLiteral("等待铺货"), QStringLiteral("等待铺货")}));
  EXPECT_TRUE(Child<QCheckBox>("chkSelAll")->isChecked());
  auto* button = Child<QPushButton>("btnSwitch");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->text(), QStringLiteral("开始铺货"));
  // The shop's seller categories (fetched: the shop record had none cached) offer "未选择"
  // first, and the record keeps them.
  auto* cats = Child<QComboBox>("cbbSellerCats");
  ASSERT_TRUE(WaitFor([cats] { return cats->count() > 0; }));
  QStringList catNames;
  for (int i = 0; i < cats->count(); ++i) catNames << cats->itemText(i);
  // In TOP's order, the parent "上衣" left out.
  EXPECT_EQ(catNames, (QStringList{"未选择", "茶叶", "半身裙", "T恤", "衬衫"}));
  EXPECT_EQ(ProgramShops().FindByNick(kShop)->SellerCats.size(), 5);
  // The buyer pays 12 yuan; the items go into "衬衫".
  Child<QRadioButton>("btnFreight1")->setChecked(true);
  Child<QSpinBox>("edtFreight")->setValue(12);
  cats->setCurrentIndex(cats->findText(QStringLiteral("衬衫")));

  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  button->click();
  EXPECT_EQ(button->text(), QStringLiteral("停止铺货"));
  EXPECT_FALSE(Child<QToolButton>("btnRefreshSellerCats")->isEnabled());
  EXPECT_FALSE(window_->RowMenu()->actions().at(1)->isEnabled());  // 删除宝贝
  ASSERT_TRUE(WaitIdle());
  DrainEvents();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("铺货完成，请检查铺货结果！"));
  EXPECT_EQ(button->text(), QStringLiteral("开始铺货"));
  EXPECT_EQ(Statuses(), (QStringList{QStringLiteral("铺货成功"), QStringLiteral("铺货成功")}));
  EXPECT_EQ(Child<QProgressBar>("pbWorkProgress")->value(), 200);
  EXPECT_EQ(Child<QLabel>("lblProgressStatus")->text(), QStringLiteral("铺货完成"));

  // The README's picture of a finished run, when asked for.
  if (const QByteArray folder = qgetenv("LUMORA_SCREENSHOT_DIR"); !folder.isEmpty()) {
    EXPECT_TRUE(window_->grab().save(QFile::decodeName(folder) + QStringLiteral("/publish.png")));
  }

  // Exactly one item per code, and the program's list of the current shop knows both.
  const QByteArray first = ItemOf("LMR100012"), second = ItemOf("LMR100013");
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  EXPECT_EQ(window_->Logic().RowNumIid(0), first);
  TTOPItem item;
  ASSERT_TRUE(GetItem(appKey_, secret_, first, item));
  EXPECT_EQ(item.outer_id, QByteArray("LMR100012"));
  EXPECT_EQ(item.post_fee, QByteArray("12.00"));
  EXPECT_TRUE(item.seller_cids.contains("1003")) << item.seller_cids.toStdString();
  EXPECT_EQ(item.approve_status, QStringLiteral("onsale"));
  QByteArrayList onSale;
  for (const TLumoraTaobaoItem& item : OnSaleItems()) onSale << item.num_iid;
  EXPECT_EQ(onSale, (QByteArrayList{first, second}));
  EXPECT_EQ(recorder_.itemChanges, 1);

  // The clicked row's log.
  list->setCurrentItem(list->topLevelItem(0));
  emit list->itemClicked(list->topLevelItem(0), 1);
  EXPECT_TRUE(Child<QPlainTextEdit>("mmoErrorLog")->toPlainText().contains(QStringLiteral("发布商品成功")));

  // A second run of the same window finds them.
  RunToTheEnd();
  EXPECT_EQ(Statuses(), (QStringList{QStringLiteral("已存在，不能重复铺货！"),
                                     QStringLiteral("已存在，不能重复铺货！")}));
  EXPECT_EQ(window_->Logic().RowState(0), UploadExists);
  EXPECT_EQ(window_->Logic().RowNumIid(1), second);
  EXPECT_EQ(ItemOf("LMR100012"), first);
  EXPECT_EQ(OnSaleItems().size(), 2);

  // 删除宝贝 on the first row: on a worker, announced, the row says so.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  list->setCurrentItem(list->topLevelItem(0));
  window_->RowMenu()->actions().at(1)->trigger();
  ASSERT_TRUE(WaitFor([this] { return window_->Logic().Phase() == TPublishPhase::Idle; }));
  DrainEvents();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("宝贝已删除！"));
  EXPECT_EQ(Statuses().at(0), QStringLiteral("已删除"));
  EXPECT_EQ(recorder_.ids, QStringList{QString::fromLatin1(first)});
  EXPECT_TRUE(ItemOf("LMR100012").isEmpty());
}

TEST_F(PublishWindow, AProductTheShopSellsIsNotPublishedAgain) {
  Open("LMR100002");
  ASSERT_TRUE(WaitIdle());
  const QByteArray existing = ItemOf("LMR100002");
  ASSERT_FALSE(existing.isEmpty());
  published_.clear();  // the demo shop's own item stays
  RunToTheEnd();
  EXPECT_EQ(Statuses(), QStringList{QStringLiteral("已存在，不能重复铺货！")});
  EXPECT_EQ(window_->Logic().RowNumIid(0), existing);
  EXPECT_TRUE(OnSaleItems().isEmpty());
}

TEST_F(PublishWindow, AWindowClosedDuringTheDetailLoadGetsNoResult) {
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setLatency(host, 1500));
  const int boxes = MessageBoxes::shownCount();
  Open("LMR999999");  // a load that would end in an error box and a close
  ASSERT_EQ(window_->Logic().Phase(), TPublishPhase::Loading);
  WaitFor([this] { return window_->Logic().ProgressText() == QStringLiteral("正在获取商品详情..."); });
  EXPECT_TRUE(window_->close());
  ASSERT_TRUE(WaitFor([this] { return !window_; }));
  ASSERT_TRUE(WaitFor([] { return !TAsyncWorkSyncResultThread::AnyWorkerRunning(); }, 30000));
  DrainEvents();
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setLatency(host, 0));
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);
}

TEST_F(PublishWindow, UnknownCodesCloseTheWindowAfterTheErrorBox) {
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Open("LMR999999");
  ASSERT_TRUE(WaitFor([this] { return !window_; }));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_FALSE(MessageBoxes::lastText().isEmpty());
}

TEST_F(PublishWindow, ClosingDuringARunIsRefusedOrStopsAfterTheCurrentProduct) {
  // Slow TOP calls keep the run going while the test acts.
  SharedSandbox::Admin("/admin/top/fault", {{"latency_ms", QStringLiteral("300")}});
  Open("LMR100012,LMR100013");
  ASSERT_TRUE(WaitIdle());
  Child<QPushButton>("btnSwitch")->click();
  ASSERT_EQ(window_->Logic().Phase(), TPublishPhase::Running);
  ASSERT_TRUE(PastTheDuplicateCheck());

  // No: the window stays and the run goes on.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  EXPECT_FALSE(window_->close());
  EXPECT_TRUE(MessageBoxes::lastText().startsWith(QStringLiteral("请等待铺货工作完成！")));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_EQ(window_->Logic().Phase(), TPublishPhase::Running);

  // Yes: the current product finishes, the next one is not started, the window closes itself
  // without the end box, and the program's list still learns the published item.
  const int boxes = MessageBoxes::shownCount();
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  EXPECT_FALSE(window_->close());
  EXPECT_EQ(window_->Logic().Phase(), TPublishPhase::Stopping);
  ASSERT_TRUE(WaitFor([this] { return !window_; }, 60000));
  SharedSandbox::Admin("/admin/top/fault", {{"latency_ms", QStringLiteral("0")}});
  DrainEvents();
  EXPECT_EQ(MessageBoxes::shownCount(), boxes + 1);  // only the question
  EXPECT_FALSE(ItemOf("LMR100012").isEmpty());
  EXPECT_TRUE(ItemOf("LMR100013").isEmpty());
  ASSERT_EQ(OnSaleItems().size(), 1);
  EXPECT_EQ(OnSaleItems().at(0).outer_id, QByteArray("LMR100012"));
}

TEST_F(PublishWindow, StopLetsTheCurrentProductFinish) {
  SharedSandbox::Admin("/admin/top/fault", {{"latency_ms", QStringLiteral("300")}});
  Open("LMR100012,LMR100013");
  ASSERT_TRUE(WaitIdle());
  auto* button = Child<QPushButton>("btnSwitch");
  button->click();
  ASSERT_TRUE(PastTheDuplicateCheck());
  button->click();  // 停止铺货
  EXPECT_FALSE(button->isEnabled());
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  ASSERT_TRUE(WaitIdle());
  SharedSandbox::Admin("/admin/top/fault", {{"latency_ms", QStringLiteral("0")}});
  DrainEvents();
  // The first product finished; the second waits with the text it showed before the run.
  EXPECT_EQ(window_->Logic().RowState(0), UploadPublished);
  EXPECT_EQ(window_->Logic().RowState(1), UploadWaiting);
  EXPECT_EQ(Statuses().at(1), QStringLiteral("等待铺货"));
  EXPECT_TRUE(ItemOf("LMR100013").isEmpty());
}

TEST_F(PublishWindow, AnInterruptedRunOfTheShopIsOfferedAndContinued) {
  KillACliRunAfterTheAdd("LMR100012");
  const QByteArray added = SharedSandbox::Value(
      "SELECT num_iid FROM top_items WHERE nick = 'lumora_demo_shop' AND outer_id = 'LMR100012'");
  MessageBoxes::setNextAnswer(QMessageBox::Yes);  // 继续
  MessageBoxes::setNextAnswer(QMessageBox::Ok);   // what it came to
  Open("LMR100013");
  ASSERT_TRUE(WaitIdle());
  DrainEvents();
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
  EXPECT_EQ(MessageBoxes::lastText(),
            QStringLiteral("上次未完成的铺货已继续完成：成功1个，已存在0个，失败0个。"));
  // The same item was finished, not a second one added; the window then loaded its own codes.
  EXPECT_EQ(ItemCount("LMR100012"), 1);
  EXPECT_EQ(ItemOf("LMR100012"), added);
  ASSERT_EQ(OnSaleItems().size(), 1);
  EXPECT_EQ(OnSaleItems().at(0).num_iid, added);
  EXPECT_TRUE(TPublishRun::FindInterrupted(PublishingAccount().AccountDir, kShop).isEmpty());
  EXPECT_EQ(window_->Logic().RowCount(), 1);
  EXPECT_FALSE(window_->Logic().RowTitle(0).isEmpty());
}

TEST_F(PublishWindow, AnInterruptedRunOfTheShopCanBeUndoneOrLeft) {
  KillACliRunAfterTheAdd("LMR100012");
  // Neither: it stays for the next window.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  MessageBoxes::setNextAnswer(QMessageBox::No);
  Open("LMR100013");
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
  EXPECT_EQ(ItemCount("LMR100012"), 1);
  delete window_;

  // 撤销: the half-built item goes.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Open("LMR100013");
  ASSERT_TRUE(WaitIdle());
  DrainEvents();
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("上次未完成的铺货已撤销。"));
  EXPECT_EQ(ItemCount("LMR100012"), 0);
  EXPECT_TRUE(TPublishRun::FindInterrupted(PublishingAccount().AccountDir, kShop).isEmpty());
  EXPECT_TRUE(OnSaleItems().isEmpty());
}

TEST_F(PublishWindow, TheRowMenuOpensAndCopies) {
  test::ShellRecorder shell(dir_.path());
  Open("LMR100012");
  ASSERT_TRUE(WaitIdle());
  auto* list = Child<QTreeWidget>("lvTaobaoItems");
  list->setCurrentItem(list->topLevelItem(0));
  QMenu* menu = window_->RowMenu();
  // Nothing to view before the item exists.
  menu->actions().at(0)->trigger();
  menu->actions().at(2)->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), window_->Logic().RowTitle(0));
  RunToTheEnd();
  menu->actions().at(3)->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("铺货成功"));
  menu->actions().at(0)->trigger();
  ASSERT_TRUE(shell.WaitForOpened(1));
  EXPECT_EQ(shell.Opened(),
            QStringList{ProgramSettings().ReadString(TSetting::TaobaoItemPageBase) +
                        QStringLiteral("/item.htm?id=") + QString::fromLatin1(ItemOf("LMR100012"))});
}

TEST_F(PublishWindow, RetryFailedRunsOnlyTheFailedRowsAndTheReportListsEveryRow) {
  // LMR100014 names a picture that answers 404: its item is rolled back.
  Open("LMR100012,LMR100014");
  ASSERT_TRUE(WaitIdle());
  RunToTheEnd();
  EXPECT_EQ(window_->Logic().RowState(0), UploadPublished);
  EXPECT_EQ(window_->Logic().RowState(1), UploadFailed);
  EXPECT_TRUE(Statuses().at(1).startsWith(QStringLiteral("上传图片"))) << Statuses().at(1).toStdString();
  EXPECT_EQ(ItemCount("LMR100014"), 0);

  RunToTheEnd();  // nothing changed: both ticked, the first one exists now
  EXPECT_EQ(window_->Logic().RowState(0), UploadExists);

  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Child<QPushButton>("btnRetryFailed")->click();
  ASSERT_TRUE(WaitIdle());
  DrainEvents();
  auto* list = Child<QTreeWidget>("lvTaobaoItems");
  EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(Statuses().at(0), QStringLiteral("已存在，不能重复铺货！"));  // not run again
  EXPECT_EQ(window_->Logic().RowState(1), UploadFailed);

  const QString path = dir_.file(QStringLiteral("report.csv"));
  window_->Logic().AskReportFile = [path] { return path; };
  Child<QPushButton>("btnSaveReport")->click();
  QFile report(path);
  ASSERT_TRUE(report.open(QIODevice::ReadOnly));
  const QStringList lines =
      QString::fromUtf8(report.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("LMR100012,"))) << lines.at(1).toStdString();
  EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("LMR100014,"))) << lines.at(2).toStdString();
}

TEST_F(PublishWindow, ASessionThatCannotBeRenewedStopsTheRunAndMarksTheShop) {
  Open("LMR100012,LMR100013");
  ASSERT_TRUE(WaitIdle());
  const QString session = QString::fromLatin1(Session());
  SharedSandbox::Admin("/admin/top/session", {{"session", session}, {"expire", QStringLiteral("1")}});
  SharedSandbox::Admin(
      "/admin/top/session",
      {{"session", session}, {"expire", QStringLiteral("1")}, {"refresh", QStringLiteral("1")}});
  published_.clear();  // nothing gets in, and the session is gone
  RunToTheEnd();
  EXPECT_TRUE(MessageBoxes::lastText().startsWith(QStringLiteral("铺货完成，请检查铺货结果！")));
  EXPECT_EQ(window_->Logic().RowState(0), UploadFailed);
  EXPECT_EQ(window_->Logic().RowState(1), UploadWaiting);  // stopped before the next product
  EXPECT_FALSE(window_->Logic().SessionChecked());
  EXPECT_EQ(ProgramShops().FindByNick(kShop)->EffectiveSessionState(), ShopSessionNeedsAuthorisation);
  EXPECT_EQ(ItemCount("LMR100012"), 0);
  EXPECT_EQ(ItemCount("LMR100013"), 0);

  // Authorised again (the shop record holds a usable session), the next start of the same
  // window publishes: it asks for the authorisation and takes the record's pair.
  ASSERT_TRUE(SharedSandbox::ResetShops());
  int authorisations = 0;
  window_->Logic().AuthorizeCurrentShop = [&authorisations] {
    ++authorisations;
    CurrentShop()->SessionState = ShopSessionValid;
    return true;
  };
  published_ = {"LMR100012", "LMR100013"};
  RunToTheEnd();
  EXPECT_EQ(authorisations, 1);
  EXPECT_TRUE(window_->Logic().SessionChecked());
  EXPECT_EQ(window_->Logic().RowState(0), UploadPublished)
      << Statuses().join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(window_->Logic().RowState(1), UploadPublished)
      << Statuses().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PublishWindow, OpenPublishingOpensAnotherWindowForTheCurrentShopEachTime) {
  QPointer<TFrmTaobaoAddItem> first = OpenPublishingWindow("LMR100012");
  QPointer<TFrmTaobaoAddItem> second = OpenPublishingWindow("LMR100012,LMR100013");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->isVisible() && !first->isModal());
  EXPECT_EQ(second->windowTitle(), QStringLiteral("淘宝铺货 - lumora_demo_shop"));
  EXPECT_EQ(second->Logic().Shop().Session, Session());
  ASSERT_TRUE(WaitFor([&] {
    return first->Logic().Phase() == TPublishPhase::Idle && second->Logic().Phase() == TPublishPhase::Idle;
  }));
  EXPECT_EQ(second->Logic().RowCount(), 2);
  delete first;
  delete second;
}

}  // namespace
}  // namespace lumora
