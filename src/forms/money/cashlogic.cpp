/*
 * Drives the send path of the withdrawal and transfer windows without widgets. Each click
 * validates the typed fields, asks for confirmation, turns the payment password into a digest and
 * builds a request. TMoneyOutLogic::Send then runs the platform call on a worker and handles the
 * reply on the main thread. There it stores the last outcome and message, writes a returned
 * balance unless the outcome is uncertain, and picks the caller's success step, a duplicate
 * notice, the certificate window or an error box. TCashLogic also keeps the chosen channel and
 * speed, backed by user settings.
 */
#include "forms/money/cashlogic.h"

#include <QMessageBox>
#include <exception>
#include <memory>
#include <utility>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/platform/platformclient.h"
#include "common/security/certificate.h"
#include "common/security/smscode.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

void Notify(TMulticastMessageType type) {
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(type);
}

// The payment password's digest; the typed text is wiped.
QByteArray DigestOfTyped(QString& typed) {
  // The typed text is wiped as soon as it is converted, and the converted bytes as soon as the
  // digest exists.
  QByteArray bytes = WideToSys(typed);
  WipeText(typed);
  QByteArray digest = PayPasswordDigest(bytes);
  WipeText(bytes);
  return digest;
}

}  // namespace

TMoneyOutLogic::TMoneyOutLogic(QObject* parent) : QObject(parent) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
}

TMoneyOutLogic::~TMoneyOutLogic() = default;

void TMoneyOutLogic::Send(const QString& what, std::function<TMoneyResult()> call,
                          std::function<void()> onDone, const QString& startErrorPrefix) {
  // The result is shared so the worker can fill it and the result step can read it once the worker
  // has ended.
  auto result = std::make_shared<TMoneyResult>();
  RunGuarded(
      RunWorker, busy_, [this](bool) { emit Changed(); },
      [result, call = std::move(call)] {
        try {
          *result = call();
        } catch (const std::exception&) {
          // Any exception counts as uncertain, which also keeps the balance below untouched.
          result->Outcome = TMoneyOutcome::Uncertain;  // it may have reached the platform
        }
      },
      [this, what, result, onDone = std::move(onDone)] {
        lastOutcome_ = result->Outcome;
        lastMessage_ = result->Message;
        // Written here, on the main thread, where the windows read the record.
        if (result->Outcome != TMoneyOutcome::Uncertain && result->Balance) {
          ProgramUser().Balance = *result->Balance;
          Notify(mmtBalanceChanged);
        }
        switch (result->Outcome) {
          case TMoneyOutcome::Done:
            if (onDone) onDone();
            return;
          case TMoneyOutcome::Duplicate:
            // The platform's message is replaced by a text naming the operation, for example "提现".
            lastMessage_ = AlreadySubmittedText(what);
            InfoBox(lastMessage_);
            return;
          case TMoneyOutcome::Refused:
            // The platform wants the certificate for this: its window instead of an error.
            if (result->Message.contains(QStringLiteral("证书")) && OpenCertificate) {
              OpenCertificate();
              return;
            }
            // An empty message becomes the operation name followed by "失败！", for example "提现失败！".
            ErrorBox(result->Message.isEmpty() ? what + QStringLiteral("失败！") : result->Message);
            return;
          case TMoneyOutcome::Uncertain:
            ErrorBox(result->Message);
            return;
        }
      },
      startErrorPrefix);
}

std::optional<QByteArray> TMoneyOutLogic::ConfirmedDigest(QString& typed, const QString& question) {
  // Each way out wipes the typed password: both refusals here, and DigestOfTyped on success.
  if (!ProfileLoaded(ProgramUser())) {
    WipeText(typed);
    WarningBox(ProfileNotLoadedText);
    return std::nullopt;
  }
  if (QuestionBox(question) != QMessageBox::Yes) {
    WipeText(typed);
    return std::nullopt;
  }
  return DigestOfTyped(typed);
}

// --- the withdrawal --------------------------------------------------------------------------

TCashLogic::TCashLogic(QObject* parent) : TMoneyOutLogic(parent) {}

QString TCashLogic::ServerLabel() const {
  return channel_ == TCashChannel::Tenpay ? QStringLiteral("财 付 通：") : QStringLiteral("支 付 宝：");
}

// The account length allowed for Tenpay is 11; for any other channel it is 50.
int TCashLogic::AccountMaxLength() const { return channel_ == TCashChannel::Tenpay ? 11 : 50; }

QString TCashLogic::RememberedAccount() const {
  return UserSettings().ReadString(channel_ == TCashChannel::Tenpay ? TSetting::WithdrawalTenpayAccount
                                                                    : TSetting::WithdrawalAlipayAccount);
}

QString TCashLogic::RealName() const { return ProgramUser().RealName; }

void TCashLogic::LoadChannel() {
  const int stored = UserSettings().ReadInteger(TSetting::WithdrawalChannel);
  // Only a stored value of 1 selects Tenpay; any other value selects Alipay.
  SetChannel(stored == 1 ? TCashChannel::Tenpay : TCashChannel::Alipay);
}

void TCashLogic::SetChannel(TCashChannel channel) {
  channel_ = channel;
  emit Changed();
}

