/*
 * Builds the frame of the page windows and the browsers they host. The constructor lays out the
 * bar and the stack and creates the button group that AddButton later finds under the bar.
 */
#include "forms/dealer/pagetabs.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "forms/dealer/pageactions.h"

namespace lumora {

TPageTabs::TPageTabs(QWidget& window, const QString& navName) : window_(window) {
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  nav_ = new QWidget(&window);
  nav_->setObjectName(navName);
  nav_->setFixedHeight(35);
  bar_ = new QHBoxLayout(nav_);
  bar_->setContentsMargins(4, 2, 4, 2);
  bar_->addStretch(1);  // the buttons go in front of it, the search box behind
  pages_ = new QStackedWidget(&window);
  layout->addWidget(nav_);
  layout->addWidget(pages_, 1);
  // A new group is exclusive, so checking one tab button unchecks the others; AddButton finds the
  // group as a child of the bar.
  new QButtonGroup(nav_);
}

QPushButton* TPageTabs::AddButton(const char* name, const char* caption, std::function<void()> pressed) {
  auto* button = new QPushButton(QString::fromUtf8(caption), nav_);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(true);
  nav_->findChild<QButtonGroup*>()->addButton(button);
  // Inserts before the bar's last item, which is the stretch while no search box has been added,
  // so buttons keep their order ahead of the empty room.
  bar_->insertWidget(bar_->count() - 1, button);
  // The window is the connection's context, so pressed stops running once the window is destroyed.
  QObject::connect(button, &QPushButton::clicked, &window_, std::move(pressed));
  return button;
}

QLineEdit* TPageTabs::AddSearchBox(const QString& placeholder, std::function<void()> search) {
  auto* box = new QLineEdit(nav_);
  box->setObjectName(QStringLiteral("btnedtSearch"));
  box->setPlaceholderText(placeholder);
  QPalette palette = box->palette();
  palette.setColor(QPalette::PlaceholderText, QColor(192, 192, 192));  // silver
  palette.setColor(QPalette::Text, Qt::black);
  box->setPalette(palette);
  box->setFixedWidth(200);
  QAction* action = box->addAction(window_.style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                   QLineEdit::TrailingPosition);
  action->setObjectName(QStringLiteral("actSearch"));
  // search is copied here before the next line moves it; swapping the two lines would leave the
  // action with an empty function.
  QObject::connect(action, &QAction::triggered, &window_, search);
  QObject::connect(box, &QLineEdit::returnPressed, &window_, std::move(search));
  bar_->addWidget(box);
  return box;
}

QWebEngineView* HostedBrowser(QWidget* parent, const char* name, TBridgeWindow kind, TPageActions& actions) {
  auto* browser = new QWebEngineView(parent);
  browser->setObjectName(QString::fromLatin1(name));
  // The page is a child of the browser and dies with it; actions is pointed at this page so that
  // its TOP answers reach it.
  auto* page = new THostedPage(kind, actions, browser);
  actions.SetPage(page);
  browser->setPage(page);
  return browser;
}

}  // namespace lumora
