#pragma once

// The publishing window's rules that need no run: the freight radios, the spin edit and the
// template list become the run's options; the shop's seller categories and delivery templates
// become the entries of the two drop-down lists; the end of a run updates the program's lists.

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "common/distribution/publishrun.h"
#include "common/top/itemcalls.h"

namespace lumora {

// The three freight radios: "卖家承担运费（包邮）", "买家承当运费，统一设置运费：",
// "使用店铺运费模板：".
enum class TFreightChoice { Seller, Fee, Template };

// The window's controls as they stand when a run starts.
struct TPublishChoices {
  TFreightChoice Freight = TFreightChoice::Seller;
  QString FeeText = QStringLiteral("10");  // the spin edit's text
  std::optional<qint64> TemplateId;        // the selected template, none without a selection
  std::optional<qint64> SellerCatId;       // none for "未选择" or without a selection
  TPlacement Placement = TPlacement::OnSale;
  QDateTime ListTime;
};

// The run's options; false with the warning for the user when the choices cannot be used (a
// list time that is not in the future, an amount that is no number).
bool PublishOptionsFrom(const TPublishChoices& choices, const QDateTime& now, TPublishOptions& options,
                        QString& message);

// One entry of a drop-down list: the id it stands for (none for "未选择") and its text.
struct TChoiceEntry {
  std::optional<qint64> Id;
  QString Name;
};

// "未选择" first, then the leaf categories (those no other category names as its parent) in
// list order.
QList<TChoiceEntry> SellerCatEntries(const TSellerCatList& cats);
// Every template by name, in list order.
QList<TChoiceEntry> DeliveryTemplateEntries(const TDeliveryTemplateList& templates);

// The program-wide end of a run, on the main thread: the shop needs authorisation when the
// run lost its session; the published rows of the run join OnSaleItems (once each) when the
// shop is the current one, announced by mmtIssueItemsChanged. Returns how many joined.
int ApplyRunToProgram(const QString& nick, bool sessionChecked, const QList<TLumoraTaobaoItem>& published);

}  // namespace lumora
