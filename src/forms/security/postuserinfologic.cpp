/*
 * Checks the profile form's typed values, copies them into the program's user record, and posts
 * that record with the payment password on a worker thread. PostClick checks the fields in a fixed
 * order and stops at the first failure with a warning and a focus request. On success, the result
 * handler masks the name and identity number in the record, marks the profile complete and
 * notifies the application so its views refill. The payment password travels only as
 * system-code-page bytes inside a shared request that wipes them when it is destroyed.
 */
#include "forms/security/postuserinfologic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/security/profile.h"
#include "common/security/smscode.h"
#include "common/text/codepage.h"
#include "common/text/validate.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

// The worker's copies: the record as it is to be sent and the payment password, wiped when it
// goes.
struct TProfileRequest {
  TUserInfo user;
  QByteArray payPassword;
  bool success = false;
  QString message;
  // The bytes are wiped here too, so they are cleared however the request's last holder lets go of
  // it, not only after the worker has run.
  ~TProfileRequest() { WipeText(payPassword); }
};

// 8 to 16 bytes in the system code page, as every window counts a payment password.
bool PayPasswordLengthOk(const QString& password) {
  // Bytes are counted, not characters: a character outside ASCII may take more than one byte, so
  // fewer than 8 characters can pass.
  QByteArray bytes = WideToSys(password);
  const bool ok = bytes.size() >= 8 && bytes.size() <= 16;
  WipeText(bytes);
  return ok;
}

}  // namespace

TPostUserInfoLogic::TPostUserInfoLogic(QObject* parent) : QObject(parent) {
  // This is a replaceable member; by default both steps go to the application, with this object as
  // their owner.
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
}

// The flag is not stored: Enabled() reads busy_, so this only tells the form to refresh.
void TPostUserInfoLogic::SetEnabled(bool) { emit Changed(); }

QString TPostUserInfoLogic::StrengthPicture(const QString& payPassword) {
  QByteArray bytes = WideToSys(payPassword.trimmed());
  if (bytes.isEmpty()) return {};
  // Example: a strength of 75 is neither below 60 nor at least 90, so the bar shows
  // PasswordNormal. The bytes are wiped before the picture is chosen.
  const int strength = PasswordStrength(bytes);
  WipeText(bytes);
  if (strength < 60) return QStringLiteral("PasswordBad");
  return strength >= 90 ? QStringLiteral("PasswordGood") : QStringLiteral("PasswordNormal");
}

void TPostUserInfoLogic::PostClick(TProfileInput input) {
  QString pay = input.payPassword.trimmed();
  QString pay2 = input.payPassword2.trimmed();
  // The caller's copies are wiped at once. From here on only pay and pay2 hold the passwords, and
  // every return path below wipes them.
  WipeText(input.payPassword);
  WipeText(input.payPassword2);
  const auto refuse = [&](const QString& message, TProfileField field) {
    WipeText(pay);
    WipeText(pay2);
    WarningBox(message);
    emit FocusRequested(field);
  };
  const QString name = input.realName.trimmed();
  const QString idCard = input.idCard.trimmed();
  const QString qq = input.qq.trimmed();
  if (!IsLegalName(name))
    return refuse(QStringLiteral("您的输入的真实姓名不正确，请重新输入！（注：必须填写真实姓名！）"),
                  TProfileField::RealName);
  if (!IsIdCardNumber(idCard))
    return refuse(QStringLiteral("请输入一个有效的身份证号码！"), TProfileField::IdCard);
  // A QQ number needs at least 5 characters; 4 or fewer are refused.
  if (qq.size() <= 4) return refuse(QStringLiteral("您的联系QQ设置不正确，请重新输入！"), TProfileField::QQ);
  if (!PayPasswordLengthOk(pay))
    return refuse(QStringLiteral("您输入的“交易密码”长度不符合规定（8～16位），请重新输入！"),
                  TProfileField::PayPassword);
  if (!PayPasswordLengthOk(pay2))
    return refuse(QStringLiteral("您输入的“重复交易密码”长度不符合规定（8～16位），请重新输入！"),
                  TProfileField::PayPassword2);
  // A mismatch sends the focus to the first password box.
  if (pay != pay2)
    return refuse(QStringLiteral("两次输入的“交易密码”不一致，请重新输入！"), TProfileField::PayPassword);
  // This is checked only after every field has passed, so a bad field is reported even when the
  // profile is not loaded.
  if (!ProfileLoaded(ProgramUser())) {
    WipeText(pay);
    WipeText(pay2);
    return WarningBox(ProfileNotLoadedText);
  }

  // The record takes the typed values before the post, whatever its outcome. The worker works only
  // on the request's own copy.
  TUserInfo& user = ProgramUser();
  user.RealName = name;
  user.IdCard = idCard.toLatin1();
  user.Sex = 1;
  user.City = input.city;  // as typed
  user.QQ = qq.toLatin1();
  user.Wangwang = input.wangwang.trimmed();
  auto request = std::make_shared<TProfileRequest>();
  request->user = user;
  request->payPassword = WideToSys(pay);
  WipeText(pay);
  WipeText(pay2);
  RunGuarded(
      RunWorker, busy_, [this](bool enabled) { SetEnabled(enabled); },
      [request] {
        try {
          // The call fills message on success and on failure alike, and the result handler shows
          // it either way.
          request->success = PostUserInfo(request->user, request->payPassword, request->message);
        } catch (const std::exception& e) {
          request->message = ExceptionMessage(e);
          ReportException(QStringLiteral("lmrapi_post_userinfo"), e);
        }
        WipeText(request->payPassword);
      },
      [this, request] {
        if (!request->success) return ErrorBox(request->message);
        // On success the record keeps only masked forms of the name and identity number, and the
        // notification lets views such as the account page refill from it.
        TUserInfo& record = ProgramUser();
        record.ProfileComplete = true;
        record.RealName = MaskRealName(record.RealName);
        record.IdCard = MaskIdCard(record.IdCard);
        if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtUserInfoChanged);
        InfoBox(request->message);
        emit Completed();
      });
}

}  // namespace lumora
