/*
 * Provides the platform browser windows and the helpers they share. One process-wide navigation
 * hook, set through SetPageBridge, is consulted by every TBridgedPage before each navigation. All
 * such pages share one off-the-record profile parented to the application. OpenWebWindow builds,
 * frames, sizes, centres and shows a new window at each call. ShowSingleWindow in the header
 * reuses MainWindowOrNone and CentreOnMainWindow from here.
 */
#include "forms/small/frmwebbrowser.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/application.h"
#include "forms/controls/webwindowframe.h"

namespace lumora {

namespace {

TNavigationHook& Bridge() {
  // A function-local static, so the hook exists at first use; it stays empty until SetPageBridge
  // is called.
  static TNavigationHook bridge;
  return bridge;
}

}  // namespace

void SetPageBridge(TNavigationHook bridge) { Bridge() = std::move(bridge); }

QWebEngineProfile* PlatformPageProfile() {
  // A profile without a storage name is off the record; it lives as long as the application.
  static QPointer<QWebEngineProfile> profile;
  // The QPointer becomes null if the profile is deleted along with the application object, and a
  // later call then creates a new profile.
  if (!profile) profile = new QWebEngineProfile(QCoreApplication::instance());
  return profile;
}

TBridgedPage::TBridgedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool TBridgedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // A copy: a command may install another bridge while this one runs.
  const TNavigationHook bridge = Bridge();
  // With no bridge installed, every navigation proceeds; otherwise the bridge's answer decides.
  return !bridge || bridge(*this, url, type, isMainFrame);
}

TFrmWebBrowser::TFrmWebBrowser(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmWebBrowser"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(854, 371);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QWebEngineView(this);
  browser_->setObjectName(QStringLiteral("WebBrowser1"));
  browser_->setPage(new TBridgedPage(PlatformPageProfile(), browser_));
  layout->addWidget(browser_);
}

TFrmWebBrowser::~TFrmWebBrowser() = default;

void TFrmWebBrowser::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

QWidget* MainWindowOrNone() {
  const TMyApplication* app = TMyApplication::Instance();
  return app ? app->MainWindow() : nullptr;
}

void CentreOnMainWindow(QWidget& window) {
  const QWidget* main = MainWindowOrNone();
  QRect area;
  // A hidden or minimised main window has no frame worth centring on, so the window's own screen
  // is used, or else the primary screen.
  if (main && main->isVisible() && !main->isMinimized()) {
    area = main->frameGeometry();
  } else if (const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // Nothing moves when no valid area was found. For example, an 854x371 window on an area centred
  // at (960, 540) moves to (533, 355).
  if (area.isValid()) window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

TFrmWebBrowser* OpenWebWindow(const QString& url, const QString& caption, int clientWidth, int borderIcons,
                              int clientHeight) {
  // Above the main window, when there is one; owned by the application: whatever is still open
  // goes with it.
  auto* window = new TFrmWebBrowser(MainWindowOrNone());
  if (TMyApplication* app = TMyApplication::Instance())
    QObject::connect(app, &QObject::destroyed, window, [window] { delete window; });
  const TWindowFrame frame = WindowFrame(borderIcons);
  window->setWindowFlags(frame.flags);
  window->setWindowTitle(caption);
  window->resize(clientWidth, clientHeight);
  // The size is fixed only for frames that WindowFrame reports as not resizable.
  if (!frame.resizable) window->setFixedSize(clientWidth, clientHeight);
  // Centring uses the window's size, so it must come after resize.
  CentreOnMainWindow(*window);
  window->Browser()->load(QUrl(url));
  window->show();
  return window;
}

void FitPageBody(QWebEnginePage& page) {
  page.runJavaScript(
      QStringLiteral("try { if (document.body) { document.body.style.borderStyle = 'none';"
                     " document.body.style.overflow = 'hidden'; } } catch (e) {}"));
}

}  // namespace lumora
