/*
 * Builds the customer-service window, a fixed-size frame filled edge to edge by one browser whose
 * page drops script console messages. Each show the program asks for reloads the configured
 * contact page. Each finished load strips the border and scroll bars from the page body.
 */
#include "forms/small/frmcontactus.h"

#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/application.h"
#include "common/settings/settings.h"
#include "forms/controls/webwindowframe.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

TFrmContactUs::TFrmContactUs(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("frmContactUs"));
  setWindowTitle(QStringLiteral("联系客服"));
  setFixedSize(565, 310);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QWebEngineView(this);
  browser_->setObjectName(QStringLiteral("WebBrowser1"));
  browser_->setPage(new TSilentPage(browser_));
  layout->addWidget(browser_);
  connect(browser_, &QWebEngineView::loadFinished, this, &TFrmContactUs::PageLoaded);
}

QUrl TFrmContactUs::PageUrl() { return QUrl(ProgramSettings().ReadString(TSetting::CustomerServiceURL)); }

void TFrmContactUs::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only shows the program requests trigger a reload. Spontaneous ones, such as the window system
  // restoring the window, keep the page already loaded.
  if (!event->spontaneous()) browser_->load(PageUrl());
}

void TFrmContactUs::PageLoaded() { FitPageBody(*browser_->page()); }

TFrmContactUs* OpenContactUs() {
  static QPointer<TFrmContactUs> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
