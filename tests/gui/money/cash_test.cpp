// The windows "余额提现" and "转账" and their logic against lumora-sandbox: a withdrawal with the
// certificate moves the amount with its fee inside, clears the payment password and remembers
// the account; above the limit without the certificate the certificate window opens and
// nothing moves; refused input sends nothing; a transfer moves the amount and the fee with the
// remark in both lists; a lost reply is uncertain, and the same values sent again are
// "already submitted" with one debit in the ledger.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "common/money/cashcalls.h"
#include "common/settings/settings.h"
#include "forms/money/frmcash.h"
#include "forms/money/frmtransfer.h"
#include "gui/security/securityfixture.h"
#include "integration/money/cashsandbox.h"
#include "sandbox/platform/ledger.h"
#include "sandbox/platform/moneymoves.h"

namespace lumora {
namespace {

namespace sb = lumora::sandbox;
using namespace test;

const QByteArray kSupplierAccount = "supplier@example.com";
const QByteArray kCert = "CASHTESTCERT0001";

class CashWindows : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    // A fatal failure in the base fixture's SetUp leaves nothing usable, so the account's settings
    // are not opened and no balances are set.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OpenUserSettings(QString::fromUtf8(ProgramUser().UserName)));
    // Every test starts from these two balances, so later expected balances such as 1998.40 or
    // 1895.80 follow from 2000.00 by subtraction alone.
    SetLedgerBalance(kPhoneAccount, "2000.00");
    SetLedgerBalance(kSupplierAccount, "5000.00");
    MoneyRequests().Clear();
    MessageBoxes::clearAnswers();
  }
  void TearDown() override {
    // Tests make replies on these two paths get lost with LoseRepliesAfterCommit; restoring normal
    // replies here keeps that from reaching the next test.
    KeepReplies("/exe/withdraw_cash");
    KeepReplies("/es/transfer_accounts");
    // OpenCash hands back an already open window (the test checks this), so a window left open
    // here would carry its fields and state into the next test.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TFrmCash*>(w) || qobject_cast<TFrmTransfer*>(w)) w->close();
    MoneyRequests().Clear();
    SecurityFixture::TearDown();
  }

  // Queues the given answer for the first message box and Ok for up to five more, so the boxes
  // after the confirmation question (the result, a warning) are answered too and the test does not
  // hang.
  static void Answer(QMessageBox::StandardButton first) {
    MessageBoxes::clearAnswers();
    MessageBoxes::setNextAnswer(first);
    for (int i = 0; i < 5; ++i) MessageBoxes::setNextAnswer(QMessageBox::Ok);
  }

  // Fills the withdrawal window and presses "提现" with the question answered Yes.
  static void Withdraw(TFrmCash& window, const QString& account, const QString& amount, const QString& pay) {
    Find<QLineEdit>(window, "edtAmount")->setText(account);
    Find<QLineEdit>(window, "EdMoney")->setText(amount);
    Find<QLineEdit>(window, "EdPayPass")->setText(pay);
    Answer(QMessageBox::Yes);
    QTest::mouseClick(Find<QPushButton>(window, "BtnPost"), Qt::LeftButton);
    // The click only starts the work; the test waits for the window's logic to finish before it
    // reads outcomes, boxes or the ledger.
    ASSERT_TRUE(Finish(window.Logic()));
  }

  static void Transfer(TFrmTransfer& window, const QString& to, const QString& amount, const QString& remark,
                       const QString& pay) {
    Find<QLineEdit>(window, "edtUsername")->setText(to);
    Find<QLineEdit>(window, "edtAmount")->setText(amount);
    Find<QLineEdit>(window, "edtRemark")->setText(remark);
    Find<QLineEdit>(window, "edtPayPassword")->setText(pay);
    Answer(QMessageBox::Yes);
    QTest::mouseClick(Find<QPushButton>(window, "btnTransfer"), Qt::LeftButton);
    // Like Withdraw, this waits for the transfer logic to finish before returning.
    ASSERT_TRUE(Finish(window.Logic()));
  }
};

