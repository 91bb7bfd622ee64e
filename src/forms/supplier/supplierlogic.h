#pragma once

// The supplier window's rules that need no widget: its three tabs (the listing form and two
// platform pages), the search box and its placeholders, the search call on the page shown,
// and the address of the supplier application page.

#include <QString>

namespace lumora {

enum class TSupplierTab { IssueItem, Listing, Solden };  // 我要供货, 供货中的商品, 已卖出的商品

// "/html/supply.jsp", "/html/sale.jsp"; empty for the listing form.
QString SupplierPagePath(TSupplierTab tab);

class TSupplierLogic {
 public:
  struct TTabShow {
    QString path;  // the page to load now (every showing of a page tab), empty for the form
    bool searchVisible = false;
  };
  TTabShow ShowTab(TSupplierTab tab);
  TSupplierTab Current() const { return current_; }
  // The page a search runs on: the page tab shown, none while the form shows.
  bool SearchesPage(TSupplierTab page) const {
    return current_ == page && current_ != TSupplierTab::IssueItem;
  }

  // The search box: "商品关键字" until the user first leaves it empty, "输入关键词" after.
  QString SearchPlaceholder() const {
    return searchLeftEmpty_ ? QStringLiteral("输入关键词") : QStringLiteral("商品关键字");
  }
  void SearchBoxLeft(const QString& text) {
    if (text.isEmpty()) searchLeftEmpty_ = true;
  }

 private:
  TSupplierTab current_ = TSupplierTab::IssueItem;
  bool searchLeftEmpty_ = false;
};

// The supplier application page: the setting's path on the given platform host, or the
// setting itself when it is a whole address. Empty when the result is not an http or https
// address (it would not be handed to the browser).
QString SupplierApplyAddress(const QString& setting, const QString& host);
// The same with the program's setting and best host.
QString SupplierApplyAddress();

}  // namespace lumora
