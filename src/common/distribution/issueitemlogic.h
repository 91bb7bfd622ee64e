#pragma once

// The listing form's rules without widgets: a pasted Taobao or Tmall link is read into an item
// id, the seller's nick is read from the item page, the user proves control of that seller (a
// bound shop, a kept web session that is still signed in, or a new Taobao sign-in), the item is
// fetched through TOP and checked, and the supply price and the two platform categories turn it
// into a product sent for review. Every outside step is a function the form (or a test) gives;
// the steps that touch the network run through RunWorker, whose done part runs where the form's
// controls live.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/distribution/lmritem.h"
#include "common/top/itemmodel.h"

namespace lumora {

enum class TIssueBox { Info, Warning, Error };
enum class TIssuePanel { LinkEntry, ItemDetails };

struct TIssueItemSteps {
  std::function<bool()> isSupplier;
  // The seller nick of the item's Taobao page (an error thrown counts as none).
  std::function<QString(const QByteArray& itemId)> readSellerNick;
  std::function<bool(const QString& nick)> isBoundShop;
  std::function<bool(const QString& nick)> hasWebSession;
  // Whether the kept web session of nick is still signed in; an error thrown counts as not.
  std::function<bool(const QString& nick)> isSignedIn;
  // The Taobao web sign-in for nick; false when it was refused or cancelled (it reports itself).
  std::function<bool(const QString& nick)> signIn;
  std::function<bool(const QByteArray& itemId, TTOPItem& item, QString& message)> getItem;
  // The picture bytes, empty when the download failed.
  std::function<QByteArray(const QByteArray& url)> downloadPicture;
  std::function<QByteArrayList()> forbidCategories;
  // The platform categories, and a load of them when there are none yet.
  std::function<const TLmrItemCategoryList*()> categories;
  std::function<void()> loadCategories;
  std::function<bool(TLmrItem& product, const QStringList& pictures, QString& message)> listProduct;
  std::function<void(TIssueBox box, const QString& text)> box;
  // Runs work off the form's thread, then done on it. Without one both run at once.
  std::function<void(std::function<void()> work, std::function<void()> done)> runWorker;
};

// The steps that read the item from outside as the program does: the seller nick of the item's
// Taobao page, the item through TOP with the program's application key, its main picture.
void SetItemReadingSteps(TIssueItemSteps& steps);

class TIssueItemLogic {
 public:
  explicit TIssueItemLogic(TIssueItemSteps steps);

  static QString LinkPlaceholder() { return QStringLiteral("粘贴淘宝或天猫商品链接"); }

  void SetLinkText(const QString& text);
  // The trimmed link, empty while the placeholder shows.
  QString LinkText() const { return linkText_.trimmed(); }
  bool PlaceholderShown() const { return linkText_.isEmpty(); }

  void ShowLinkEntry() { panel_ = TIssuePanel::LinkEntry; }
  void ShowItemDetails() { panel_ = TIssuePanel::ItemDetails; }
  TIssuePanel Panel() const { return panel_; }

  void StartListing();
  // The supply price as typed and the selected category indexes (-1 for none).
  void SetSupplyPriceText(const QString& text) { priceText_ = text; }
  void SelectCategory(int index);
  void SelectSubCategory(int index) { subCategory_ = index; }
  void SubmitListing();
  // Refills the category lists (at creation and when the categories change).
  void RefreshCategories();

  bool IssueEnabled() const { return issueEnabled_; }
  bool InputsLocked() const { return inputsLocked_; }
  QString Title() const { return sourceItem_.title; }
  QString RetailPriceText() const;
  QByteArray Picture() const { return picture_; }
  QString SupplyPriceText() const { return priceText_; }
  QStringList CategoryNames() const { return categoryNames_; }
  QStringList SubCategoryNames() const { return subCategoryNames_; }
  int Category() const { return category_; }
  int SubCategory() const { return subCategory_; }
  const TLmrItem& Product() const { return product_; }
  QByteArray ItemId() const { return itemId_; }
  QString SellerNick() const { return sellerNick_; }

 private:
  void Run(std::function<void()> work, std::function<void()> done);
  void ProveSeller();
  void FetchItem();
  void FillSubCategories();

  TIssueItemSteps steps_;
  QString linkText_;
  TIssuePanel panel_ = TIssuePanel::LinkEntry;
  bool issueEnabled_ = true;
  bool inputsLocked_ = false;
  QString itemLink_;
  QByteArray itemId_;
  QString sellerNick_;
  TTOPItem sourceItem_;
  TLmrItem product_;
  QByteArray picture_;
  QString priceText_;
  QStringList categoryNames_;
  QStringList subCategoryNames_;
  int category_ = -1;
  int subCategory_ = -1;
};

}  // namespace lumora
