#include "app/synctaobaoitemsthread.h"

#include <utility>

#include "app/application.h"
#include "common/base/files.h"
#include "common/distribution/productstate.h"
#include "common/settings/settings.h"
#include "common/shops/shop.h"
#include "common/shops/shopstate.h"
#include "common/top/itemcalls.h"

namespace lumora {

TSyncTaobaoItemsThread::TSyncTaobaoItemsThread(QString nick, QByteArray session, QByteArray refreshToken)
    : Nick(std::move(nick)), session_(std::move(session)), refreshToken_(std::move(refreshToken)) {
  // The settings are read here, on the main thread; the work step uses the copies.
  const TSettings settings = ProgramSettings();
  appKey_ = settings.ReadString(TSetting::TOPAppKey).toUtf8();
  secret_ = settings.ReadString(TSetting::TOPAppSecret).toUtf8();
}

TSyncTaobaoItemsThread::~TSyncTaobaoItemsThread() {
  WipeText(session_);
  WipeText(refreshToken_);
}

TSyncTaobaoItemsThread* TSyncTaobaoItemsThread::Run(const QString& nick, const QByteArray& session,
                                                    const QByteArray& refreshToken) {
  auto* thread = new TSyncTaobaoItemsThread(nick, session, refreshToken);
  thread->Start();
  return thread;
}

bool TSyncTaobaoItemsThread::Load(bool inventory, QList<TLumoraTaobaoItem>& list) {
  QString message;
  TTOPSessionParam refreshed;
  const bool ok = LoadShopItems(appKey_, secret_, Nick, session_, refreshToken_,
                                inventory ? TShopItemsKind::Inventory : TShopItemsKind::OnSale, list,
                                &message, nullptr, &refreshed);
  // The TOP layer stored a refreshed pair for the shop already; the old one is spent, so the
  // second list is read with the new one.
  if (!refreshed.Session.isEmpty()) {
    WipeText(session_);
    WipeText(refreshToken_);
    session_ = refreshed.Session;
    refreshToken_ = refreshed.RefreshToken;
  }
  // LoadShopItems keeps the pages it had when a later one fails; a shorter list would make
  // the catalogue show published products as not sold, so that is a failed load here.
  if (ok && message.isEmpty()) return true;
  Message = message;
  return false;
}

void TSyncTaobaoItemsThread::DoWork() {
  // The on-sale list only after the warehouse list succeeded.
  Success = Load(true, Inventory) && Load(false, OnSale);
}

void TSyncTaobaoItemsThread::DoResult() {
  if (!Success || !SameShopNick(Nick, CurrentShopNick())) return;
  InventoryItems() = std::move(Inventory);
  OnSaleItems() = std::move(OnSale);
  Applied = true;
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtIssueItemsChanged);
}

}  // namespace lumora