TEST_F(CashWindows, AWithdrawalWithTheCertificateMovesTheAmountWithItsFeeInside) {
  ASSERT_TRUE(IssueCertificate(kPhoneAccount, kCert));
  InstalledCert() = kCert;
  // Later record checks index from this count, so records left by the fixture don't shift the
  // expected positions.
  const qsizetype before = LedgerRecords(kPhoneAccount).size();
  QPointer<TFrmCash> window = OpenCash();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("余额提现"));
  EXPECT_EQ(Find<QLineEdit>(*window, "EdMoney")->text(), QStringLiteral("1000"));
  EXPECT_EQ(Find<QLineEdit>(*window, "EdMoney")->maxLength(), 5);
  // A second request for the withdrawal window returns the open one rather than building another.
  EXPECT_EQ(OpenCash(), window.data()) << "one window at a time";

  Withdraw(*window, QStringLiteral("payee@example.com"), QStringLiteral("1000"), QStringLiteral("demo5678"));
  EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Done)
      << window->Logic().LastMessage().toStdString();
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsWithdrawDone));
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1000.00");
  const QByteArrayList records = LedgerRecords(kPhoneAccount);
  // The 1000 comes out as two records, the payout and its fee: 995.00 plus 5.00 is 1000.00, so the
  // balance falls from 2000.00 to exactly 1000.00.
  ASSERT_EQ(records.size(), before + 2);
  EXPECT_EQ(records[before], QByteArray("-995.00 withdraw 提现到支付宝：payee@example.com（1分钟到账）"));
  EXPECT_EQ(records[before + 1], QByteArray("-5.00 fee 提现手续费"));
  // The program's own copy of the balance is updated from the reply as well as the sandbox ledger.
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1000.0);
  EXPECT_TRUE(Find<QLineEdit>(*window, "EdPayPass")->text().isEmpty()) << "typed for each withdrawal";
  EXPECT_TRUE(window->isVisible()) << "the window stays open";
  EXPECT_EQ(UserSettings().ReadString(TSetting::WithdrawalAlipayAccount),
            QStringLiteral("payee@example.com"));
  EXPECT_EQ(UserSettings().ReadInteger(TSetting::WithdrawalChannel), 0);
  // The sandbox ledger check answers 200, so the account's records and balance still agree after
  // the two-record debit.
  EXPECT_EQ(LedgerCheck({kPhoneAccount}).status, 200);

  // Tenpay at 48 hours: 0.2%, at least 1 yuan; the next window starts with it.
  window->close();
  // Lets the close take effect before OpenCash is asked again for the Tenpay part.
  DrainEvents();
  window = OpenCash();
  auto* channel = Find<QComboBox>(*window, "cmbChannel");
  channel->setCurrentIndex(1);
  // setCurrentIndex does not emit activated in Qt, so the signal is sent by hand to run the
  // window's handler as a user's choice would.
  emit channel->activated(1);
  // The account box allows 11 characters on the Tenpay channel; the refused-input cases show 4
  // digits, 13 digits and a letter are refused there.
  EXPECT_EQ(Find<QLineEdit>(*window, "edtAmount")->maxLength(), 11);
  EXPECT_TRUE(Find<QLineEdit>(*window, "edtAmount")->text().isEmpty()) << "nothing remembered for Tenpay yet";
  auto* method = Find<QComboBox>(*window, "cmbMethod");
  method->setCurrentIndex(1);
  emit method->activated(1);
  EXPECT_EQ(Find<QLabel>(*window, "LbPrice")->text(), QStringLiteral("0.2%手续费，最低1元"));
  // 0.2% of 300 is 0.60, below the 1 yuan minimum, so the fee is 1.00 and the payout 299.00,
  // together still 300.
  Withdraw(*window, QStringLiteral("123456789"), QStringLiteral("300"), QStringLiteral("demo5678"));
  EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Done)
      << window->Logic().LastMessage().toStdString();
  EXPECT_EQ(
      LedgerRecords(kPhoneAccount).mid(before + 2),
      (QByteArrayList{"-299.00 withdraw 提现到财付通：123456789（48小时到账）", "-1.00 fee 提现手续费"}));
  window->close();
  DrainEvents();
  window = OpenCash();
  // Both the chosen channel and the Tenpay account typed for it come back in a fresh window.
  EXPECT_EQ(Find<QComboBox>(*window, "cmbChannel")->currentIndex(), 1) << "the channel is remembered";
  EXPECT_EQ(Find<QLineEdit>(*window, "edtAmount")->text(), QStringLiteral("123456789"));
}

