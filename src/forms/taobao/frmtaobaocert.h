#pragma once

// Taobao's security verification in an embedded browser: "淘宝登录保护", 365 x 293, always on
// top, centred on the main window; the browser fills a panel above a status bar that shows
// the browser's status text. A timer (1000 ms, off at the start) watches the main frame's
// address; the page is done when that address carries type=success (the page text does not
// count). The browser trusts the program's own certificate authority ([network] CAFile) only
// through its certificate-error hook, for a chain that ends in it; every other certificate
// error is refused.

#include <QDialog>
#include <QString>
#include <QUrl>

class QStatusBar;
class QTimer;
class QWebEngineView;
class QWebEngineCertificateError;

namespace lumora {

// The main frame's address says the verification is done: its query has type=success.
bool VerifyDoneUrl(const QUrl& url);

class TFrmTaobaoCert : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmTaobaoCert(QWidget* parent = nullptr);
  ~TFrmTaobaoCert() override;

  QWebEngineView* Browser() const { return browser_; }
  QTimer* Timer() const { return timer_; }  // "Timer_Cert"
  QStatusBar* StatusBar() const { return status_; }
  // The CA file the certificate hook goes by; the program's setting unless set.
  void SetCaFile(const QString& caFile) { caFile_ = caFile; }

 protected:
  // Hooks of the derived windows, in this order: closing, completion, destruction.
  virtual void CloseHook() {}
  virtual void Complete() {}
  virtual void DestroyHook() {}

  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void TimerTick();
  void LoadFinished(bool ok);
  void CertificateError(const QWebEngineCertificateError& error);

  QWebEngineView* browser_;
  QStatusBar* status_;
  QTimer* timer_;
  QString caFile_;
};

// The verification window of the sign-in and the authorisation: completion closes it with
// "OK" (Accepted).
class TFrmTaobaoCert1 : public TFrmTaobaoCert {
  Q_OBJECT
 public:
  using TFrmTaobaoCert::TFrmTaobaoCert;

 protected:
  void Complete() override;
};

// The program's one verification window, made on first use (parent: the main window).
TFrmTaobaoCert1& TaobaoCertWindow();

}  // namespace lumora
