#pragma once

// The shops of this run that every window reads: the bound shops as the platform last listed
// them (and as this client changed them since), the current shop's nick and whether a list
// load is running or has ever succeeded. Main thread only: workers fill lists of their own
// and their result steps apply them here, then announce mmtMyShopsChanged or
// mmtCurrentShopChanged.

#include <QString>

#include "common/shops/shop.h"

namespace lumora {

TMyTaobaoShopList& ProgramShops();

// Empty when there is no current shop.
QString CurrentShopNick();
void SetCurrentShopNick(const QString& nick);
// The record of the current shop, or null.
TMyTaobaoShop* CurrentShop();

// A list load is running.
bool ShopsLoading();
void SetShopsLoading(bool loading);
// A list load has succeeded at least once since the start.
bool ShopsLoaded();
void SetShopsLoaded(bool loaded);

}  // namespace lumora
