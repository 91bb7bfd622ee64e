/*
 * Wraps the platform calls that send and check SMS codes, and keeps the per-window SMS route and
 * the countdown that gates the next request. Each call goes through CallPlatform with ClientId and
 * a signing mode, and Answer turns the raw reply into the success flag and the <tips> message; the
 * overloads without a platform pass Platform(). TCodeCountdown owns a TIntervalTimer, by default
 * the QTimer-backed one made here, and each tick runs Step until the value runs out and Stop is
 * called.
 */
#include "common/security/smscode.h"

#include <QTimer>

#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/text/tags.h"

namespace lumora {

namespace {

// A plain substring test: the tag may sit anywhere in the reply, and any reply without it, an
// empty one included, counts as a failure.
bool IsSuccess(const QString& reply) { return reply.contains(QLatin1String("<status>1</status>")); }

QString Tips(const QString& reply) { return TagText(reply, "<tips>", "</tips>"); }

// message is overwritten on every call, on success too, so the caller always sees the platform's
// tips.
bool Answer(const QString& reply, QString& message) {
  message = Tips(reply);
  return IsSuccess(reply);
}

class TQtIntervalTimer : public TIntervalTimer {
 public:
  void Start(int ms, std::function<void()> onTick) override {
    // Drops the connections of an earlier Start, so a restart runs only the new onTick and not
    // both; connecting with timer_ as the context also ends the connection when the timer is
    // destroyed.
    timer_.disconnect();
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTick));
    timer_.start(ms);
  }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

const QString ProfileNotLoadedText = QStringLiteral("正在读取账户资料，请稍后再试！");

bool SendCodeToNewPhone(TPlatformClient& platform, const QByteArray& userName, const QByteArray& phone,
                        int channel, const QByteArray& orderId, const QByteArray& payPassDigest,
                        QString& message) {
  // Signed in the "signpayment" mode with the payment password's digest, where SendCode uses
  // "sign" and an empty digest.
  const QString reply = platform.CallPlatform(QStringLiteral("/exe/msg_code_send_first"),
                                              QByteArray(ClientId), QByteArrayLiteral("signpayment"),
                                              payPassDigest, {"username", "phone", "channel", "orderid"},
                                              {userName, phone, QByteArray::number(channel), orderId});
  return Answer(reply, message);
}

bool SendCodeToNewPhone(const QByteArray& userName, const QByteArray& phone, int channel,
                        const QByteArray& orderId, const QByteArray& payPassDigest, QString& message) {
  return SendCodeToNewPhone(Platform(), userName, phone, channel, orderId, payPassDigest, message);
}

bool SendCode(TPlatformClient& platform, const QByteArray& userName, int channel, const QByteArray& orderId,
              QString& message) {
  const QString reply = platform.CallPlatform(
      QStringLiteral("/exe/msg_code_send"), QByteArray(ClientId), QByteArrayLiteral("sign"), QByteArray(),
      {"username", "channel", "orderid"}, {userName, QByteArray::number(channel), orderId});
  return Answer(reply, message);
}

bool SendCode(const QByteArray& userName, int channel, const QByteArray& orderId, QString& message) {
  return SendCode(Platform(), userName, channel, orderId, message);
}

bool CheckCode(TPlatformClient& platform, const QByteArray& userName, const QByteArray& action,
               const QByteArray& code, const QByteArray& param, QString& message, QByteArray* cert) {
  // "param2" is part of the call but always empty, and so never sent.
  const QString reply = platform.CallPlatform(
      QStringLiteral("/exe/msg_code_check"), QByteArray(ClientId), QByteArrayLiteral("sign"), QByteArray(),
      {"username", "do", "code", "param", "param2"}, {userName, action, code, param, QByteArray()});
  const bool ok = Answer(reply, message);
  // Read even when the check failed, so *cert is overwritten on every call that passes it.
  if (cert) *cert = TagText(reply, "<cert>", "</cert>").toLatin1();
  return ok;
}

bool CheckCode(const QByteArray& userName, const QByteArray& action, const QByteArray& code,
               const QByteArray& param, QString& message, QByteArray* cert) {
  return CheckCode(Platform(), userName, action, code, param, message, cert);
}

bool ProfileLoaded(const TUserInfo& user) { return !user.UserId.isEmpty(); }

void TSmsChannel::AfterRequest(bool success, const QString& message) {
  // Matched as a substring of the tips, so any message containing "refused" switches the route
  // just as a success does; every other failure keeps the current route.
  if (success || message.contains(QLatin1String("refused"))) Switch();
}

std::unique_ptr<TIntervalTimer> NewQtIntervalTimer() { return std::make_unique<TQtIntervalTimer>(); }

TCodeCountdown::TCodeCountdown(QObject* parent) : QObject(parent), timer_(NewQtIntervalTimer()) {}

TCodeCountdown::~TCodeCountdown() = default;

void TCodeCountdown::SetTimer(std::unique_ptr<TIntervalTimer> timer) {
  // Stops the old timer before it is destroyed, so its callback into Step does not outlive it;
  // this also hides the text and emits Changed.
  Stop();
  timer_ = std::move(timer);
}

void TCodeCountdown::Start() {
  value_ = kSeconds;
  // The first tick comes kStepMs later; the direct Step call below shows the first number at once.
  timer_->Start(kStepMs, [this] { Step(); });
  // Set before that first Step, so the Changed it emits already reports the text as visible.
  textVisible_ = true;
  Step();
}

void TCodeCountdown::Stop() {
  timer_->Stop();
  textVisible_ = false;
  // Emitted even when nothing was running, as happens with SetTimer's call.
  emit Changed();
}

void TCodeCountdown::Step() {
  // With lowerFirst_ the value drops before it is shown: Start's step shows 79, and the 79th tick
  // brings it to 0 and stops without ever showing 0.
  if (lowerFirst_ && --value_ <= 0) return Stop();
  text_ = QString::number(value_) + QStringLiteral("秒后重新获取...");
  if (lowerFirst_) {
    emit Changed();
    return;
  }
  // Otherwise the number is shown first and lowered after: 80 at Start, then one less each tick,
  // and the tick that shows 1 lowers it to 0 and stops, 79 seconds after Start.
  --value_;
  if (value_ <= 0)
    Stop();
  else
    emit Changed();
}

}  // namespace lumora
