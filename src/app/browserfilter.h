#pragma once

#include <QObject>
#include <QStringList>

namespace lumora {

// Keeps the embedded browser's own context menu and Ctrl shortcuts (print, new window, find
// ...) away from the platform pages, while copy, cut and paste still work. Installed as an
// application-wide event filter; it acts on events whose target is, or lies inside, an object
// of one of the browser classes and lets everything else through.
//
// The browser is recognised by class name so that this library does not link the web engine.
class TBrowserInputFilter : public QObject {
  Q_OBJECT
 public:
  explicit TBrowserInputFilter(QStringList browserClasses = {QStringLiteral("QWebEngineView")},
                               QObject* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;

  // True when the event would be swallowed for a target inside a browser.
  static bool Blocks(const QEvent* event);

 private:
  bool InsideBrowser(const QObject* target) const;

  QList<QByteArray> classes_;
};

}  // namespace lumora
