// The window "平台加款" and its logic against lumora-sandbox, signed in as the demo dealer: an
// instant order credits once with a finance record and closes the window; a pending one closes
// it too and its poller (waits shortened) brings the balance; the program's stop ends a polling
// poller at once; a used order and statuses other than 1, 2 and 5 are errors with the window
// open and no poller; a reply lost after the credit, then the same order again, credits once;
// the buyer check gives up without sending, or signs in as the buyer for step 2 (the platform
// refuses step 2 without that sign-in).

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

#include "forms/controls/uiimagebutton.h"
#include "forms/main/frmmain.h"
#include "forms/money/addmoneycallbackthread.h"
#include "forms/money/frmaddmoney.h"
#include "forms/security/frmuserinfo.h"
#include "gui/security/securityfixture.h"
#include "integration/money/topupadmin.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/topup.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

// The fixture starts signed in through SecurityFixture. It sets the sandbox's and the program's
// balance to 1000, records every notification and shortens the poller's timing; TearDown undoes
// each of these.
class AddMoney : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    // Without a working base setup there is no sandbox session to credit, so the rest is skipped.
    if (HasFatalFailure()) return;
    // The platform and the client's copy must agree on 1000, so that sums such as 1012.34 start
    // from a known value.
    SharedSandbox::Admin("/admin/balance", {{"account", kDealer}, {"amount", QStringLiteral("1000.00")}});
    ProgramUser().Balance = 1000;
    app_->Subscribe(&notes_, &TNotifications::On);
    // The first value is the poller's wait and the second its budget, both in milliseconds, as the
    // restore in TearDown with kWaitMs and kBudgetMs shows.
    TAddMoneyCallbackThread::SetTiming(20, 60000);
  }
  void TearDown() override {
    if (QPointer<TFrmAddMoney> window = OpenWindow<TFrmAddMoney>()) {
      // A window with a running request refuses to close, as the menu test shows, so the fixture
      // waits until it is idle or gone.
      WaitFor([&] { return !window || !window->Logic().Busy(); }, 30000);
      if (window) window->close();
    }
    // Pollers are stopped and every worker is awaited before the next test. Otherwise a late
    // credit or notification could land in another test.
    TAddMoneyCallbackThread::StopAll();
    TAsyncWorkSyncResultThread::WaitForAllWorkers(10000);
    DrainEvents();
    TAddMoneyCallbackThread::SetTiming(TAddMoneyCallbackThread::kWaitMs, TAddMoneyCallbackThread::kBudgetMs);
    // Clears the drop fault on both hosts, so a failing run of the lost-reply test cannot leave
    // saving_used_2 broken for the tests after it.
    for (char host : {'a', 'b'})
      SharedSandbox::Admin("/admin/fault/after", {{"host", QString(QLatin1Char(host))},
                                                  {"path", QStringLiteral("/exe/saving_used_2")},
                                                  {"mode", QStringLiteral("none")}});
    app_->Unsubscribe(&notes_, &TNotifications::On);
    SecurityFixture::TearDown();
  }

  static QString NewOrder(const QString& amount, const QString& mode, const TAdminParams& more = {}) {
    // Creates an order on the sandbox with the given amount and mode. Extra settings such as
    // status, polls, shop or buyer go in more.
    return NewTopUpOrder(QLatin1Char('6'), amount, mode, more);
  }
  // The dealer's finance records of kind topup for the order.
  static int TopUpRecords(const QString& order) {
    // Counts the finance records of kind topup that the sandbox holds for kPhoneAccount and this
    // order.
    return static_cast<int>(
        test::TopUpRecords(SharedSandbox::Process().adminPort(), kPhoneAccount, order.toUtf8()).size());
  }
  static QByteArray OrderState(const QString& order) {
    // The sandbox's own view of the order, e.g. "state=credited owner=... polls=3", where polls
    // counts the questions asked.
    return LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                           "/admin/topup/order?number=" + order.toUtf8())
        .body.trimmed();
  }
  static bool LedgerAddsUp() {
    // True only when the sandbox's ledger check for the account answers 200.
    return LoopbackRequest(SharedSandbox::Process().adminPort(), "GET",
                           "/admin/ledger/check?account=" + kPhoneAccount.toPercentEncoding())
               .status == 200;
  }
  // How many balance notifications arrived since SetUp.
  int BalanceNotes() const { return static_cast<int>(notes_.types.count(mmtBalanceChanged)); }

  // Types text into the open window's box and presses "加款".
  static void Submit(TFrmAddMoney& window, const QString& text) {
    // Focus comes first, then the text, so the box holds the typed text rather than its
    // placeholder when "加款" is pressed.
    auto* box = Find<QLineEdit>(window, "edtOrderID");
    box->setFocus();
    box->setText(text);
    QTest::mouseClick(Find<QPushButton>(window, "btnAdd"), Qt::LeftButton);
  }

  TNotifications notes_;
};

