#pragma once

// The hidden sign-on browser "获取自动登陆参数": one embedded browser holding Taobao's login page,
// created at the first web sign-in (never at program start: no browser process before one is
// needed) and kept until the program ends. It gives the sign-in the page's UA token through
// the page's own getUA(). The chat client's single sign-on does not exist on this system, so
// the chat-client operations give empty results.
//
// Create it on the main thread (Instance). GetUA may be called from any thread: from a worker it
// runs on the main thread and is given up after 10 s when that thread does not get to it.

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QWebEngineView;

namespace lumora {

class TAliSSO : public QWidget {
  Q_OBJECT
 public:
  // The browser of this run, created (and navigated to the login page) on first use.
  static TAliSSO& Instance();
  // Decides a certificate the browser's engine does not trust itself: chain as the server
  // sent it (DER, the server's own first); true accepts. Without a check of its own a chain
  // is accepted exactly when it ends in the program's CA file ([network] CAFile).
  using TCertificateCheck = std::function<bool(const QByteArrayList& chain)>;
  static void SetCertificateCheck(TCertificateCheck check);

  // The page's getUA() as text; empty on any error or when the page did not load within 10 s.
  QString GetUA();
  // The chat client's sign-on: nothing runs on this system.
  QString QuickLoginUrl(const QString& nick);
  QStringList LoggedInUsers();
  bool IsUserLoggedIn(const QString& nick);

  bool Ready() const { return ready_; }
  QWebEngineView* Browser() const { return browser_; }

 private:
  TAliSSO();
  ~TAliSSO() override;
  // Loads the login page when it is not loaded yet and waits up to 10 s; true when ready.
  bool EnsureReady();
  // Asks the page for getUA() and hands the text (empty on any error) to done, which runs on
  // the main thread once the page has answered (never, when it does not).
  void RequestUA(std::function<void(const QString& ua)> done);
  void Navigate();

  QWebEngineView* browser_;  // "WebBrowser1"
  QString loginPage_;
  bool ready_ = false;
  bool loading_ = false;
};

}  // namespace lumora
