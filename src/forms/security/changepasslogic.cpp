/*
 * Checks the old password, the new one and its repetition for one password kind, then sends the
 * change on a worker. PostClick trims copies of the boxes and refuses with a warning and a focus
 * request at the first failing check. Otherwise it moves the passwords into a shared request,
 * wipes its own copies, marks the logic busy and hands the call to RunWorker. The result step
 * clears busy, stores the new digest in the user record according to the kind, and asks the window
 * to close.
 */
#include "forms/security/changepasslogic.h"

#include <exception>
#include <memory>

#include "app/application.h"
#include "app/msgbox.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/platform/envelope.h"
#include "common/security/smscode.h"
#include "common/settings/protected.h"
#include "common/text/codepage.h"

namespace lumora {

namespace {

// What the worker carries: copies of the account's name and of the two passwords, wiped when
// it goes.
struct TChangeRequest {
  QByteArray userName;
  QByteArray oldPassword;
  QByteArray newPassword;
  bool success = false;
  QString message;

  ~TChangeRequest() {
    WipeText(oldPassword);
    WipeText(newPassword);
  }
};

}  // namespace

// The default RunWorker passes this logic to the program's workers; tests replace it.
TChangePassLogic::TChangePassLogic(TPasswordKind kind, QObject* parent) : QObject(parent), kind_(kind) {
  RunWorker = [this](std::function<void()> work, std::function<void()> result) {
    TMyApplication::RunWorker(this, std::move(work), std::move(result));
  };
}

QString TChangePassLogic::KindName() const {
  return kind_ == TPasswordKind::Login ? QStringLiteral("登录") : QStringLiteral("交易");
}

// Passes an empty label, since only the pass or fail matters and the message is thrown away.
bool TChangePassLogic::PassesLength(const QString& text) const {
  QString message;
  const QString trimmed = text.trimmed();
  return kind_ == TPasswordKind::Login ? CheckLoginPassword(trimmed, QString(), message)
                                       : CheckPayPassword(trimmed, QString(), message);
}

void TChangePassLogic::SetBusy(bool busy) {
  busy_ = busy;
  emit Changed();
}

void TChangePassLogic::PostClick(const QString& oldPassword, const QString& newPassword,
                                 const QString& repeat) {
  QString typedOld = oldPassword.trimmed();
  QString typedNew = newPassword.trimmed();
  QString typedRepeat = repeat.trimmed();
  // Captures the three copies by reference, so each exit path can wipe them.
  const auto wipe = [&] {
    WipeText(typedOld);
    WipeText(typedNew);
    WipeText(typedRepeat);
  };
  const auto refuse = [&](const QString& message, TField field) {
    wipe();
    WarningBox(message);
    emit FocusRequested(field);
  };
  const bool login = kind_ == TPasswordKind::Login;
  const QString name = KindName();
  QString message;
  const auto check = [login, &message](const QString& password, const QString& label) {
    return login ? CheckLoginPassword(password, label, message) : CheckPayPassword(password, label, message);
  };
  // Checks run in box order: the old password, then the new one, then the match. A mismatch
  // focuses the new box, not the repetition.
  if (!check(typedOld, QStringLiteral("旧") + name + QStringLiteral("密码"))) return refuse(message, Old);
  if (!check(typedNew, QStringLiteral("新") + name + QStringLiteral("密码"))) return refuse(message, New);
  if (typedNew != typedRepeat)
    return refuse(QStringLiteral("两次输入的新") + name + QStringLiteral("密码不一致，请重新设置！"), New);
  if (!ProfileLoaded(ProgramUser())) {
    wipe();
    return WarningBox(ProfileNotLoadedText);
  }

  auto request = std::make_shared<TChangeRequest>();
  request->userName = ProgramUser().UserName;
  request->oldPassword = WideToSys(typedOld);
  request->newPassword = WideToSys(typedNew);
  wipe();
  SetBusy(true);
  // The kind is copied so that the worker step never reads this object.
  const TPasswordKind kind = kind_;
  try {
    RunWorker(
        [request, kind] {
          try {
            request->success = ChangePassword(kind, request->userName, request->oldPassword,
                                              request->newPassword, request->message);
          } catch (const std::exception& e) {
            // A thrown call leaves success false, and the error's text becomes the message.
            request->message = ExceptionMessage(e);
          }
          WipeText(request->oldPassword);
          // Only the digest is kept for the result step.
          const QByteArray digest = request->success ? DigestOf(kind, request->newPassword) : QByteArray();
          WipeText(request->newPassword);
          request->newPassword = digest;
        },
        [this, request, login] {
          SetBusy(false);
          if (!request->success) {
            ErrorBox(request->message.isEmpty() ? QStringLiteral("网络连接超时，请重新登录软件！")
                                                : request->message);
            return;
          }
          // The user record changes here, on the main thread. A payment password never
          // verified since the sign-in stays unknown.
          TUserInfo& user = ProgramUser();
          // A login change always stores the new digest. A payment digest is replaced only when
          // the record already had one.
          if (login)
            user.PassDigest = request->newPassword;
          else if (!user.PayPassDigest.isEmpty())
            user.PayPassDigest = request->newPassword;
          // A remembered payment password is the old one now.
          if (!login) SavePayPassword({});
          InfoBox(QStringLiteral("修改成功！"));
          emit CloseRequested();
        });
  } catch (const std::exception& e) {
    SetBusy(false);
    ErrorBox(ExceptionMessage(e));
  }
}

}  // namespace lumora
