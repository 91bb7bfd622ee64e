#pragma once

// The customer-service window: the platform's contact page in a browser. Created on first
// use; closing only hides it, and each showing loads the page afresh.

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace lumora {

class TFrmContactUs : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmContactUs(QWidget* parent = nullptr);

  QWebEngineView* Browser() const { return browser_; }
  // The contact page: the setting CustomerServiceURL.
  static QUrl PageUrl();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void PageLoaded();

  QWebEngineView* browser_;  // "WebBrowser1"
};

// Creates the window on first use, then shows it (modeless).
TFrmContactUs* OpenContactUs();

}  // namespace lumora
