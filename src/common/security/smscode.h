#pragma once

// The SMS codes that confirm the account's sensitive changes: the three platform calls that
// send and check them, the SMS channel a window alternates between, and the wait before the
// next request.
//
// Each call returns true exactly when the reply carries "<status>1</status>" and hands back
// the reply's <tips> as message, also on success. Network errors are raised as the transport
// raises them.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "common/platform/userinfo.h"

namespace lumora {

class TPlatformClient;

// What "/exe/msg_code_check" carries out once the code is right.
namespace code_action {
inline constexpr char BindPhone[] = "bindphone";
inline constexpr char UnbindPhone[] = "unbindphone";
inline constexpr char Certificate[] = "certificate";
inline constexpr char UnbindSafeCard[] = "unbindsafecard";
inline constexpr char EditRealName[] = "editrealname";
inline constexpr char FindPayment[] = "findpayment";
inline constexpr char FindPass[] = "findpass";
}  // namespace code_action

// Sends a code to a number that is not bound yet ("/exe/msg_code_send_first"), signed with
// the digest of the payment password the user typed for it.
bool SendCodeToNewPhone(TPlatformClient& platform, const QByteArray& userName, const QByteArray& phone,
                        int channel, const QByteArray& orderId, const QByteArray& payPassDigest,
                        QString& message);
bool SendCodeToNewPhone(const QByteArray& userName, const QByteArray& phone, int channel,
                        const QByteArray& orderId, const QByteArray& payPassDigest, QString& message);

// Sends a code to the account's bound number ("/exe/msg_code_send").
bool SendCode(TPlatformClient& platform, const QByteArray& userName, int channel, const QByteArray& orderId,
              QString& message);
bool SendCode(const QByteArray& userName, int channel, const QByteArray& orderId, QString& message);

// Checks a code and carries out the action ("/exe/msg_code_check"); param is the action's
// value (left out when empty). cert, when given, receives the reply's <cert>.
bool CheckCode(TPlatformClient& platform, const QByteArray& userName, const QByteArray& action,
               const QByteArray& code, const QByteArray& param, QString& message, QByteArray* cert = nullptr);
bool CheckCode(const QByteArray& userName, const QByteArray& action, const QByteArray& code,
               const QByteArray& param, QString& message, QByteArray* cert = nullptr);

// The profile, and with it the user id of the request serial, has been loaded: until then no
// money or security call is sent.
bool ProfileLoaded(const TUserInfo& user);
extern const QString ProfileNotLoadedText;  // what the user is told meanwhile

// The SMS route of a code-requesting window: 1 or 2, 1 at first. The next request takes the
// other route after every code sent and after a refusal that names the route ("refused").
class TSmsChannel {
 public:
  int Value() const { return value_; }
  void Switch() { value_ = value_ == 1 ? 2 : 1; }
  // After a request: switches on success or when the message contains "refused".
  void AfterRequest(bool success, const QString& message);

 private:
  int value_ = 1;
};

// What drives the countdown: a repeating interval the countdown starts and stops. The program
// uses a QTimer; tests fire the steps themselves.
class TIntervalTimer {
 public:
  virtual ~TIntervalTimer() = default;
  // Calls onTick every ms milliseconds until stopped (a new start replaces the old one).
  virtual void Start(int ms, std::function<void()> onTick) = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};
std::unique_ptr<TIntervalTimer> NewQtIntervalTimer();

// The wait after a code was requested, shared by every code-requesting window: starting
// shows 80 at once, each second one less; the step that shows 1 ends it, and the request
// link is back 79 seconds after the code was asked for.
class TCodeCountdown : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSeconds = 80;
  static constexpr int kStepMs = 1000;

  explicit TCodeCountdown(QObject* parent = nullptr);
  ~TCodeCountdown() override;

  // Replaces what drives the steps (tests); stops a running countdown.
  void SetTimer(std::unique_ptr<TIntervalTimer> timer);

  void Start();
  // The security card's wait: each step lowers the value first and then shows it, so the
  // first number shown is 79 and the step that reaches 0 ends it.
  void SetLowerFirst(bool lowerFirst) { lowerFirst_ = lowerFirst; }
  // The timer off, the text hidden, the request link shown.
  void Stop();

  bool Running() const { return timer_->Active(); }
  // The countdown text shows (and the request link does not).
  bool TextVisible() const { return textVisible_; }
  // "N秒后重新获取..." of the last step.
  QString Text() const { return text_; }
  int Value() const { return value_; }

 signals:
  // The text, its visibility or the link's changed.
  void Changed();

 private:
  void Step();

  std::unique_ptr<TIntervalTimer> timer_;
  int value_ = kSeconds;
  bool textVisible_ = false;
  bool lowerFirst_ = false;
  QString text_;
};

}  // namespace lumora
