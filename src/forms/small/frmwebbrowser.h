#pragma once

// The web-browser window that shows platform pages, and the hook through which the page
// bridge sees every navigation of such a window.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

class QWebEngineProfile;
class QWebEngineView;

namespace lumora {

// Sees a navigation before it happens; true lets it proceed, false cancels it (the bridge
// runs a command address instead). The page's view is QWebEngineView::forPage(&page), its
// window the view's window().
using TNavigationHook = std::function<bool(QWebEnginePage& page, const QUrl& url,
                                           QWebEnginePage::NavigationType type, bool isMainFrame)>;

// Installs the bridge for the browser windows; an empty one lets every navigation proceed.
void SetPageBridge(TNavigationHook bridge);

// The browser profile of the platform pages: off the record (no history, cache or cookies on
// disk, so no page address with the account's digest stays behind), one for the whole run.
QWebEngineProfile* PlatformPageProfile();

// A page that hands each navigation to the installed bridge.
class TBridgedPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit TBridgedPage(QWebEngineProfile* profile, QObject* parent = nullptr);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// A page that keeps its scripts' complaints to itself.
class TSilentPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {
  }
};

// Makes a loaded page fit its window: no border, no scroll bars. A page without a body, or
// one that refuses, stays as it is.
void FitPageBody(QWebEnginePage& page);

// One browser filling the window. Closing the window frees it and brings the main window
// back. The browser (and with it the web engine) comes into being with the window, so a
// program that never opens one starts no browser process.
class TFrmWebBrowser : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmWebBrowser(QWidget* parent = nullptr);
  ~TFrmWebBrowser() override;

  QWebEngineView* Browser() const { return browser_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWebEngineView* browser_;  // "WebBrowser1"
};

// A new browser window: client size and caption as given, the frame of the border icons
// (see WindowFrame), centred on the main window, showing url; not modal. Every call makes
// another window; each lives until it is closed, at the latest as long as the application
// object.
TFrmWebBrowser* OpenWebWindow(const QString& url, const QString& caption, int clientWidth, int borderIcons,
                              int clientHeight);

// Centres a top-level window on the main window, or on its screen when there is none.
void CentreOnMainWindow(QWidget& window);

// The application's main window, or none.
QWidget* MainWindowOrNone();

// A window that exists once: created on first use beside the main window and centred on it,
// then shown and brought to the front at every call.
template <class TWindow>
TWindow* ShowSingleWindow(QPointer<TWindow>& window) {
  if (!window) {
    window = new TWindow(MainWindowOrNone());
    CentreOnMainWindow(*window);
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace lumora
