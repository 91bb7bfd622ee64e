/*
 * Connects the authorisation and verification windows to their callers. The verification window is
 * shared between calls and is reset after each showing. The authorisation window is built around a
 * fresh logic object on each call. Authorising the current shop hands the program's steps, its
 * shop list and the current nick to the shop-level routine.
 */
#include "forms/taobao/taobaoauth.h"

#include <QTimer>
#include <QWebEngineView>
#include <memory>

#include "common/shops/shopstate.h"
#include "forms/taobao/authorizeshop.h"
#include "forms/taobao/frmtaobaoapiauth.h"
#include "forms/taobao/frmtaobaocert.h"

namespace lumora {

bool ShowTaobaoVerify(const QString& url, const QString& caption) {
  const QUrl address(url);
  // Only web pages open in the browser.
  if (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")) return false;
  TFrmTaobaoCert1& window = TaobaoCertWindow();
  window.setWindowTitle(caption);
  window.Browser()->load(address);
  window.Timer()->start();
  const bool ok = window.exec() == QDialog::Accepted;
  window.Timer()->stop();
  // The window is shared between calls, so its page is set to blank once the dialog ends and the
  // next showing starts clean.
  window.Browser()->setUrl(QUrl(QStringLiteral("about:blank")));
  return ok;
}

bool AuthorizeTOP(const TLoginSessionPtr& session, const QByteArray& appKey, const QByteArray& appSecret,
                  TTaobaoAPIParam& result, QString* sellerNick) {
  auto window =
      std::make_unique<TFrmTaobaoApiAuth>(std::make_unique<TTaobaoApiAuthLogic>(session, appKey, appSecret));
  if (window->exec() != QDialog::Accepted) return false;
  result = window->Logic().Param();
  if (sellerNick) *sellerNick = window->Logic().SellerNick();
  return true;
}

bool AuthorizeCurrentShop() {
  return AuthorizeCurrentShopWith(ProgramShopAuthSteps(), ProgramShops(), CurrentShopNick());
}

}  // namespace lumora
