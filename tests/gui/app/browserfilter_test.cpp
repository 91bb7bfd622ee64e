// The filter that keeps the embedded browser's context menu and Ctrl shortcuts away from
// platform pages.
#include "app/browserfilter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <memory>

// Stands in for the web view: the filter recognises browsers by class name.
class TFakeBrowserView : public QWidget {
  Q_OBJECT
};

namespace lumora {
namespace {

// Records the input events that reach it.
class TRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  // Counts only the input kinds the filter may block, so other events the widget receives leave
  // the count unchanged.
  int received = 0;

 protected:
  // Counting happens in event(), after the application-wide filter has had its chance and before
  // any specific handler. Passing the event on keeps the widget's default handling.
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::ContextMenu:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        ++received;
        break;
      default:
        break;
    }
    return QWidget::event(e);
  }
};

// For a press, the held buttons include the pressed one. For a release they are none, since the
// button is already up.
std::unique_ptr<QEvent> Mouse(QEvent::Type type, Qt::MouseButton button) {
  return std::make_unique<QMouseEvent>(type, QPointF(5, 5), QPointF(5, 5), QPointF(5, 5), button,
                                       type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                                       Qt::NoModifier, QPointingDevice::primaryPointingDevice());
}

std::unique_ptr<QEvent> Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
  return std::make_unique<QKeyEvent>(type, key, modifiers);
}

// make builds a fresh event for each target, because every case is sent to three widgets.
// blockedInBrowser is the expected outcome inside a browser view; outside one, nothing is expected
// to be blocked.
struct TInputCase {
  const char* name;
  std::function<std::unique_ptr<QEvent>()> make;
  bool blockedInBrowser;
};

TEST(BrowserInputFilter, BlocksMenusAndShortcutsInsideTheBrowserOnly) {
  // The table is the rule under test. Right-button presses and releases and context menus are
  // blocked. Ctrl with C, X or V passes, Shift included. Other Ctrl letters are blocked on press
  // and on release, and letters without Ctrl pass.
  const TInputCase cases[] = {
      {"right press", [] { return Mouse(QEvent::MouseButtonPress, Qt::RightButton); }, true},
      {"right release", [] { return Mouse(QEvent::MouseButtonRelease, Qt::RightButton); }, true},
      {"left press", [] { return Mouse(QEvent::MouseButtonPress, Qt::LeftButton); }, false},
      {"context menu",
       [] { return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(5, 5)); }, true},
      {"Ctrl+C", [] { return Key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier); }, false},
      {"Ctrl+X", [] { return Key(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier); }, false},
      {"Ctrl+V release", [] { return Key(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier); }, false},
      {"Ctrl+Shift+V",
       [] { return Key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier); }, false},
      {"Ctrl+P", [] { return Key(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier); }, true},
      {"Ctrl+N", [] { return Key(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier); }, true},
      {"Ctrl+F release", [] { return Key(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier); }, true},
      {"Ctrl+A", [] { return Key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier); }, true},
      {"P alone", [] { return Key(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier); }, false},
      {"Shift+P", [] { return Key(QEvent::KeyPress, Qt::Key_P, Qt::ShiftModifier); }, false},
  };

  // The filter matches by class name, which TFakeBrowserView gets from its Q_OBJECT meta-object.
  // Installing on qApp puts the filter in front of every widget's events.
  TBrowserInputFilter filter({QStringLiteral("TFakeBrowserView")});
  qApp->installEventFilter(&filter);

  QWidget window;
  auto* view = new TFakeBrowserView;
  view->setParent(&window);
  // inPage sits two levels below the view, so blocking there requires the filter to walk the whole
  // parent chain, not just the direct parent.
  auto* page = new QWidget(view);  // the view's own rendering child
  auto* inPage = new TRecorder(page);
  auto* onView = new TRecorder(view);
  // A sibling of the view: the same events must reach it, since blocking is limited to the view's
  // subtree.
  auto* ordinaryEdit = new TRecorder(&window);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct {
      const char* where;
      TRecorder* target;
      bool blocked;
    } const targets[] = {{"inside the page", inPage, c.blockedInBrowser},
                         {"child of the view", onView, c.blockedInBrowser},
                         {"ordinary widget", ordinaryEdit, false}};
    for (const auto& t : targets) {
      SCOPED_TRACE(t.where);
      const int before = t.target->received;
      auto event = c.make();
      // sendEvent delivers synchronously, so the count difference is final on return: 1 when
      // delivered, 0 when the filter swallowed it.
      QApplication::sendEvent(t.target, event.get());
      EXPECT_EQ(t.target->received - before, t.blocked ? 0 : 1);
    }
  }
  // Removed so that later tests in the same run see no filter on the application.
  qApp->removeEventFilter(&filter);
}

TEST(BrowserInputFilter, DefaultsToTheWebEngineViewClass) {
  // Without that class in the chain nothing is blocked, whatever the event.
  TBrowserInputFilter filter;
  TFakeBrowserView view;
  TRecorder inside(&view);
  qApp->installEventFilter(&filter);
  auto event = Key(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
  QApplication::sendEvent(&inside, event.get());
  qApp->removeEventFilter(&filter);
  EXPECT_EQ(inside.received, 1);
}

}  // namespace
}  // namespace lumora

#include "browserfilter_test.moc"
