#pragma once

// What the hosting tests take from lumora-sandbox besides the client's own calls: a Taobao
// web session signed in through the sandbox's admin listener (its cookie lands in the
// session's own cookie store, as after the web sign-in), a fresh authorisation of a shop as
// the container hands it out, the days an authorisation has left, and the cancels the
// authorisation manager has confirmed.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <memory>

#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/top/topcall.h"
#include "common/web/loginsession.h"
#include "common/web/taobaoapiparam.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora::test {

// A home folder with the sandbox's client configuration (its hosts, TOP application and web
// hosts), made the program's for the life of the object.
class HostingHome {
 public:
  HostingHome() : savedHome_(qgetenv("LUMORA_HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME")) {
    const QString home = dir_.file(QStringLiteral("home/"));
    QDir().mkpath(home);
    ok_ = QFile::copy(SharedSandbox::Process().configFile(), home + QStringLiteral("config.ini"));
    qputenv("LUMORA_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.file(QStringLiteral("config"))));
    sys::SetRegistryFile(dir_.file(QStringLiteral("config/lumora/registry.ini")));
    InitProgramPaths(home + QStringLiteral("lumora"));
    OpenProgramSettings();
    LoadTOPSettings(ProgramSettings());
  }
  ~HostingHome() {
    sys::SetRegistryFile({});
    qputenv("LUMORA_HOME", savedHome_);
    qputenv("XDG_CONFIG_HOME", savedConfig_);
  }
  HostingHome(const HostingHome&) = delete;
  HostingHome& operator=(const HostingHome&) = delete;

  bool Ok() const { return ok_; }
  QString Folder() const { return dir_.path(); }

 private:
  TempDir dir_;
  QByteArray savedHome_;
  QByteArray savedConfig_;
  bool ok_ = false;
};

inline QString AdminUrl(const char* path) {
  return QStringLiteral("http://127.0.0.1:%1%2")
      .arg(SharedSandbox::Process().adminPort())
      .arg(QString::fromLatin1(path));
}

// A web session of nick with the sandbox's Taobao cookie; password is what the sign-in keeps.
inline TLoginSessionPtr SignedInWebSession(const QString& nick, const QByteArray& password = "demo1234") {
  auto session = std::make_shared<TLoginSession>();
  session->Nick = nick;
  session->Password = password;
  session->Http().PostText(AdminUrl("/admin/web/signin_for_test"), {}, {},
                           "nick=" + QUrl::toPercentEncoding(nick));
  return session;
}

// A new session of the shop from the container's store; false when the sandbox refused.
inline bool IssueAuthorization(const QString& nick, TTaobaoAPIParam& result) {
  const QUrlQuery reply(
      QString::fromUtf8(SharedSandbox::Admin("/admin/top/authorize", {{"nick", nick}}).trimmed()));
  result.Session = reply.queryItemValue(QStringLiteral("session")).toLatin1();
  result.RefreshToken = reply.queryItemValue(QStringLiteral("refresh_token")).toLatin1();
  result.ExpiresIn = reply.queryItemValue(QStringLiteral("expires_in")).toLongLong();
  result.ReExpiresIn = reply.queryItemValue(QStringLiteral("re_expires_in")).toLongLong();
  return !result.Session.isEmpty() && result.ReExpiresIn > 0;
}

inline void SetDaysLeft(const QString& nick, int days) {
  SharedSandbox::Admin("/admin/top/authorization", {{"nick", nick}, {"days", QString::number(days)}});
}

// The cancels the authorisation manager confirmed since the sandbox started.
inline int ConfirmedCancels() {
  const LoopbackReply reply =
      LoopbackRequest(SharedSandbox::Process().adminPort(), "GET", "/admin/top/authmanager");
  const QByteArray text = reply.body;
  const qsizetype at = text.indexOf("cancels=");
  return at < 0 ? -1 : text.mid(at + 8, text.indexOf(' ', at) - at - 8).toInt();
}

}  // namespace lumora::test
