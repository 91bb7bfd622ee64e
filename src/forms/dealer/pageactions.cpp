/*
 * Connects platform pages to the program. Navigation requests of a THostedPage, or of any page
 * reaching the installed web-browser hook, go to a TPageBridge. A TPageWatcher passes on address
 * changes that carry a command. Commands land on TPageActions, which forward them to the dealer
 * hooks or to application notifications. Page API requests run on TTaobaoAPIThread and answer the
 * page only while it shows the same document and the same shop. Certificate errors are accepted
 * only for chains that end in the configured CA file.
 */
#include "forms/dealer/pageactions.h"

#include <QSslCertificate>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

#include "app/application.h"
#include "app/refcounted.h"
#include "app/synctaobaoitemsthread.h"
#include "app/taobaoapithread.h"
#include "common/platform/accountstate.h"
#include "common/settings/settings.h"
#include "common/shops/shopstate.h"
#include "forms/controls/webwindowframe.h"
#include "forms/dealer/pagescript.h"
#include "forms/publish/openpublishing.h"
#include "forms/small/frmwebbrowser.h"
#include "forms/taobao/certtrust.h"

namespace lumora {

namespace {

// Without an application to take the param, it is passed to Release instead.
void Announce(TMulticastMessageType type, TRefCountedObject* param = nullptr) {
  if (TMyApplication* app = TMyApplication::Instance())
    app->Notify(type, param);
  else
    Release(param);
}

// The handler of a web-browser window: the shared commands, and close.
class TWebBrowserActions : public TPageActions {
 public:
  using TPageActions::TPageActions;
  void Close() override {
    // The window is found through the page's view, so a page without a view closes nothing.
    QWebEngineView* view = Page() ? QWebEngineView::forPage(Page()) : nullptr;
    // Not while the page is inside its navigation hook: the window goes after it.
    if (QWidget* window = view ? view->window() : nullptr) QTimer::singleShot(0, window, &QWidget::close);
  }
};

// The bridge of one web-browser window's page, a child of the page.
class TWebBrowserBridge : public QObject {
 public:
  // Members are built in declaration order: actions_ before bridge_, which is given actions_, and
  // bridge_ before the watcher that is given it.
  explicit TWebBrowserBridge(QWebEnginePage& page)
      : QObject(&page),
        actions_(&page),
        bridge_(TBridgeWindow::WebBrowser, actions_),
        watcher_(new TPageWatcher(page, bridge_, this)) {
    PageDocument(&page);
    TrustProgramCa(page);
  }
  // The watcher refers to bridge_. As a child it would be deleted only by QObject's destructor,
  // after the members are gone, so it is deleted here first.
  ~TWebBrowserBridge() override { delete watcher_; }
  bool Accept(const QUrl& url, bool isMainFrame) {
    return bridge_.AcceptNavigation(url, watcher_->PageAddressNow(), isMainFrame);
  }

