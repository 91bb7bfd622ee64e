// lumora-cli supply: lists one Taobao item of the account's own on the platform, with the
// listing form's rules. The seller of the item must be a bound shop, or the Taobao password of
// the seller is the second line of standard input (a web sign-in proves the account is the
// user's). Prints "code: LMR..." of the product that now waits for review.

#include <optional>

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/distribution/issueitemlogic.h"
#include "common/distribution/productcalls.h"
#include "common/distribution/supplycalls.h"
#include "common/platform/accountcalls.h"

namespace lumora::cli {

namespace {

// The index of the entry whose id or name is text, or -1.
template <typename Entry>
int IndexOf(const QList<Entry>& entries, const QString& text) {
  for (int i = 0; i < entries.size(); ++i)
    if (QString::fromLatin1(entries[i].Id) == text || entries[i].Name == text) return i;
  return -1;
}

}  // namespace

int RunSupply(const QStringList& arguments) {
  QStringList args = arguments;
  const QString link = TakeOption(args, QStringLiteral("--link"));
  const QString price = TakeOption(args, QStringLiteral("--price"));
  const QString category = TakeOption(args, QStringLiteral("--category"));
  const QStringList categoryParts = category.split(u'/');
  if (link.isEmpty() || price.isEmpty() || categoryParts.size() != 2 || categoryParts[0].isEmpty() ||
      categoryParts[1].isEmpty())
    throw TUsageError{QStringLiteral("supply needs --link URL, --price P and --category BIG/SMALL")};
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("supply"), args, user); code != kDone) return code;

  TLmrItemCategoryList categories;
  bool categoriesLoaded = false;
  std::optional<TMyTaobaoShopList> shops;
  int exitCode = kDone;
  QString lastBox;
  TIssueItemSteps steps;
  // The sign-in reply does not say it: the user record does.
  steps.isSupplier = [&user] {
    QString message;
    int cartCount = 0;
    return LoadUserInfo(user.UserName, user.PassDigest, message, cartCount, user) && user.Supplier != 0;
  };
  SetItemReadingSteps(steps);
  steps.isBoundShop = [&](const QString& nick) {
    if (!shops) {
      shops.emplace();
      if (ListShops(user, *shops) != kDone) return false;
    }
    return shops->FindByNick(nick) != nullptr;
  };
  // The command line keeps no web sessions between runs.
  steps.hasWebSession = [](const QString&) { return false; };
  steps.isSignedIn = [](const QString&) { return false; };
  steps.signIn = [&exitCode](const QString& nick) {
    PrintLine(stderr,
              QStringLiteral("the item's seller ") + nick +
                  QStringLiteral(" is no bound shop: signing in to Taobao with the second password line"));
    QByteArray password = ReadStdinPassword();
    int code = kDone;
    const TLoginSessionPtr session = SignInTaobaoWeb(nick, password, code);
    WipeText(password);
    if (!session) exitCode = code;
    return session != nullptr;
  };
  steps.forbidCategories = [&user] {
    TESConfig config;
    QString message;
    LoadConfig(user.UserName, user.PassDigest, config, message);
    return config.ForbidCategory;
  };
  steps.categories = [&]() -> const TLmrItemCategoryList* {
    if (!categoriesLoaded) {
      TLmrItemBrandList brands;
      QString message;
      categoriesLoaded = LoadProductTypes(user.UserName, categories, brands, message);
    }
    return &categories;
  };
  steps.listProduct = [&user](TLmrItem& product, const QStringList& pictures, QString& message) {
    return ListProduct(user.UserName, user.PassDigest, product, pictures, message);
  };
  steps.box = [&lastBox](TIssueBox box, const QString& text) {
    lastBox = text;
    PrintLine(box == TIssueBox::Info ? stdout : stderr, text);
  };

  TIssueItemLogic logic(std::move(steps));
  logic.SetLinkText(link);
  logic.StartListing();
  if (logic.Panel() != TIssuePanel::ItemDetails) {
    WipeText(user.PassDigest);
    return exitCode != kDone ? exitCode : kRefused;
  }
  // The categories by id or name.
  int big = -1;
  for (int i = 0; i < categories.Count() && big < 0; ++i) {
    const TLmrItemCategory* entry = categories.Items(i);
    if (QString::fromLatin1(entry->Id) == categoryParts[0] || entry->Name == categoryParts[0]) big = i;
  }
  const int small = big < 0 ? -1 : IndexOf(categories.Items(big)->SubTypes, categoryParts[1]);
  if (big < 0 || small < 0) {
    WipeText(user.PassDigest);
    return Fail(kUsage, QStringLiteral("no platform category ") + category);
  }
  logic.SelectCategory(big);
  logic.SelectSubCategory(small);
  logic.SetSupplyPriceText(price);
  logic.SubmitListing();
  WipeText(user.PassDigest);
  if (logic.Panel() != TIssuePanel::LinkEntry) return kRefused;
  PrintLine(stdout, QStringLiteral("code: ") + QString::fromLatin1(logic.Product().Id));
  return kDone;
}

}  // namespace lumora::cli
