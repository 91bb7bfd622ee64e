/*
 * Runs the modal Taobao sign-in. The dialog gets the new session, the candidate nicks and a set of
 * callbacks onto the hidden sign-on browser. It fills a parameter block whose nick and password go
 * into the session only when the dialog is accepted.
 */
#include "forms/weblogin/taobaosignin.h"

#include <QPointer>

#include "common/base/files.h"
#include "forms/small/frmwebbrowser.h"
#include "forms/taobao/taobaoauth.h"
#include "forms/weblogin/alisso.h"
#include "forms/weblogin/frmlogintaobao.h"

namespace lumora {

TLoginSessionPtr TaobaoSignIn(const QStringList& nicks, bool keep) {
  auto session = std::make_shared<TLoginSession>();
  // The hidden sign-on browser comes into being with the first web sign-in.
  QPointer<TAliSSO> sso(&TAliSSO::Instance());
  TTaobaoLoginServices services;
  // Each callback checks the guarded pointer first, so a sign-on browser destroyed while the
  // dialog is open yields empty or false answers instead of a call through a dangling pointer.
  services.GetUA = [sso] { return sso ? sso->GetUA() : QString(); };
  services.LoggedInUsers = [sso] { return sso ? sso->LoggedInUsers() : QStringList(); };
  services.IsUserLoggedIn = [sso](const QString& nick) { return sso && sso->IsUserLoggedIn(nick); };
  services.QuickLoginUrl = [sso](const QString& nick) { return sso ? sso->QuickLoginUrl(nick) : QString(); };
  services.ShowVerify = [](const QString& url, const QString& caption) {
    return ShowTaobaoVerify(url, caption);
  };

  TTaobaoLoginParam param;
  bool accepted = false;
  {
    // The dialog is destroyed at the closing brace, before its results in param are copied into
    // the session.
    TFrmLoginTaobao dialog(session, nicks, std::move(services), param, MainWindowOrNone());
    accepted = dialog.exec() == QDialog::Accepted;
  }
  if (!accepted) return nullptr;
  session->Nick = param.Nick;
  session->Password = param.Password;
  // Once the session holds its own copy of the password, param's copy is handed to WipeText.
  WipeText(param.Password);
  if (keep) TaobaoLoginSessions().Replace(session);
  return session;
}

}  // namespace lumora