TEST_F(CashWindows, AboveTheLimitWithoutTheCertificateTheCertificateWindowOpensAndNothingMoves) {
  InstalledCert().clear();
  const QByteArray ledger = LedgerText(kPhoneAccount);
  QPointer<TFrmCash> window = OpenCash();
  const int boxes = MessageBoxes::shownCount();
  // 1000 with no certificate installed is refused here, while a 100 withdrawal in a later test
  // goes through without one.
  Withdraw(*window, QStringLiteral("13912345678"), QStringLiteral("1000"), QStringLiteral("demo5678"));
  EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Refused);
  EXPECT_TRUE(window->Logic().LastMessage().contains(QStringLiteral("证书")));
  EXPECT_NE(OpenWindow<TFrmDigitalCert>(), nullptr) << "the certificate window instead of an error";
  // Only the confirmation question was shown; the refusal opens the certificate window in place of
  // an error box.
  EXPECT_EQ(MessageBoxes::shownCount(), boxes + 1) << "only the question was asked";
  // The whole ledger text is compared, so no record at all was written, not merely an unchanged
  // balance.
  EXPECT_EQ(LedgerText(kPhoneAccount), ledger);
  EXPECT_TRUE(UserSettings().ReadString(TSetting::WithdrawalAlipayAccount).isEmpty());

  // A transfer above the limit: the same.
  if (QPointer<TFrmDigitalCert> cert = OpenWindow<TFrmDigitalCert>()) cert->close();
  DrainEvents();
  // The transfer of 600 is also above the limit without the certificate and ends the same way.
  QPointer<TFrmTransfer> transfer = OpenTransfer();
  Transfer(*transfer, QString::fromUtf8(kSupplierAccount), QStringLiteral("600"), QString(),
           QStringLiteral("demo5678"));
  EXPECT_EQ(transfer->Logic().LastOutcome(), TMoneyOutcome::Refused);
  EXPECT_NE(OpenWindow<TFrmDigitalCert>(), nullptr);
  EXPECT_EQ(LedgerText(kPhoneAccount), ledger);
}

