#pragma once

// The rules of the dialog "验证交易密码" without its widgets: the payment password typed once
// per sign-in is proved with the platform ("/exe/payment_check"); the user record then keeps
// its digest, and the password is remembered on this computer only when the user asks.

#include <QObject>
#include <QString>
#include <functional>

namespace lumora {

class TCheckPaymentLogic : public QObject {
  Q_OBJECT
 public:
  explicit TCheckPaymentLogic(QObject* parent = nullptr);
  ~TCheckPaymentLogic() override;

  // Runs work on a worker thread, then result on the main thread unless this is gone.
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;

  // What the box shows when the dialog opens: the remembered password, or nothing.
  static QString RememberedPassword();
  // "记住密码" starts unticked: a payment password is kept only when the user asks.
  static constexpr bool kRememberByDefault = false;

  bool Enabled() const { return busy_ == 0; }
  bool Busy() const { return busy_ > 0; }

  // "验证" (and Enter in the box) with the box's text and the check box.
  void CheckClick(const QString& password, bool remember);

 signals:
  void Changed();
  // The platform took the password: the dialog closes with OK.
  void Passed();

 private:
  int busy_ = 0;
};

}  // namespace lumora
