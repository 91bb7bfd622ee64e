/*
 * Turns the publishing window's control values into a run's options and builds the two drop-down
 * lists from the shop's seller categories and delivery templates. It also folds a finished run's
 * published rows into the program's on-sale list. ApplyRunToProgram is the only function here that
 * changes program state, through the shop's session state, OnSaleItems and a notification.
 */
#include "forms/publish/publishrules.h"

#include "app/application.h"
#include "app/shopthreads.h"
#include "common/distribution/productstate.h"
#include "common/shops/shop.h"
#include "common/shops/shopstate.h"

namespace lumora {

bool PublishOptionsFrom(const TPublishChoices& choices, const QDateTime& now, TPublishOptions& options,
                        QString& message) {
  // Options are reset on every call, so nothing from an earlier call survives a failure or a
  // different freight choice.
  options = TPublishOptions();
  switch (choices.Freight) {
    case TFreightChoice::Fee: {
      const QString text = choices.FeeText.trimmed();
      // An empty fee leaves PostFee unset instead of failing. "12.5" becomes "12.50", while "-1"
      // or "abc" fails with the freight warning.
      if (!text.isEmpty()) {
        bool ok = false;
        const double fee = text.toDouble(&ok);
        if (!ok || fee < 0) {
          message = QStringLiteral("请输入正确的运费！");
          return false;
        }
        options.PostFee = QByteArray::number(fee, 'f', 2);
      }
      break;
    }
    case TFreightChoice::Template:
      // Without a selected template the option stays empty.
      if (choices.TemplateId) options.TemplateId = QByteArray::number(*choices.TemplateId);
      break;
    case TFreightChoice::Seller:
      break;
  }
  if (choices.SellerCatId) options.SellerCatId = QByteArray::number(*choices.SellerCatId);
  options.Placement = choices.Placement;
  if (choices.Placement == TPlacement::AtTime) {
    // A time equal to now is refused too: with now at 10:00:00, a list time of 10:00:00 fails.
    // ListTime is copied only for AtTime placement.
    if (!choices.ListTime.isValid() || choices.ListTime <= now) {
      message = QStringLiteral("上架时间必须晚于现在！");
      return false;
    }
    options.ListTime = choices.ListTime;
  }
  return true;
}

QList<TChoiceEntry> SellerCatEntries(const TSellerCatList& cats) {
  // The "none" entry is always first, so the list never comes back empty, even for no categories.
  QList<TChoiceEntry> entries{{std::nullopt, QStringLiteral("未选择")}};
  for (const auto& cat : cats)
    if (cat && IsLeafSellerCat(cats, cat->cid)) entries.append({cat->cid, cat->name});
  return entries;
}

QList<TChoiceEntry> DeliveryTemplateEntries(const TDeliveryTemplateList& templates) {
  QList<TChoiceEntry> entries;
  for (const auto& t : templates)
    if (t) entries.append({t->template_id, t->name});
  return entries;
}

int ApplyRunToProgram(const QString& nick, bool sessionChecked, const QList<TLumoraTaobaoItem>& published) {
  // The session state is marked before the current-shop check, so a run of a shop that is not
  // current still flags that shop.
  if (!sessionChecked) SetShopSessionState(nick, ShopSessionNeedsAuthorisation);
  if (!SameShopNick(nick, CurrentShopNick())) return 0;
  QList<TLumoraTaobaoItem>& onSale = OnSaleItems();
  int added = 0;
  for (const TLumoraTaobaoItem& item : published) {
    // A row published in an earlier run of the window, or an item the list already knows
    // (a sync after the run), is not listed twice.
    bool known = false;
    // The new item's num_iid is compared against every on-sale row. Because appended items join
    // onSale, a num_iid repeated within published is also added only once.
    for (const TLumoraTaobaoItem& existing : onSale) known = known || existing.num_iid == item.num_iid;
    // Rows without a num_iid are never added.
    if (known || item.num_iid.isEmpty()) continue;
    onSale.append(item);
    ++added;
  }
  // The notification goes out only when at least one row was added.
  if (added > 0)
    if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtIssueItemsChanged);
  return added;
}

}  // namespace lumora