TEST_F(AddMoney, AnInstantOrderFromTheMenuCreditsOnceAndClosesTheWindow) {
  const QString number = NewOrder(QStringLiteral("12.34"), QStringLiteral("instant"));
  TFrmMain main;
  Find<QAction>(main, "miRecharge")->trigger();
  QPointer<TFrmAddMoney> window = OpenWindow<TFrmAddMoney>();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("平台加款"));
  EXPECT_EQ(Find<QLineEdit>(*window, "edtOrderID")->text(), QStringLiteral("淘宝或拍拍订单编号"));
  EXPECT_EQ(Find<QLineEdit>(*window, "edtOrderID")->maxLength(), 40);
  // Asking again returns the window already open rather than a second one.
  EXPECT_EQ(OpenAddMoney(), window.data()) << "one window at a time";

  // The number is surrounded by other text; the logic takes the number out and writes it back into
  // the box.
  Submit(*window, QStringLiteral("订单编号：") + number + QStringLiteral("，已付款"));
  EXPECT_EQ(Find<QLineEdit>(*window, "edtOrderID")->text(), number) << "the number taken out";
  EXPECT_FALSE(Find<QPushButton>(*window, "btnAdd")->isEnabled()) << "while the request runs";
  // This close is refused because the request is still running; the window closes itself once the
  // credit is confirmed.
  window->close();
  EXPECT_TRUE(window && window->isVisible()) << "not closed while the request runs";
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000)) << "closed after the credit";
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsTopUpCredited));
  // 1000 plus the order's 12.34.
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1012.34);
  EXPECT_EQ(BalanceNotes(), 1);
  EXPECT_EQ(TAddMoneyCallbackThread::Count(), 0) << "credited: no poller";
  EXPECT_EQ(TopUpRecords(number), 1);
  EXPECT_TRUE(LedgerAddsUp());
}

// A left click on a label, whether the page shows it yet or not.
void ClickLabel(QLabel* label) {
  // The events go straight to the label, so the click works even while the label is not visible or
  // laid out. (2, 2) lies inside any non-empty label.
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
}

TEST_F(AddMoney, TheBalanceLabelsOpenTheWindow) {
  TFrmMain main;
  ClickLabel(Find<QLabel>(main, "lblBalance"));
  QPointer<TFrmAddMoney> window = OpenWindow<TFrmAddMoney>();
  ASSERT_TRUE(window) << "the main window's balance";
  window->close();
  DrainEvents();
  // The window is deleted on close, which empties the QPointer.
  EXPECT_TRUE(window.isNull()) << "freed when closed";

  // The user record is announced before the account tab opens, so that its page exists and can be
  // found with its balance label.
  app_->Notify(mmtUserInfoChanged);
  DrainEvents();
  emit Find<TUiImageButton>(main, "tabMyAccount")->Clicked();
  TFrmUserInfo* page = main.UserInfoPage();
  ASSERT_NE(page, nullptr);
  ClickLabel(Find<QLabel>(*page, "lblBalance"));
  EXPECT_TRUE(OpenWindow<TFrmAddMoney>()) << "the account page's balance";
}