void TCashLogic::SetSpeed(TCashSpeed speed) {
  speed_ = speed;
  emit Changed();
}

void TCashLogic::PostClick(const QString& accountText, const QString& amountText,
                           const QString& payPassword) {
  if (Busy()) return;
  const QString account = accountText.trimmed();
  // The fields are checked in order (account, amount, payment password), and only the first
  // failing field gets the warning and the focus.
  if (const auto warning = CheckWithdrawalAccount(channel_, account)) {
    WarningBox(*warning);
    emit FocusAccountRequested();
    return;
  }
  qint64 yuan = 0;
  if (const auto warning = CheckWithdrawalAmount(amountText, &yuan)) {
    WarningBox(*warning);
    emit FocusAmountRequested();
    return;
  }
  QString typed = payPassword.trimmed();
  QString message;
  if (!CheckPayPassword(typed, message)) {
    WipeText(typed);
    WarningBox(message);
    emit FocusPayPasswordRequested();
    return;
  }
  // The amount as the request carries it.
  const QString amount = WithdrawalAmountText(yuan);
  std::optional<QByteArray> digest =
      ConfirmedDigest(typed, QStringLiteral("确定要提现") + amount + QStringLiteral("元到“") + account +
                                 QStringLiteral("”？"));
  if (!digest) return;
  // The request is owned by the worker closure, which wipes its digest once the call returns.
  auto request = std::make_shared<TWithdrawal>();
  request->userName = ProgramUser().UserName;
  request->userId = ProgramUser().UserId;
  request->payDigest = std::move(*digest);
  request->to = WideToSys(account);
  request->yuan = yuan;
  request->channel = channel_;
  request->speed = speed_;
  request->cert = InstalledCert();
  // The password field is cleared only once a digest has been taken.
  emit ClearPayPasswordRequested();
  // The channel is copied so that success records the channel actually sent, even if the user
  // switches it while the call runs.
  const TCashChannel channel = channel_;
  Send(
      QStringLiteral("提现"),
      [request] {
        TMoneyResult result = WithdrawCash(Platform(), *request);
        WipeText(request->payDigest);
        return result;
      },
      [this, channel, account] {
        // The account and channel are remembered only when the outcome is Done.
        TSettings settings = UserSettings();
        settings.WriteString(channel == TCashChannel::Tenpay ? TSetting::WithdrawalTenpayAccount
                                                             : TSetting::WithdrawalAlipayAccount,
                             account);
        settings.WriteInteger(TSetting::WithdrawalChannel, static_cast<int>(channel));
        InfoBox(LastMessage());
      });
}

// --- the transfer ----------------------------------------------------------------------------

TTransferLogic::TTransferLogic(QObject* parent) : TMoneyOutLogic(parent) {}

void TTransferLogic::TransferClick(const QString& accountText, const QString& amountText,
                                   const QString& remarkText, const QString& payPassword) {
  if (Busy()) return;
  const QString account = accountText.trimmed();
  if (const auto error = CheckTransferAccount(account)) {
    ErrorBox(*error);
    emit FocusAccountRequested();
    return;
  }
  qint64 fen = 0;
  if (const auto error = CheckTransferAmount(amountText, &fen)) {
    ErrorBox(*error);
    emit FocusAmountRequested();
    return;
  }
  // The remark is trimmed, then cut to kTransferRemarkMax characters. An empty remark takes the
  // default text.
  QString remark = remarkText.trimmed().left(kTransferRemarkMax);
  if (remark.isEmpty()) remark = kDefaultTransferRemark;
  QString typed = payPassword.trimmed();
  // Unlike the withdrawal, the transfer reports each field problem in an error box rather than a
  // warning.
  if (const auto error = CheckTransferPayPassword(typed)) {
    WipeText(typed);
    ErrorBox(*error);
    emit FocusPayPasswordRequested();
    return;
  }
  // The amount as the request carries it.
  const QString amount = TransferAmountText(fen);
  std::optional<QByteArray> digest =
      ConfirmedDigest(typed, QStringLiteral("您确定要向账户“") + account + QStringLiteral("”转入") + amount +
                                 QStringLiteral("元到") + PlatformText() + QStringLiteral("吗？") +
                                 QStringLiteral("\r\n\r\n") +
                                 QStringLiteral("（注：该操作不可逆，若因自己失误填错转入账号，") +
                                 QStringLiteral("一切损失由用户自行承担！）"));
  if (!digest) return;
  auto request = std::make_shared<TTransfer>();
  request->userName = ProgramUser().UserName;
  request->userId = ProgramUser().UserId;
  request->payDigest = std::move(*digest);
  request->to = WideToSys(account);
  request->fen = fen;
  request->remark = remark;
  request->cert = InstalledCert();
  request->cross = kPlatformIndex;
  emit ClearPayPasswordRequested();
  Send(
      QStringLiteral("转账"),
      [request] {
        TMoneyResult result = TransferAccounts(Platform(), *request);
        WipeText(request->payDigest);
        return result;
      },
      [this] {
        // On Done the transfer shows a fixed success text instead of the platform's message, then
        // asks the window to close.
        InfoBox(QStringLiteral("转帐成功！"));
        emit CloseRequested();
      },
      QStringLiteral("转帐失败："));
}

}  // namespace lumora
