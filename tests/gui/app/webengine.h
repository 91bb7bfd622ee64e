#pragma once

// Whether the embedded browser's engine starts here (offscreen, as root without its sandbox);
// where it cannot, the browser tests say so instead of failing.

#include <QObject>
#include <QTest>
#include <QUrl>
#include <QWebEngineView>

inline bool WebEngineStarts() {
  static const bool starts = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QWebEngineView view;
    bool finished = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, &view, [&finished](bool) { finished = true; });
    view.load(QUrl(QStringLiteral("data:text/html,<p>probe</p>")));
    return QTest::qWaitFor([&] { return finished; }, 30000);
  }();
  return starts;
}

#define REQUIRE_WEB_ENGINE()                                                                            \
  if (!WebEngineStarts())                                                                               \
  GTEST_SKIP() << "the web engine does not start here (offscreen, no sandbox), so the browser windows " \
                  "cannot be tried"
