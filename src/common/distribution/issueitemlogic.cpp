/*
 * Runs the supply-listing flow for one item. From an item link it reads the seller nick, makes
 * sure the user can act for that seller, fetches the item and its picture through TOP, checks
 * supply rules, and submits the item with a price and categories. Each network step goes through
 * Run, which hands the work and done callbacks to an injected worker or calls them in turn;
 * results pass from work to done through shared_ptr state. issueEnabled_ blocks a second start,
 * and inputsLocked_ a second submit, while a step is pending.
 */
#include "common/distribution/issueitemlogic.h"

#include <memory>
#include <utility>

#include "common/base/files.h"
#include "common/distribution/pictures.h"
#include "common/distribution/supplycalls.h"
#include "common/settings/settings.h"
#include "common/top/itemcalls.h"
#include "common/top/topcall.h"
#include "common/web/itempage.h"
#include "common/web/loginsession.h"

namespace lumora {

void SetItemReadingSteps(TIssueItemSteps& steps) {
  // Each call opens its own login session and reads the nick through its HTTP client.
  steps.readSellerNick = [](const QByteArray& id) {
    TLoginSession session;
    return ReadItemSellerNick(session.Http(), id);
  };
  steps.getItem = [](const QByteArray& id, TTOPItem& item, QString& message) {
    // The app key and secret are read from settings on each call; the copy of the secret is wiped
    // once GetItem returns.
    const QByteArray appKey = ProgramSettings().ReadString(TSetting::TOPAppKey).toLatin1();
    QByteArray secret = ProgramSettings().ReadString(TSetting::TOPAppSecret).toLatin1();
    TTOPError error;
    const bool ok = GetItem(appKey, secret, id, item, &error);
    WipeText(secret);
    if (!ok) message = TOPErrorMessage(error);
    return ok;
  };
  // Any exception gives an empty picture, which the later picture check turns into no picture.
  steps.downloadPicture = [](const QByteArray& url) {
    try {
      return DownloadPicture(QString::fromLatin1(url));
    } catch (const std::exception&) {
      return QByteArray();
    }
  };
}

TIssueItemLogic::TIssueItemLogic(TIssueItemSteps steps) : steps_(std::move(steps)) {}

void TIssueItemLogic::Run(std::function<void()> work, std::function<void()> done) {
  // With a worker installed, both callbacks are handed to it; without one they run on the caller's
  // thread, work first.
  if (steps_.runWorker) {
    steps_.runWorker(std::move(work), std::move(done));
    return;
  }
  work();
  done();
}

void TIssueItemLogic::SetLinkText(const QString& text) { linkText_ = text; }

// Two decimals and the currency suffix: a price of 12.5 gives "12.50" followed by the suffix.
QString TIssueItemLogic::RetailPriceText() const {
  return QString::number(sourceItem_.price, 'f', 2) + QStringLiteral("元");
}

void TIssueItemLogic::StartListing() {
  // Ignored while an earlier start is still in progress.
  if (!issueEnabled_) return;
  if (!steps_.isSupplier()) {
    steps_.box(TIssueBox::Warning, QStringLiteral("您没有供货权限，请联系Lumora官方申请！"));
    return;
  }
  // An empty id means the link names no item.
  const QByteArray id = ItemIdFromLink(LinkText());
  if (id.isEmpty()) {
    steps_.box(TIssueBox::Error, QStringLiteral("请填写正确的淘宝/天猫商品链接！"));
    return;
  }
  itemId_ = id;
  itemLink_ = LinkText();
  // Stays false until the flow ends; each failure branch below sets it back to true.
  issueEnabled_ = false;
  // Shared so that done reads what work wrote, even when they run on different threads.
  auto nick = std::make_shared<QString>();
  Run(
      [this, id, nick] {
        // An error leaves the nick empty.
        try {
          *nick = steps_.readSellerNick(id);
        } catch (const std::exception&) {
          nick->clear();
        }
      },
      [this, nick] {
        // An empty nick means the read failed or found nothing; starting is allowed again.
        sellerNick_ = *nick;
        if (sellerNick_.isEmpty()) {
          issueEnabled_ = true;
          steps_.box(TIssueBox::Error, QStringLiteral("获取卖家账号失败"));
          return;
        }
        ProveSeller();
      });
}

// A bound shop goes straight to fetching. Without a web session, signIn runs at once. With a web
// session, the sign-in test runs as work, and signIn is called only if the test fails.
void TIssueItemLogic::ProveSeller() {
  const QString nick = sellerNick_;
  if (steps_.isBoundShop(nick)) {
    FetchItem();
    return;
  }
  if (!steps_.hasWebSession(nick)) {
    if (steps_.signIn(nick)) {
      FetchItem();
    } else {
      issueEnabled_ = true;
    }
    return;
  }
  auto signedIn = std::make_shared<bool>(false);
  Run(
      [this, nick, signedIn] {
        // A network error in the test counts as not signed in.
        try {
          *signedIn = steps_.isSignedIn(nick);
        } catch (const std::exception&) {
          *signedIn = false;
        }
      },
      [this, nick, signedIn] {
        // signIn is tried only when the test reports no sign-in; its failure re-enables starting.
        if (!*signedIn && !steps_.signIn(nick)) {
          issueEnabled_ = true;
          return;
        }
        FetchItem();
      });
}

void TIssueItemLogic::FetchItem() {
  // Carries the fetch result from work to done.
  struct TFetch {
    bool ok = false;
    QString message;
    TTOPItem item;
    QByteArray picture;
  };
  auto fetch = std::make_shared<TFetch>();
  // Work receives a copy of the id taken at this point.
  const QByteArray id = itemId_;
  Run(
      [this, id, fetch] {
        try {
          // An exception counts as a failed fetch, with its what() text as the message.
          fetch->ok = steps_.getItem(id, fetch->item, fetch->message);
        } catch (const std::exception& error) {
          fetch->ok = false;
          fetch->message = QString::fromUtf8(error.what());
        }
        // The picture is downloaded only after a successful fetch that names a picture URL.
        if (fetch->ok && !fetch->item.pic_url.isEmpty())
          fetch->picture = steps_.downloadPicture(fetch->item.pic_url);
      },
      [this, fetch] {
        // Re-enabled before the checks, so every outcome below allows a new start.
        issueEnabled_ = true;
        if (!fetch->ok) {
          steps_.box(TIssueBox::Error, QStringLiteral("获取商品信息失败：") + fetch->message);
          return;
        }
        // The seller proven above is the one TOP names for the item: the page must agree.
        if (fetch->item.nick != sellerNick_) {
          steps_.box(TIssueBox::Error, QStringLiteral("商品的卖家账号与商品页面不符，无法供货！"));
          return;
        }
        // Items in a category from forbidCategories are refused.
        if (steps_.forbidCategories().contains(fetch->item.cid)) {
          steps_.box(TIssueBox::Warning, QStringLiteral("该类目商品禁止供货！"));
          return;
        }
        // Items whose outer id is a platform product code are refused.
        if (IsPlatformProductCode(fetch->item.outer_id)) {
          steps_.box(TIssueBox::Warning, QStringLiteral("Lumora铺货商品禁止二次供货！"));
          return;
        }
        sourceItem_ = fetch->item;
        // The picture is kept only when HasPictureMagic accepts its bytes.
        picture_ = HasPictureMagic(fetch->picture) ? fetch->picture : QByteArray();
        // Each new item starts with an empty price entry.
        priceText_.clear();
        const TLmrItemCategoryList* categories = steps_.categories();
        // When no categories are known, they are loaded once on demand; RefreshCategories then
        // reads whatever the list holds.
        if (!categories || categories->Count() == 0) {
          if (steps_.loadCategories) steps_.loadCategories();
        }
        RefreshCategories();
        ShowItemDetails();
      });
}

// Rebuilds the names and keeps the selection while it is valid. Otherwise it selects the first
// entry, or -1 when the list is empty: category_ 5 with 3 categories becomes 0.
void TIssueItemLogic::RefreshCategories() {
  const TLmrItemCategoryList* categories = steps_.categories();
  categoryNames_.clear();
  const int count = categories ? categories->Count() : 0;
  for (int i = 0; i < count; ++i) categoryNames_.append(categories->Items(i)->Name);
  if (count == 0) {
    category_ = -1;
  } else if (category_ < 0 || category_ >= count) {
    category_ = 0;
  }
  FillSubCategories();
}

void TIssueItemLogic::SelectCategory(int index) {
  // An out-of-range index clears the selection instead of being clamped.
  category_ = index >= 0 && index < categoryNames_.size() ? index : -1;
  FillSubCategories();
}

void TIssueItemLogic::FillSubCategories() {
  subCategoryNames_.clear();
  // The sub-category selection resets to the first entry, or -1 when there is none.
  subCategory_ = -1;
  const TLmrItemCategoryList* categories = steps_.categories();
  if (!categories || category_ < 0 || category_ >= categories->Count()) return;
  for (const TIdAndName& sub : categories->Items(category_)->SubTypes) subCategoryNames_.append(sub.Name);
  if (!subCategoryNames_.isEmpty()) subCategory_ = 0;
}

void TIssueItemLogic::SubmitListing() {
  // Ignored while a listing is pending or when the item details panel is not shown.
  if (inputsLocked_ || panel_ != TIssuePanel::ItemDetails) return;
  qint64 fen = 0;
  // CheckSupplyPrice fills fen with the price in hundredths.
  const TSupplyPriceCheck check = CheckSupplyPrice(priceText_, sourceItem_.price, fen);
  if (check != TSupplyPriceCheck::Ok) {
    steps_.box(TIssueBox::Error, SupplyPriceRefusal(check));
    return;
  }
  const TLmrItemCategoryList* categories = steps_.categories();
  if (!categories || category_ < 0 || category_ >= categories->Count()) {
    steps_.box(TIssueBox::Info, QStringLiteral("请设置商品分类！"));
    return;
  }
  const TLmrItemCategory* category = categories->Items(category_);
  if (subCategory_ < 0 || subCategory_ >= category->SubTypes.size()) {
    steps_.box(TIssueBox::Info, QStringLiteral("请设置商品二级分类！"));
    return;
  }
  // Hundredths to whole units: 1999 gives 19.99.
  const double cost = double(fen) / 100;
  product_ = TLmrItem();
  product_.AssignFromTOPItem(sourceItem_);
  product_.Postage = 0;
  product_.Status = 1;
  product_.Cost = cost;
  product_.SetAllSkuPrices(cost, sourceItem_.price);
  product_.TypeBig = category->Id;
  product_.Type = category->SubTypes[subCategory_].Id;
  // Locked until done runs, so the inputs cannot change during the request.
  inputsLocked_ = true;

  struct TListing {
    bool ok = false;
    bool uncertain = false;  // no answer: the platform may have stored the product
    QString message;
    TLmrItem product;
  };
  auto listing = std::make_shared<TListing>();
  // Work receives its own copies of the product and the item, so it never touches product_ or
  // sourceItem_.
  listing->product = product_;
  const TTOPItem item = sourceItem_;
  Run(
      [this, listing, item] {
        const QStringList pictures = ItemPictureList(item, item.desc);
        try {
          listing->ok = steps_.listProduct(listing->product, pictures, listing->message);
        } catch (const std::exception& error) {
          listing->ok = false;
          // An exception may come after the request reached the platform, so the outcome is
          // reported as unknown.
          listing->uncertain = true;
          listing->message = QString::fromUtf8(error.what());
        }
      },
      [this, listing] {
        inputsLocked_ = false;
        if (listing->uncertain) {
          // Sending it again is safe: the platform refuses an item listed already.
          steps_.box(TIssueBox::Error,
                     QStringLiteral("供货结果未知：") + listing->message +
                         QStringLiteral("。请到“供货中的商品”查看该商品是否已提交，再决定是否重新供货。"));
          return;
        }
        if (!listing->ok) {
          steps_.box(TIssueBox::Error, QStringLiteral("供货失败：") + listing->message);
          return;
        }
        // Takes the product as listProduct left it in the work's copy.
        product_ = listing->product;
        steps_.box(TIssueBox::Info, QStringLiteral("供货成功，商品正在审核中！"));
        // Clears the link and returns to link entry for the next item.
        linkText_.clear();
        ShowLinkEntry();
      });
}

}  // namespace lumora
