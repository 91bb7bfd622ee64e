/*
 * Decides on each refresh whether the current shop's cached head picture is shown or a fetch is
 * started. A lower-case set of nicks keeps at most one fetch under way per nick. Fetched takes the
 * nick out of the set and stores a picture only for the shop that is still current.
 */
#include "forms/main/avatarlogic.h"

namespace lumora {

TAvatarLogic::TDecision TAvatarLogic::Refresh(const TMyTaobaoShop* current) {
  TDecision decision;
  if (!current) return decision;
  if (!current->HeadImage.isEmpty()) {
    decision.showCached = true;
    return decision;
  }
  // The key is case-folded, so "Abc" and "abc" share one fetch.
  const QString key = current->Nick.toLower();
  if (!fetching_.contains(key)) {
    fetching_.insert(key);
    decision.fetch = current->Nick;
  }
  return decision;
}

bool TAvatarLogic::Fetched(TMyTaobaoShopList& shops, const QString& currentNick, const QString& nick,
                           bool success, const QByteArray& picture) {
  fetching_.remove(nick.toLower());
  if (!success || picture.isEmpty() || !SameShopNick(nick, currentNick)) return false;
  TMyTaobaoShop* shop = shops.FindByNick(nick);
  if (!shop) return false;
  shop->HeadImage = picture;
  return true;
}

}  // namespace lumora
