/*
 * Proves the payment password typed in the dialog with the platform. CheckClick trims and checks
 * the text locally, then puts the user name, the password as system bytes and its digest into one
 * shared TPaymentCheck, and hands RunGuarded a worker step and a result step together with busy_.
 * The worker step sends only the user name and the digest, and it turns any exception into the
 * message. The result step runs on the main thread: on failure it shows a warning or an error, and
 * on success it saves or clears the remembered password, stores the digest on the program user and
 * emits Passed.
 */
#include "forms/money/checkpaymentlogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/security/passwordchange.h"
#include "common/settings/protected.h"
#include "common/text/codepage.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

// One check as its worker carries it; the password and its digest are wiped when it goes.
struct TPaymentCheck {
  QByteArray userName;
  QByteArray password;
  QByteArray digest;
  bool remember = false;
  bool success = false;
  QString message;
  // Copying is deleted so the password bytes exist in one object only; the worker and result steps
  // share it through a shared_ptr.
  TPaymentCheck() = default;
  TPaymentCheck(const TPaymentCheck&) = delete;
  TPaymentCheck& operator=(const TPaymentCheck&) = delete;
  ~TPaymentCheck() {
    WipeText(password);
    WipeText(digest);
  }
};

}  // namespace

TCheckPaymentLogic::TCheckPaymentLogic(QObject* parent) : QObject(parent) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
}

TCheckPaymentLogic::~TCheckPaymentLogic() = default;

QString TCheckPaymentLogic::RememberedPassword() {
  QByteArray saved = SavedPayPassword();
  const QString text = SysToWide(saved);
  // The stored bytes are wiped once converted; only the returned text leaves this function.
  WipeText(saved);
  return text;
}

void TCheckPaymentLogic::CheckClick(const QString& password, bool remember) {
  // A second click while a check is out is dropped.
  if (Busy()) return;
  QString typed = password.trimmed();
  QString message;
  if (!CheckPayPassword(typed, message)) {
    WipeText(typed);
    WarningBox(message);
    return;
  }
  // Both steps hold this pointer, so the record lives until the last of them ends.
  auto check = std::make_shared<TPaymentCheck>();
  check->userName = ProgramUser().UserName;
  check->password = WideToSys(typed);
  WipeText(typed);
  // The digest is made from the system bytes, after the typed text has already been wiped.
  check->digest = PayPasswordDigest(check->password);
  check->remember = remember;
  RunGuarded(
      RunWorker, busy_, [this](bool) { emit Changed(); },
      [check] {
        try {
          check->success = CheckPayment(check->userName, check->digest, check->message);
        } catch (const std::exception& e) {
          check->message = ExceptionMessage(e);
        }
      },
      [this, check] {
        if (!check->success) {
          // A failure with no message means CheckPayment gave no reason and threw nothing; it is
          // reported as a network timeout.
          if (check->message.isEmpty())
            WarningBox(QStringLiteral("连接网络超时，请重新验证交易密码！"));
          else
            ErrorBox(check->message);
          return;
        }
        // Kept only when asked; unticked, a password remembered before is forgotten.
        SavePayPassword(check->remember ? check->password : QByteArray());
        // Set only after the platform accepted, so a refused password never replaces a digest
        // proved earlier.
        ProgramUser().PayPassDigest = check->digest;
        emit Passed();
      });
}

}  // namespace lumora