TEST_F(CashWindows, RefusedInputSendsNothing) {
  // Each row is one withdrawal with its channel index (1 Tenpay, 0 Alipay), the typed values and
  // part of the warning expected.
  struct Case {
    int channel;
    const char* account;
    const char* amount;
    const char* pay;
    const char* warning;
  } const withdrawals[] = {
      {1, "1234", "1000", "demo5678", "您输入的“财付通账号/QQ号”不正确，请重新输入！"},
      {1, "1234567890123", "1000", "demo5678", "您输入的“财付通账号/QQ号”不正确，请重新输入！"},
      {1, "12345a", "1000", "demo5678", "您输入的“财付通账号/QQ号”不正确，请重新输入！"},
      {0, "payee@example", "1000", "demo5678", "您输入的“支付宝账号”不正确，请重新输入！"},
      {0, "1381234567", "1000", "demo5678", "您输入的“支付宝账号”不正确，请重新输入！"},
      {0, "payee@example.com", "0", "demo5678", "请输入提现金额！"},
      {0, "payee@example.com", "", "demo5678", "请输入提现金额！"},
      {0, "payee@example.com", "abc", "demo5678", "请输入提现金额！"},
      {0, "payee@example.com", "50001", "demo5678", "提现金额最多5万元/次（含手续费），请重新输入！"},
      {0, "payee@example.com", "12.5", "demo5678", "提现金额只能是整数元，请重新输入！"},
      {0, "payee@example.com", "1000", "demo567", "交易密码"},
  };
  // A new TCashLogic per case keeps a refused case from leaving state, such as a busy flag or
  // channel, for the next.
  for (const Case& c : withdrawals) {
    TCashLogic logic;
    logic.SetChannel(c.channel == 1 ? TCashChannel::Tenpay : TCashChannel::Alipay);
    Answer(QMessageBox::Yes);
    // RequestLogOf records the requests made while the lambda runs, so the check below proves the
    // refusal came before anything was sent.
    const QByteArray log = RequestLogOf([&] {
      logic.PostClick(QString::fromUtf8(c.account), QString::fromUtf8(c.amount), QString::fromUtf8(c.pay));
    });
    // A refused input must not leave the logic busy, or the next click would be ignored.
    EXPECT_FALSE(logic.Busy()) << c.account << " " << c.amount;
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告")) << c.account << " " << c.amount;
    EXPECT_TRUE(MessageBoxes::lastText().contains(QString::fromUtf8(c.warning)))
        << c.account << " " << c.amount << ": " << MessageBoxes::lastText().toStdString();
    EXPECT_FALSE(log.contains("withdraw_cash")) << c.account << " " << c.amount;
  }
  // Transfers refuse with the caption 错误 where withdrawals use 警告; the rows cover a non-e-mail
  // account, amounts below 0.01 or with a comma, an amount above the single-transfer limit and a
  // seven-character payment password.
  const struct {
    const char* to;
    const char* amount;
    const char* pay;
    const char* error;
  } transfers[] = {
      {"supplier", "1.00", "demo5678", "您输入的“转入账号”不正确，请输入E-Mail账号"},
      {"supplier@example.com", "0.009", "demo5678", "您输入的金额不正确！（转账金额必须大于等于0.01元）"},
      {"supplier@example.com", "0", "demo5678", "您输入的金额不正确！（转账金额必须大于等于0.01元）"},
      {"supplier@example.com", "1,5", "demo5678", "您输入的金额不正确！（转账金额必须大于等于0.01元）"},
      {"supplier@example.com", "1000001", "demo5678", "单笔转账金额不能超过"},
      {"supplier@example.com", "1.00", "demo567", "您输入的交易密码不正确，请重新输入！"},
  };
  for (const auto& c : transfers) {
    TTransferLogic logic;
    Answer(QMessageBox::Yes);
    const QByteArray log = RequestLogOf([&] {
      logic.TransferClick(QString::fromUtf8(c.to), QString::fromUtf8(c.amount), QString(),
                          QString::fromUtf8(c.pay));
    });
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误")) << c.to << " " << c.amount;
    EXPECT_TRUE(MessageBoxes::lastText().contains(QString::fromUtf8(c.error)))
        << MessageBoxes::lastText().toStdString();
    EXPECT_FALSE(log.contains("transfer_accounts")) << c.to << " " << c.amount;
  }
  // The question's No sends nothing either.
  TTransferLogic logic;
  // The confirmation is answered No; the only box shown is the question, whose text is checked
  // below.
  Answer(QMessageBox::No);
  const QByteArray log = RequestLogOf([&] {
    logic.TransferClick(QString::fromUtf8(kSupplierAccount), QStringLiteral("1.5"), QString(),
                        QStringLiteral("demo5678"));
  });
  // The typed 1.5 appears as 1.50 in the question, so the amount is formatted to two decimals
  // before it is shown.
  EXPECT_EQ(MessageBoxes::lastText(),
            QStringLiteral("您确定要向账户“supplier@example.com”转入1.50元到当前2013新版充值系统吗？\r\n\r\n"
                           "（注：该操作不可逆，若因自己失误填错转入账号，一切损失由用户自行承担！）"));
  EXPECT_FALSE(log.contains("transfer_accounts"));
  // Nothing was debited in any of the refused cases.
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "2000.00");
}