 private:
  TWebBrowserActions actions_;
  TPageBridge bridge_;
  TPageWatcher* watcher_;
};

}  // namespace

TDealerHooks& DealerHooks() {
  // Built once, on first use. Callers test each hook before calling it, and the hooks can be
  // changed through the returned reference.
  static TDealerHooks hooks{
      [](const QByteArray& codes) { OpenPublishing(codes); },
      [](const TOpenUrlRequest& request) {
        OpenWebWindow(request.Url, request.Title, request.Width, OpenUrlBorderIcons(request), request.Height);
      },
      [](const QString& nick, const TTOPParam& top) {
        TSyncTaobaoItemsThread::Run(nick, top.Session, top.RefreshToken);
      },
  };
  return hooks;
}

int OpenUrlBorderIcons(const TOpenUrlRequest& request) {
  // The system menu is always set. Maximize alone gives 1|4 = 5, which WindowFrame makes
  // resizable.
  int icons = biSystemMenu;
  if (request.Maximize) icons |= biMaximize;
  if (request.Minimize) icons |= biMinimize;
  return icons;
}

std::optional<QString> PageCallbackScript(const TTaobaoAPIThread& thread, const QString& currentNick,
                                          bool sameDocument) {
  if (thread.Outcome == TTaobaoAPIThread::TOutcome::NotStarted) return std::nullopt;
  // The answer is dropped when the page has moved to another document, when no shop is current, or
  // when the current shop is not the one the request was made for.
  if (!sameDocument || currentNick.isEmpty() || !SameShopNick(thread.Nick, currentNick)) return std::nullopt;
  const bool done = thread.Outcome == TTaobaoAPIThread::TOutcome::Done;
  // Done passes true and any other started outcome passes false, followed by the reply quoted by
  // JsString, e.g. cb(true,"…");.
  return thread.Callback + QStringLiteral("(") + (done ? QStringLiteral("true") : QStringLiteral("false")) +
         QStringLiteral(",") + JsString(thread.Reply) + QStringLiteral(");");
}

void TPageActions::UpCart(int count) {
  SetCartCount(count);
  Announce(mmtCartChanged);
}

void TPageActions::ToSell(const QByteArray& codes) {
  if (DealerHooks().openPublishing) DealerHooks().openPublishing(codes);
}

void TPageActions::OpenUrl(const TOpenUrlRequest& request) {
  if (DealerHooks().openWebWindow) DealerHooks().openWebWindow(request);
}

void TPageActions::Request(const TPageTOPRequest& request) { StartPageRequest(page_, request); }

void TPageActions::EditOrder(const QString& orderId) {
  Announce(mmtOrderChanged, new TUnicodeStringParam(orderId));
}

void StartPageRequest(QWebEnginePage* page, const TPageTOPRequest& request) {
  const TMyTaobaoShop* shop = CurrentShop();
  if (!shop) {
    // The main window looks for a current shop again; the page hears nothing.
    Announce(mmtCurrentShopChanged);
    return;
  }
  if (!page) return;
  // The document the request came from is recorded now and compared again when the reply arrives.
  const quint64 document = PageDocument(page);
  // Lets the reply see whether the page was destroyed in the meantime.
  QPointer<QWebEnginePage> alive(page);
  TTaobaoAPIThread::Run(page, shop->TOPParam.RefreshToken, shop->TOPParam.Session, shop->Nick, request.Method,
                        request.Callback, request.Names, request.Values,
                        [alive, document](TTaobaoAPIThread& thread) {
                          if (!alive) return;
                          const std::optional<QString> script =
                              PageCallbackScript(thread, CurrentShopNick(), PageDocument(alive) == document);
                          if (script) RunPageScript(alive, *script);
                        });
}

void TrustProgramCa(QWebEnginePage& page) {
  QObject::connect(
      &page, &QWebEnginePage::certificateError, &page, [](const QWebEngineCertificateError& error) {
        // acceptCertificate and rejectCertificate are not const, so the decision is made on a copy
        // of the const error.
        QWebEngineCertificateError decided = error;
        QByteArrayList chain;
        for (const QSslCertificate& certificate : error.certificateChain()) chain << certificate.toDer();
        // Accepted only when the error is overridable and the DER chain ends in the CA file named
        // in the settings. Any other error is rejected.
        if (error.isOverridable() && ChainEndsInCaFile(chain, ProgramSettings().ReadString(TSetting::CAFile)))
          decided.acceptCertificate();
        else
          decided.rejectCertificate();
      });
}

THostedPage::THostedPage(TBridgeWindow window, TPageBridgeHandler& handler, QObject* parent)
    : QWebEnginePage(PlatformPageProfile(), parent),
      bridge_(window, handler),
      watcher_(new TPageWatcher(*this, bridge_, this)) {
  PageDocument(this);
  TrustProgramCa(*this);
}

// The watcher holds the bridge: it goes first.
THostedPage::~THostedPage() { delete watcher_; }

// Every navigation, in any frame, goes through the bridge together with the last address the
// watcher recorded.
bool THostedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  return bridge_.AcceptNavigation(url, watcher_->PageAddressNow(), isMainFrame);
}

TPageWatcher::TPageWatcher(QWebEnginePage& page, TPageBridge& bridge, QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge), current_(page.url()) {
  connect(&page, &QWebEnginePage::urlChanged, this, &TPageWatcher::UrlChanged);
}

void TPageWatcher::UrlChanged(const QUrl& url) {
  // Only addresses without a command are recorded. The bridge therefore receives a command address
  // together with the page's last real one.
  if (!TPageCommand::Parse(url.toString(QUrl::FullyEncoded))) {
    current_ = url;
    return;
  }
  bridge_.SameDocumentChange(url, current_);
  // The page's address drops the command again, so that the page can send the same one twice.
  page_.runJavaScript(
      QStringLiteral("try{history.replaceState(history.state,'',location.href.split('#')[0]);}catch(e){}"));
}

void InstallWebBrowserBridge() {
  // The hook finds the page's bridge among its direct children or creates it. Each page thus gets
  // one bridge, which goes with the page as its child.
  SetPageBridge([](QWebEnginePage& page, const QUrl& url, QWebEnginePage::NavigationType, bool isMainFrame) {
    auto* bridge = page.findChild<TWebBrowserBridge*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bridge) bridge = new TWebBrowserBridge(page);
    return bridge->Accept(url, isMainFrame);
  });
}

}  // namespace lumora