TEST_F(AddMoney, UsedOrdersAndOtherStatusesAreErrorsWithTheWindowOpen) {
  // A used demo order and the statuses 0, -3 and 7, none of them 1, 2 or 5.
  const struct {
    QString number;
    QString tips;
  } cases[] = {
      {QString::fromLatin1(sb::kTopUpDemoUsed), QString::fromUtf8(sb::kTipsTopUpUsed)},
      {NewOrder(QStringLiteral("1"), QStringLiteral("status"), {{"status", QStringLiteral("0")}}),
       QString::fromUtf8(sb::kTipsTopUpOddStatus)},
      {NewOrder(QStringLiteral("1"), QStringLiteral("status"), {{"status", QStringLiteral("-3")}}),
       QString::fromUtf8(sb::kTipsTopUpOddStatus)},
      {NewOrder(QStringLiteral("1"), QStringLiteral("status"), {{"status", QStringLiteral("7")}}),
       QString::fromUtf8(sb::kTipsTopUpOddStatus)},
  };
  QPointer<TFrmAddMoney> window = OpenAddMoney();
  for (const auto& c : cases) {
    Submit(*window, c.number);
    // Finish waits until the logic's request has ended.
    ASSERT_TRUE(Finish(window->Logic())) << c.number.toStdString();
    EXPECT_TRUE(window && window->isVisible()) << c.number.toStdString();
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误")) << c.number.toStdString();
    EXPECT_EQ(MessageBoxes::lastText(), c.tips) << c.number.toStdString();
    EXPECT_TRUE(Find<QPushButton>(*window, "btnAdd")->isEnabled());
    // The number stays in the box so the user can correct it and press again.
    EXPECT_EQ(Find<QLineEdit>(*window, "edtOrderID")->text(), c.number) << "the number kept";
    EXPECT_EQ(TAddMoneyCallbackThread::Count(), 0) << c.number.toStdString();
  }
  EXPECT_EQ(BalanceNotes(), 0);
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1000);
}

TEST_F(AddMoney, ShortNumbersAndThePlaceholderSendNothing) {
  QPointer<TFrmAddMoney> window = OpenAddMoney();
  // Each entry fails the number check: the placeholder, nine digits, a short number among words,
  // and empty.
  for (const QString& typed : {QStringLiteral("淘宝或拍拍订单编号"), QStringLiteral("123456789"),
                               QStringLiteral("订单 12345 号"), QString()}) {
    // The request log holds nothing for saving_used_2, so no request reached the platform.
    const QByteArray log = RequestLogOf([&] { window->Logic().AddClick(typed); });
    EXPECT_FALSE(log.contains("saving_used_2")) << typed.toStdString();
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告")) << typed.toStdString();
    EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("请输入正确的加款订单编号！"));
    EXPECT_FALSE(window->Logic().Busy());
  }
}

TEST_F(AddMoney, APendingOrderIsCreditedByItsPollerAfterTheWindowCloses) {
  // The sandbox keeps this order pending until it has been asked three times.
  const QString number =
      NewOrder(QStringLiteral("5"), QStringLiteral("pending"), {{"polls", QStringLiteral("3")}});
  QPointer<TFrmAddMoney> window = OpenAddMoney();
  Submit(*window, number);
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsTopUpAccepted));
  // The first balance notification comes at acceptance; the poller's credit brings the second.
  EXPECT_EQ(BalanceNotes(), 1);
  EXPECT_TRUE(TAddMoneyCallbackThread::IsPolling(number));
  // Start refuses an order that already has a poller.
  EXPECT_FALSE(TAddMoneyCallbackThread::Start(number)) << "one poller per order";
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1000) << "not arrived yet";

  ASSERT_TRUE(WaitFor([&] { return !TAddMoneyCallbackThread::IsPolling(number); }, 30000));
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1005);
  EXPECT_EQ(BalanceNotes(), 2);
  EXPECT_EQ(OrderState(number), "state=credited owner=" + kPhoneAccount + " polls=3");
  EXPECT_EQ(TopUpRecords(number), 1);
  EXPECT_TRUE(LedgerAddsUp());
}

