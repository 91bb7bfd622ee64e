/*
 * Maps the supplier tabs to their platform page paths, records the tab shown so a search knows its
 * page, and builds the supplier application address from a setting and a host.
 */
#include "forms/supplier/supplierlogic.h"

#include "common/platform/platformclient.h"
#include "common/settings/settings.h"
#include "system/shell.h"

namespace lumora {

QString SupplierPagePath(TSupplierTab tab) {
  switch (tab) {
    case TSupplierTab::IssueItem:
      return {};
    case TSupplierTab::Listing:
      return QStringLiteral("/html/supply.jsp");
    case TSupplierTab::Solden:
      return QStringLiteral("/html/sale.jsp");
  }
  return {};
}

TSupplierLogic::TTabShow TSupplierLogic::ShowTab(TSupplierTab tab) {
  current_ = tab;
  TTabShow show;
  show.path = SupplierPagePath(tab);
  show.searchVisible = tab != TSupplierTab::IssueItem;
  return show;
}

QString SupplierApplyAddress(const QString& setting, const QString& host) {
  const QString value = setting.trimmed();
  QString address = value;
  if (value.startsWith(u'/')) {
    if (host.isEmpty()) return {};
    address = QStringLiteral("http://") + host + value;
  }
  return sys::IsWebAddress(address) ? address : QString();
}

QString SupplierApplyAddress() {
  return SupplierApplyAddress(ProgramSettings().ReadString(TSetting::SupplierApplyPage), BestHost());
}

}  // namespace lumora
