#pragma once

// The rules of the windows "余额提现" and "转账" without their widgets. Each checks what was
// typed before anything is sent, asks with the very amount text the request carries, sends
// with the payment password typed for this request (its text wiped once its digest is made)
// and the installed certificate, and shows the outcome: done, refused (a refusal naming the
// certificate opens the certificate window instead of an error), already submitted, or
// uncertain (the request's order id is kept, so that sending the same values again lets the
// platform answer instead of moving the money twice). The windows pass what is typed and
// show what these classes say; tests drive them directly.

#include <QObject>
#include <QString>
#include <functional>

#include "common/money/cashcalls.h"

namespace lumora {

// What both windows share: the worker, the certificate window and the request's state.
class TMoneyOutLogic : public QObject {
  Q_OBJECT
 public:
  explicit TMoneyOutLogic(QObject* parent = nullptr);
  ~TMoneyOutLogic() override;

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  // Opens the certificate window.
  std::function<void()> OpenCertificate;

  // Sending: the window is locked and cannot be closed until the result step.
  bool Busy() const { return busy_ > 0; }
  // The last outcome, for tests and the command line's words.
  std::optional<TMoneyOutcome> LastOutcome() const { return lastOutcome_; }
  QString LastMessage() const { return lastMessage_; }

 signals:
  void Changed();
  void ClearPayPasswordRequested();
  void FocusAccountRequested();
  void FocusAmountRequested();
  void FocusPayPasswordRequested();
  void CloseRequested();

 protected:
  // Sends on a worker and, on the main thread, writes the balance, notifies, and shows the
  // outcome; onDone runs after a done outcome's balance is written. When the worker cannot be
  // started, its error is shown after startErrorPrefix.
  void Send(const QString& what, std::function<TMoneyResult()> call, std::function<void()> onDone,
            const QString& startErrorPrefix = QString());
  // With the profile loaded and the question answered Yes, the digest of the typed payment
  // password; otherwise nothing. The typed text is wiped either way.
  std::optional<QByteArray> ConfirmedDigest(QString& typed, const QString& question);

 private:
  int busy_ = 0;
  std::optional<TMoneyOutcome> lastOutcome_;
  QString lastMessage_;
};

class TCashLogic : public TMoneyOutLogic {
  Q_OBJECT
 public:
  explicit TCashLogic(QObject* parent = nullptr);

  // --- what the window shows --------------------------------------------------------------
  TCashChannel Channel() const { return channel_; }
  TCashSpeed Speed() const { return speed_; }
  QString ServerLabel() const;   // "支 付 宝：" or "财 付 通："
  int AccountMaxLength() const;  // 50 Alipay, 11 Tenpay
  bool AccountHintVisible() const { return channel_ == TCashChannel::Tenpay; }
  QString AccountHint() const { return QStringLiteral("请输入您的财付通/QQ号"); }
  // The account remembered for the channel, what the box is filled with when it changes.
  QString RememberedAccount() const;
  QString FeeText() const { return lumora::FeeText(speed_); }
  QString RealName() const;

  // --- what the window calls ---------------------------------------------------------------
  // The channel remembered in the account's settings (anything but 0 or 1 counts as 0).
  void LoadChannel();
  void SetChannel(TCashChannel channel);
  void SetSpeed(TCashSpeed speed);
  // "提现" (and Enter in the payment password box).
  void PostClick(const QString& account, const QString& amount, const QString& payPassword);

 private:
  TCashChannel channel_ = TCashChannel::Alipay;
  TCashSpeed speed_ = TCashSpeed::OneMinute;
};

class TTransferLogic : public TMoneyOutLogic {
  Q_OBJECT
 public:
  explicit TTransferLogic(QObject* parent = nullptr);

  // The hidden platform selector: only the current system.
  static QString PlatformText() { return QStringLiteral("当前2013新版充值系统"); }
  static constexpr int kPlatformIndex = 0;

  // "转账".
  void TransferClick(const QString& account, const QString& amount, const QString& remark,
                     const QString& payPassword);
};

}  // namespace lumora