TEST_F(AddMoney, TheProgramsStopEndsAPollingPollerAtOnce) {
  // A poller that would wait a minute before its first question.
  TAddMoneyCallbackThread::SetTiming(60000, 600000);
  const QString number =
      NewOrder(QStringLiteral("5"), QStringLiteral("pending"), {{"polls", QStringLiteral("100")}});
  QPointer<TFrmAddMoney> window = OpenAddMoney();
  Submit(*window, number);
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000));
  ASSERT_TRUE(TAddMoneyCallbackThread::IsPolling(number));
  // What the program's quit does with every worker.
  TAsyncWorkSyncResultThread::StopAllWorkers();
  EXPECT_TRUE(TAsyncWorkSyncResultThread::WaitForAllWorkers(3000)) << "the poller ended at once";
  DrainEvents();
  EXPECT_FALSE(TAddMoneyCallbackThread::IsPolling(number));
  EXPECT_EQ(OrderState(number), "state=pending owner=" + kPhoneAccount + " polls=0") << "nothing asked";

  // The sign-out's stop does the same.
  const QString second =
      NewOrder(QStringLiteral("5"), QStringLiteral("pending"), {{"polls", QStringLiteral("100")}});
  window = OpenAddMoney();
  Submit(*window, second);
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000));
  ASSERT_TRUE(TAddMoneyCallbackThread::IsPolling(second));
  // StopAll ends this poller too, and the balance stays at 1000 because it never asked.
  TAddMoneyCallbackThread::StopAll();
  EXPECT_TRUE(WaitFor([&] { return !TAddMoneyCallbackThread::IsPolling(second); }, 3000));
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1000);
}

TEST_F(AddMoney, ALostReplyIsUncertainAndTheSameOrderAgainCreditsOnce) {
  const QString number = NewOrder(QStringLiteral("30"), QStringLiteral("instant"));
  // One reply is dropped on each host after the platform has handled the request, so the client
  // sees a failure for a credit that took place.
  for (char host : {'a', 'b'})
    SharedSandbox::Admin("/admin/fault/after", {{"host", QString(QLatin1Char(host))},
                                                {"path", QStringLiteral("/exe/saving_used_2")},
                                                {"mode", QStringLiteral("drop")},
                                                {"count", QStringLiteral("1")}});
  QPointer<TFrmAddMoney> window = OpenAddMoney();
  Submit(*window, number);
  ASSERT_TRUE(Finish(window->Logic()));
  ASSERT_TRUE(window);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), TopUpUncertainText());
  EXPECT_EQ(TopUpRecords(number), 1) << "the platform credited before the reply was lost";
  // The local balance is left alone, since the client cannot tell whether the credit happened.
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1000) << "the client cannot know";
  EXPECT_EQ(TAddMoneyCallbackThread::Count(), 0);

  for (char host : {'a', 'b'})
    SharedSandbox::Admin("/admin/fault/after", {{"host", QString(QLatin1Char(host))},
                                                {"path", QStringLiteral("/exe/saving_used_2")},
                                                {"mode", QStringLiteral("none")}});
  // The same number again: the platform answers with its duplicate notice, the client credits the
  // 30 then (1030), and the record count stays 1.
  Submit(*window, number);
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_TRUE(MessageBoxes::lastText().contains(QString::fromUtf8(sb::kTipsDuplicateRequest)))
      << MessageBoxes::lastText().toStdString();
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1030);
  EXPECT_EQ(TopUpRecords(number), 1);
  EXPECT_TRUE(LedgerAddsUp());
}

