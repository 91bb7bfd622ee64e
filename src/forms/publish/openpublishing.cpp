/*
 * Opens a publishing window for the current shop. Authorisation runs first. The shop record is
 * then read, and its nick and TOP session pair go to ShowPublishWindow together with the signed-in
 * account and the product codes. Either step failing yields null.
 */
#include "forms/publish/openpublishing.h"

#include <QFileInfo>

#include "common/platform/accountstate.h"
#include "common/settings/settings.h"
#include "common/shops/shopstate.h"
#include "forms/publish/frmtaobaoadditem.h"
#include "forms/taobao/taobaoauth.h"

namespace lumora {

TPublishAccount PublishingAccount() {
  TPublishAccount account;
  account.UserName = ProgramUser().UserName;
  account.PassDigest = ProgramUser().PassDigest;
  // The journal and the shops' lock files live beside the account's settings.
  account.AccountDir = QFileInfo(UserSettings().FilePath()).absolutePath();
  return account;
}

TFrmTaobaoAddItem* OpenPublishingWindow(const QByteArray& codes) {
  // The shop's pair is read only after authorisation, so the window gets whatever pair that step
  // left on the shop record.
  if (!AuthorizeCurrentShop()) return nullptr;
  const TMyTaobaoShop* shop = CurrentShop();
  if (!shop) return nullptr;
  return ShowPublishWindow(PublishingAccount(),
                           {shop->Nick, shop->TOPParam.Session, shop->TOPParam.RefreshToken}, codes);
}

void OpenPublishing(const QByteArray& codes) { OpenPublishingWindow(codes); }

}  // namespace lumora
