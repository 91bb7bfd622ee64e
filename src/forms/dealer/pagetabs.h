#pragma once

// The frame of the windows that show platform pages: a tab bar 35 high at the top (checkable
// buttons in one group, then room, then an optional search box) over a stack of panels that
// fills the rest, and the browsers that host the pages.

#include <QString>
#include <functional>

#include "forms/dealer/pagebridge.h"

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWebEngineView;
class QWidget;

namespace lumora {

class TPageActions;

class TPageTabs {
 public:
  // Lays the window out: the bar (named navName) above the stack.
  TPageTabs(QWidget& window, const QString& navName);

  QWidget* Nav() const { return nav_; }
  QStackedWidget* Pages() const { return pages_; }

  // A tab button after the others; pressed runs when it is clicked.
  QPushButton* AddButton(const char* name, const char* caption, std::function<void()> pressed);
  // The search box "btnedtSearch" at the right of the bar: a silver placeholder, black text,
  // a search button; the button and Enter run search.
  QLineEdit* AddSearchBox(const QString& placeholder, std::function<void()> search);

 private:
  QWidget& window_;
  QWidget* nav_ = nullptr;
  QHBoxLayout* bar_ = nullptr;
  QStackedWidget* pages_ = nullptr;
};

// A browser named name in parent whose page passes every navigation to the bridge of a window
// of that kind, with actions carrying out the commands (and answering that page).
QWebEngineView* HostedBrowser(QWidget* parent, const char* name, TBridgeWindow kind, TPageActions& actions);

}  // namespace lumora
