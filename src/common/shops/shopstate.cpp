/*
 * Keeps the run's shop list, current nick and load flags in one function-local static, created on
 * first call, which every accessor reads or writes directly without locking.
 */
#include "common/shops/shopstate.h"

namespace lumora {

namespace {

struct TShopState {
  TMyTaobaoShopList shops;
  QString currentNick;
  bool loading = false;
  bool loaded = false;
};

TShopState& State() {
  static TShopState state;
  return state;
}

}  // namespace

TMyTaobaoShopList& ProgramShops() { return State().shops; }

QString CurrentShopNick() { return State().currentNick; }
void SetCurrentShopNick(const QString& nick) { State().currentNick = nick; }
TMyTaobaoShop* CurrentShop() {
  const QString& nick = State().currentNick;
  // An empty nick skips the lookup, so the result is null whenever no shop is current, whatever
  // the list holds.
  return nick.isEmpty() ? nullptr : State().shops.FindByNick(nick);
}

bool ShopsLoading() { return State().loading; }
void SetShopsLoading(bool loading) { State().loading = loading; }
bool ShopsLoaded() { return State().loaded; }
void SetShopsLoaded(bool loaded) { State().loaded = loaded; }

}  // namespace lumora