TEST_F(CashWindows, ATransferMovesTheAmountAndTheFeeWithTheRemarkInBothLists) {
  const qsizetype dealerBefore = LedgerRecords(kPhoneAccount).size();
  const qsizetype supplierBefore = LedgerRecords(kSupplierAccount).size();
  QPointer<TFrmTransfer> window = OpenTransfer();
  // A new transfer window starts with 1.00 and the remark 手动转账, and the platform choice is hidden.
  EXPECT_EQ(Find<QLineEdit>(*window, "edtAmount")->text(), QStringLiteral("1.00"));
  EXPECT_EQ(Find<QLineEdit>(*window, "edtRemark")->text(), QStringLiteral("手动转账"));
  EXPECT_FALSE(Find<QComboBox>(*window, "cmbPlatform")->isVisible());
  Transfer(*window, QString::fromUtf8(kSupplierAccount), QStringLiteral("1.5"), QStringLiteral("货款 5月"),
           QStringLiteral("demo5678"));
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("转帐成功！"));
  DrainEvents();
  // The QPointer becomes null once the window has been destroyed, which the drained events allow.
  EXPECT_FALSE(window) << "a transfer that was done closes its window";
  // 2000.00 minus 1.50 and the 0.10 fee is 1998.40; the supplier gains only the 1.50, so the fee
  // is not passed on.
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1998.40");
  EXPECT_EQ(LedgerBalance(kSupplierAccount), "5001.50");
  EXPECT_EQ(LedgerRecords(kPhoneAccount).mid(dealerBefore),
            (QByteArrayList{"-1.50 transfer 货款 5月", "-0.10 fee 转账手续费"}));
  EXPECT_EQ(LedgerRecords(kSupplierAccount).mid(supplierBefore), QByteArrayList{"1.50 transfer 货款 5月"});
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1998.40);
  EXPECT_EQ(LedgerCheck({kPhoneAccount, kSupplierAccount}).status, 200);

  // Not enough money: "转账不成功" is a refusal, whatever "成功" it holds.
  SetLedgerBalance(kPhoneAccount, "1.00");
  // The earlier window closed after its success, so this opens a new one.
  window = OpenTransfer();
  Transfer(*window, QString::fromUtf8(kSupplierAccount), QStringLiteral("1.00"), QString(),
           QStringLiteral("demo5678"));
  // With 1.00 in the account, 1.00 plus the 0.10 fee is 1.10, more than the balance, so the
  // platform refuses.
  EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Refused);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), QString::fromUtf8(sb::kTipsTransferNoFunds));
  // A refused transfer leaves the window open for another try.
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1.00");
  // To oneself, or to nobody: refused before anything moves.
  for (const char* to : {"dealer@example.com", "nobody@example.com"}) {
    // The same window is reused; a refusal leaves it open, so each loop pass can type and send
    // again.
    Transfer(*window, QString::fromLatin1(to), QStringLiteral("0.50"), QString(), QStringLiteral("demo5678"));
    EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Refused) << to;
  }
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1.00");
}

