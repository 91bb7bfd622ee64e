/*
 * Shows Taobao's verification page in a browser with its own in-memory profile, and completes when
 * the page's address reports success. A one-second timer polls that address. The certificate-error
 * signal decides each error by the program's CA file, and a finished load fits the page body. The
 * derived window's hooks run on closing, completion and destruction. TaobaoCertWindow keeps a
 * single TFrmTaobaoCert1 for the program, made on first use.
 */
#include "forms/taobao/frmtaobaocert.h"

#include <QCloseEvent>
#include <QPointer>
#include <QSslCertificate>
#include <QStatusBar>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/application.h"
#include "common/base/report.h"
#include "common/settings/settings.h"
#include "forms/small/frmwebbrowser.h"
#include "forms/taobao/certtrust.h"

namespace lumora {

bool VerifyDoneUrl(const QUrl& url) {
  return url.isValid() && QUrlQuery(url).queryItemValue(QStringLiteral("type")) == QLatin1String("success");
}

TFrmTaobaoCert::TFrmTaobaoCert(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      browser_(new QWebEngineView(this)),
      status_(new QStatusBar(this)),
      timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("淘宝登录保护"));
  resize(365, 293);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(browser_, 1);
  layout->addWidget(status_);
  // A profile of its own, kept in memory only: no cookies or certificate decisions of this
  // window outlive it or reach another browser.
  auto* profile = new QWebEngineProfile(this);
  browser_->setPage(new TSilentPage(profile, browser_));
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &TFrmTaobaoCert::TimerTick);
  connect(browser_->page(), &QWebEnginePage::loadFinished, this, &TFrmTaobaoCert::LoadFinished);
  connect(browser_->page(), &QWebEnginePage::linkHovered, status_,
          [this](const QString& url) { status_->showMessage(url); });
  connect(browser_->page(), &QWebEnginePage::certificateError, this, &TFrmTaobaoCert::CertificateError);
  if (parent) {
    const QRect frame = parent->geometry();
    move(frame.center() - QPoint(width() / 2, height() / 2));
  }
}

TFrmTaobaoCert::~TFrmTaobaoCert() { DestroyHook(); }

void TFrmTaobaoCert::CertificateError(const QWebEngineCertificateError& error) {
  // The signal passes a const reference, so the decision is made through a non-const copy; every
  // error gets an answer here, acceptance only when it may be overridden and the chain reaches the
  // CA file.
  QWebEngineCertificateError decided = error;
  QByteArrayList chain;
  for (const QSslCertificate& certificate : error.certificateChain()) chain << certificate.toDer();
  // A file set through SetCaFile takes precedence; otherwise the setting is read on each error, so
  // a changed setting applies to the next one.
  const QString caFile = caFile_.isEmpty() ? ProgramSettings().ReadString(TSetting::CAFile) : caFile_;
  if (error.isOverridable() && ChainEndsInCaFile(chain, caFile))
    decided.acceptCertificate();
  else
    decided.rejectCertificate();
}

void TFrmTaobaoCert::LoadFinished(bool ok) {
  if (!ok) return;
  FitPageBody(*browser_->page());
}

void TFrmTaobaoCert::TimerTick() {
  try {
    if (VerifyDoneUrl(browser_->page()->url())) {
      // The timer stops before Complete so a later tick cannot complete the window a second time.
      timer_->stop();
      Complete();
    }
  } catch (const std::exception& e) {
    ReportException(QStringLiteral("TFrmTaobaoCert.Timer_CertTimer"), e);
  }
}

void TFrmTaobaoCert::closeEvent(QCloseEvent* event) {
  timer_->stop();
  CloseHook();
  QDialog::closeEvent(event);
}

void TFrmTaobaoCert::reject() {
  timer_->stop();
  QDialog::reject();
}

void TFrmTaobaoCert1::Complete() { accept(); }

TFrmTaobaoCert1& TaobaoCertWindow() {
  static QPointer<TFrmTaobaoCert1> window;
  // The QPointer turns null once the window is deleted, so the next call makes a new window.
  if (!window) {
    TMyApplication* app = TMyApplication::Instance();
    window = new TFrmTaobaoCert1(app ? app->MainWindow() : nullptr);
    // Without a main window nothing else owns it; it goes with the application object.
    if (!window->parent() && app) QObject::connect(app, &QObject::destroyed, [] { delete window.data(); });
  }
  return *window;
}

}  // namespace lumora
