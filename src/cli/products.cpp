// lumora-cli products: the platform's products as the publishing window loads them.
#include "cli/clicommon.h"
#include "common/distribution/productcalls.h"
#include "common/text/codepage.h"

namespace lumora::cli {

// products --account A --password-stdin CODE... : each product with its SKUs, supply and
// market prices. Codes may also come joined by commas, as the catalogue hands them over.
int RunProducts(const QStringList& arguments) {
  // The arguments are copied so that TakeOption and TakeFlag can remove the options they consume;
  // whatever remains must be product codes.
  QStringList args = arguments;
  const QString account = TakeOption(args, QStringLiteral("--account"));
  const bool passwordFromStdin = TakeFlag(args, "--password-stdin");
  QStringList codes;
  for (const QString& arg : std::as_const(args)) {
    // Any argument left that starts with "--" is refused rather than taken as a code, so a
    // misspelled option fails with a usage error.
    if (arg.startsWith(QLatin1String("--")))
      throw TUsageError{QStringLiteral("unknown argument for products: ") + arg};
    // Each argument may hold several codes: "A,,B" gives A and B, because empty pieces are
    // skipped, and each piece is trimmed.
    for (const QString& code : arg.split(u',', Qt::SkipEmptyParts)) codes.append(code.trimmed());
  }
  if (codes.isEmpty()) throw TUsageError{QStringLiteral("products needs one or more product codes")};

  // SignIn's arguments are rebuilt from only the two options taken above, so it never sees the
  // product codes.
  QStringList signInArgs;
  if (!account.isEmpty()) signInArgs << QStringLiteral("--account") << account;
  if (passwordFromStdin) signInArgs << QStringLiteral("--password-stdin");
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("products"), signInArgs, user); code != kDone) return code;

  TLmrItemList products;
  QString message;
  // All the codes are joined by commas into one system-codepage string and loaded with a single
  // call.
  if (!LoadProductDetails(user.UserName, WideToSys(codes.join(u',')), products, message)) {
    PrintLine(stderr, message.isEmpty() ? QStringLiteral("the platform refused the products") : message);
    return kRefused;
  }
  for (const TLmrItemPtr& product : std::as_const(products)) {
    PrintLine(stdout, SysToWide(product->Id) + QStringLiteral("  ") + product->Title);
    // A product without SKUs gets one line with its CostList and PriceList instead of one line per
    // SKU.
    if (product->Skus.isEmpty()) {
      PrintLine(stdout, QStringLiteral("  no SKUs  supply ") + QString::fromLatin1(product->CostList()) +
                            QStringLiteral("  market ") + QString::fromLatin1(product->PriceList()));
      continue;
    }
    for (const TTOPSku& sku : product->Skus) {
      PrintLine(stdout, QStringLiteral("  ") + SysToWide(sku.SkuId) + QStringLiteral("  ") +
                            product->SkuPropNames(sku) + QStringLiteral("  supply ") +
                            QString::fromLatin1(PriceText(sku.SupplyPrice)) + QStringLiteral("  market ") +
                            QString::fromLatin1(PriceText(sku.Price)));
    }
  }
  return kDone;
}

}  // namespace lumora::cli