TEST_F(CashWindows, ALostReplyIsUncertainAndTheSameValuesAgainAreAlreadySubmitted) {
  const qsizetype before = LedgerRecords(kPhoneAccount).size();
  // Whichever host it reaches, its reply is lost after the money moved.
  for (char host : {'a', 'b'}) LoseRepliesAfterCommit(host, "/es/transfer_accounts", "drop", 1);
  // Requests to both hosts are counted, so a resend to either host after the lost reply would
  // show.
  const qint64 requestsBefore = sandbox_->requestCount('a') + sandbox_->requestCount('b');
  const double balanceBefore = ProgramUser().Balance;
  QPointer<TFrmTransfer> window = OpenTransfer();
  Transfer(*window, QString::fromUtf8(kSupplierAccount), QStringLiteral("2.00"), QStringLiteral("一次"),
           QStringLiteral("demo5678"));
  EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Uncertain);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("错误"));
  EXPECT_EQ(MessageBoxes::lastText(), kTransferUncertain);
  // Once the request may have arrived, it is not retried on the other host, since that could debit
  // twice.
  EXPECT_EQ(sandbox_->requestCount('a') + sandbox_->requestCount('b'), requestsBefore + 1)
      << "not sent to the other host once it may have arrived";
  // With the outcome unknown, the program's balance is left as it was and not guessed.
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, balanceBefore) << "an uncertain outcome writes no balance";
  EXPECT_TRUE(Find<QLineEdit>(*window, "edtPayPassword")->text().isEmpty());
  // From here replies arrive again, so the next request gets the platform's real answer.
  KeepReplies("/es/transfer_accounts");

  // The same values again: the platform recognises the order id.
  Transfer(*window, QString::fromUtf8(kSupplierAccount), QStringLiteral("2"), QStringLiteral("一次"),
           QStringLiteral("demo5678"));
  // The amount is typed as 2 instead of 2.00, yet it counts as the same values, so the amount is
  // compared after normalising.
  EXPECT_EQ(window->Logic().LastOutcome(), TMoneyOutcome::Duplicate);
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("提示"));
  EXPECT_TRUE(MessageBoxes::lastText().contains(QStringLiteral("已经提交过")));
  EXPECT_TRUE(MessageBoxes::lastText().contains(QStringLiteral("财务查询")));
  // 2000.00 minus 2.00 and the 0.10 fee is 1997.90: the first, lost request did move the money,
  // and the balance is read from the platform.
  EXPECT_DOUBLE_EQ(ProgramUser().Balance, 1997.90) << "the balance is refreshed";
  EXPECT_EQ(LedgerRecords(kPhoneAccount).mid(before),
            (QByteArrayList{"-2.00 transfer 一次", "-0.10 fee 转账手续费"}))
      << "exactly one debit";

  // After a definite outcome the same values make a new request.
  Transfer(*window, QString::fromUtf8(kSupplierAccount), QStringLiteral("2.00"), QStringLiteral("一次"),
           QStringLiteral("demo5678"));
  // After the definite Duplicate answer, the same values build a new request, which succeeds and
  // closes the window.
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("转帐成功！"));
  EXPECT_FALSE(window) << "done: the window closed";
  // 1997.90 minus another 2.00 and 0.10 is 1995.80.
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1995.80");

  // A withdrawal whose reply comes as an error page: uncertain too, and once only.
  for (char host : {'a', 'b'}) LoseRepliesAfterCommit(host, "/exe/withdraw_cash", "html", 1);
  // No certificate is installed in this test; the 100 withdrawal goes through without it.
  QPointer<TFrmCash> cash = OpenCash();
  Withdraw(*cash, QStringLiteral("payee@example.com"), QStringLiteral("100"), QStringLiteral("demo5678"));
  EXPECT_EQ(cash->Logic().LastOutcome(), TMoneyOutcome::Uncertain);
  EXPECT_EQ(MessageBoxes::lastText(), kWithdrawUncertain);
  KeepReplies("/exe/withdraw_cash");
  // The second try with the same values is recognised as a duplicate rather than paid again.
  Withdraw(*cash, QStringLiteral("payee@example.com"), QStringLiteral("100"), QStringLiteral("demo5678"));
  EXPECT_EQ(cash->Logic().LastOutcome(), TMoneyOutcome::Duplicate);
  // 1995.80 minus 100 is 1895.80: one debit only, with the fee inside the 100.
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1895.80");
  // Both accounts still pass the sandbox check after the lost replies and resends.
  EXPECT_EQ(LedgerCheck({kPhoneAccount, kSupplierAccount}).status, 200);
}