TEST_F(AddMoney, TheBuyerCheckGivesUpOrSignsInAsTheBuyerForStepTwo) {
  // A verify order for shop 1 whose buyer is lumora_buyer; the platform asks for a buyer check
  // before step 2.
  const QString number = NewOrder(QStringLiteral("20"), QStringLiteral("verify"),
                                  {{"shop", QStringLiteral("1")}, {"buyer", QStringLiteral("lumora_buyer")}});
  QPointer<TFrmAddMoney> window = OpenAddMoney();
  TAddMoneyLogic& logic = window->Logic();
  QString asked;
  bool agree = false;
  QList<QPair<int, QString>> signIns;
  bool reallySignIn = false;
  // Stands in for the dialog: it records the platform's message and answers with agree.
  logic.AskBuyerCheck = [&](const QString& message) {
    asked = message;
    return agree;
  };
  // Records each sign-in request. Only when reallySignIn is set does it sign the buyer in on the
  // sandbox, and it always reports success.
  logic.BuyerSignIn = [&](int shop, const QString& buyer) {
    signIns.append({shop, buyer});
    if (reallySignIn)
      LoopbackRequest(SharedSandbox::Process().adminPort(), "POST", "/admin/web/signin_for_test",
                      "nick=" + buyer.toUtf8());
    return true;
  };

  // "放弃加款": nothing more is sent, "加款" is back.
  QByteArray log = RequestLogOf([&] {
    Submit(*window, number);
    ASSERT_TRUE(Finish(logic));
  });
  EXPECT_EQ(asked, QString::fromUtf8(sb::kTipsTopUpVerify));
  // One saving_used_2 request, step 1 only; declining sends nothing further.
  EXPECT_EQ(log.count("saving_used_2"), 1) << log.constData();
  EXPECT_TRUE(signIns.isEmpty());
  EXPECT_TRUE(window && window->isVisible());
  EXPECT_TRUE(Find<QPushButton>(*window, "btnAdd")->isEnabled());
  // Status 5, the buyer and the shop from step 1's reply stay in the logic after declining.
  EXPECT_EQ(logic.Status(), 5);
  EXPECT_EQ(logic.Buyer(), QStringLiteral("lumora_buyer"));
  EXPECT_EQ(logic.Shop(), 1);

  // "验证本人" with a sign-in that did not reach Taobao: the platform refuses step 2.
  agree = true;
  // Agreeing calls BuyerSignIn once with shop 1 and the buyer. Without a real sign-in the platform
  // refuses step 2, so no record appears and the window stays open.
  Submit(*window, number);
  ASSERT_TRUE(Finish(logic));
  ASSERT_EQ(signIns.size(), 1);
  EXPECT_EQ(signIns[0], (QPair<int, QString>{1, QStringLiteral("lumora_buyer")}));
  EXPECT_TRUE(window && window->isVisible());
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsTopUpNotSignedIn));
  EXPECT_EQ(TopUpRecords(number), 0);

  // Signed in as the buyer: step 2 credits.
  reallySignIn = true;
  // Now signed in as the buyer, step 2 credits 20 and the window closes.
  Submit(*window, number);
  ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 30000));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsTopUpCredited));
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1020);
  EXPECT_EQ(TopUpRecords(number), 1);
  EXPECT_TRUE(LedgerAddsUp());
}

TEST_F(AddMoney, TheBuyerCheckDialogAsksWithThePlatformsMessage) {
  // The timer fires inside the dialog's modal loop that AskAddMoneyBuyerCheck runs, so it can
  // inspect and press the dialog.
  QTimer::singleShot(0, [] {
    auto* dialog = OpenWindow<TFrmAddMoneyCheckUser>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("警惕第三方诈骗"));
    // The platform's message is shown as plain text, so its tags appear literally instead of as
    // bold.
    EXPECT_EQ(Find<QLabel>(*dialog, "lblMessage")->text(), QStringLiteral("<b>请验证</b>")) << "plain text";
    QTest::mouseClick(Find<QPushButton>(*dialog, "btnGiveUp"), Qt::LeftButton);
  });
  // "btnGiveUp" makes the call return false.
  EXPECT_FALSE(AskAddMoneyBuyerCheck(QStringLiteral("<b>请验证</b>")));
  QTimer::singleShot(0, [] {
    if (auto* dialog = OpenWindow<TFrmAddMoneyCheckUser>())
      QTest::mouseClick(Find<QPushButton>(*dialog, "btnCheck"), Qt::LeftButton);
  });
  // "btnCheck" makes it return true.
  EXPECT_TRUE(AskAddMoneyBuyerCheck(QStringLiteral("请验证")));
}

}  // namespace
}  // namespace lumora
