#include "forms/shops/bindshop.h"

namespace lumora {

QString TBindShopLogic::LimitText() {
  return QStringLiteral("绑定店铺数量超限，最多") + QString::number(MaxBoundShops) + QStringLiteral("个！");
}

QString TBindShopLogic::AlreadyBoundText(const QString& nick) {
  return QStringLiteral("“") + nick + QStringLiteral("”已存在，请不要重复添加！");
}

TBindShopLogic::TBindShopLogic(TMyTaobaoShopList& shops, TShopAuthSteps steps)
    : shops_(shops), steps_(std::move(steps)) {}

void TBindShopLogic::Bind(TCompletion completion) {
  auto report = [&completion](TOutcome outcome, const QString& nick, const QString& message) {
    if (completion) completion(outcome, nick, message);
  };
  // One binding at a time: the window's button is disabled meanwhile.
  if (*busy_) return;
  if (shops_.Count() >= MaxBoundShops) {
    steps_.Warning(LimitText());
    return report(TOutcome::LimitReached, {}, LimitText());
  }
  const TLoginSessionPtr session = steps_.SignIn({});
  if (!session) return report(TOutcome::Cancelled, {}, {});
  TTaobaoAPIParam param;
  QString sellerNick;
  if (!steps_.Authorize(session, param, sellerNick))
    return report(TOutcome::NotAuthorised, session->Nick, {});
  const QString nick = AuthorisedNick(session, sellerNick);
  const QDateTime now = steps_.Now();

  if (TMyTaobaoShop* shop = shops_.FindByNick(nick)) {
    // The renewed session counts at once; the upload brings the platform's copy up to date.
    StoreAuthorisation(*shop, param, now);
    steps_.Notify(true);
    steps_.Upload(false, false, shop->Nick, shop->TOPParam, session->Password, {});
    steps_.Warning(AlreadyBoundText(shop->Nick));
    return report(TOutcome::AlreadyBound, shop->Nick, AlreadyBoundText(shop->Nick));
  }

  // The new shop enters the list in the upload's result step, only when the platform took it.
  TMyTaobaoShop fresh;
  fresh.Nick = nick;
  StoreAuthorisation(fresh, param, now);
  *busy_ = true;
  try {
    steps_.Upload(
        true, false, nick, fresh.TOPParam, session->Password,
        [busy = busy_, nick, completion, error = steps_.Error](bool success, const QString& message) {
          *busy = false;
          if (!success) error(message);
          if (completion) completion(success ? TOutcome::Bound : TOutcome::Refused, nick, message);
        });
  } catch (...) {
    *busy_ = false;
    throw;
  }
}

}  // namespace lumora