TEST_F(CashWindows, AWorkerThatCannotStartUnlocksTheWindowAndSaysSoAndNothingMoves) {
  // Stands in for RunWorker and throws at once, as a worker that cannot be started would.
  const auto cannotStart = [](std::function<void()>, std::function<void()>) {
    throw std::runtime_error("no worker thread");
  };
  QPointer<TFrmCash> cash = OpenCash();
  // Replacing RunWorker on the window's logic makes the next click hit the throw.
  cash->Logic().RunWorker = cannotStart;
  Withdraw(*cash, QStringLiteral("payee@example.com"), QStringLiteral("100"), QStringLiteral("demo5678"));
  // The logic catches the failure and clears its busy state, so the window can be used again.
  EXPECT_FALSE(cash->Logic().Busy());
  EXPECT_TRUE(Find<QPushButton>(*cash, "BtnPost")->isEnabled());
  // The withdrawal window shows the exception's text as it is.
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("no worker thread"));

  QPointer<TFrmTransfer> transfer = OpenTransfer();
  transfer->Logic().RunWorker = cannotStart;
  Transfer(*transfer, QString::fromUtf8(kSupplierAccount), QStringLiteral("1.00"), QStringLiteral("手动转账"),
           QStringLiteral("demo5678"));
  EXPECT_FALSE(transfer->Logic().Busy());
  EXPECT_TRUE(Find<QPushButton>(*transfer, "btnTransfer")->isEnabled());
  EXPECT_FALSE(Find<QLineEdit>(*transfer, "edtAmount")->isReadOnly());
  // The transfer window puts 转帐失败： before the exception's text.
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("转帐失败：no worker thread"));
  ASSERT_TRUE(transfer) << "the window stays open for another try";
  // The throw came before any request, so the balance is untouched.
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "2000.00");
}

TEST_F(CashWindows, AWindowDoesNotCloseWhileItsRequestRunsAndIsLockedMeanwhile) {
  QPointer<TFrmTransfer> window = OpenTransfer();
  // The worker is held until the test lets it go.
  std::function<void()> work, result;
  // Holds both callbacks without running them, so the test can look at the window while its
  // request is still pending.
  window->Logic().RunWorker = [&](std::function<void()> w, std::function<void()> r) {
    work = std::move(w);
    result = std::move(r);
  };
  Find<QLineEdit>(*window, "edtUsername")->setText(QString::fromUtf8(kSupplierAccount));
  Find<QLineEdit>(*window, "edtPayPassword")->setText(QStringLiteral("demo5678"));
  Answer(QMessageBox::Yes);
  QTest::mouseClick(Find<QPushButton>(*window, "btnTransfer"), Qt::LeftButton);
  // The click started the request, and the logic stays busy until the held callbacks are run.
  ASSERT_TRUE(window->Logic().Busy());
  EXPECT_FALSE(Find<QPushButton>(*window, "btnTransfer")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>(*window, "edtAmount")->isReadOnly());
  EXPECT_TRUE(Find<QLineEdit>(*window, "edtPayPassword")->text().isEmpty())
      << "wiped once its digest was made";
  // close is refused while the request runs, so the window cannot be destroyed under a pending
  // result.
  EXPECT_FALSE(window->close());
  DrainEvents();
  ASSERT_TRUE(window) << "not closed while the request runs";
  EXPECT_TRUE(window->isVisible());
  // Runs the held work and then its result callback, in the order the worker would.
  work();
  result();
  DrainEvents();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("转帐成功！"));
  EXPECT_FALSE(window) << "closed once it was done";
  // The amount was the window's default 1.00; 2000.00 minus 1.00 and the 0.10 fee is 1998.90.
  EXPECT_EQ(LedgerBalance(kPhoneAccount), "1998.90");
}

}  // namespace
}  // namespace lumora
