// Who sells an item, read from the sandbox's item pages (joined to the TOP store's items).

#include "common/web/itempage.h"

#include <gtest/gtest.h>

#include "common/web/loginsession.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"
#include "websandbox.h"

namespace lumora {
namespace {

using ItemSellerNick = test::WebSandboxTest;

QByteArray Id(int64_t numIid) { return QByteArray::number(static_cast<qlonglong>(numIid)); }

TEST_F(ItemSellerNick, ReadsTheShopOfAnItemInEveryPageShape) {
  const struct {
    const char* shapeSwitch;  // the item host's switch for the next page, or none
    int64_t item;
    const char* nick;
  } cases[] = {
      {nullptr, sandbox::kTopDemoSkuItem, sandbox::kTopDemoShop},
      {nullptr, sandbox::kTopSecondShopItem, sandbox::kTopSecondShop},
      {"data_nick", sandbox::kTopDemoPlainItem, sandbox::kTopDemoShop},
      {"encoded_nick", sandbox::kTopSecondShopItem, sandbox::kTopSecondShop},
      {nullptr, 999, ""},
  };
  TLoginSession session;
  for (const auto& c : cases) {
    if (c.shapeSwitch) Switch("item", c.shapeSwitch, 1);
    EXPECT_EQ(ReadItemSellerNick(session.Http(), Id(c.item)), QString::fromUtf8(c.nick))
        << (c.shapeSwitch ? c.shapeSwitch : "sellerNick") << " " << c.item;
  }
  // An id that is no number reaches the page URL-encoded and names nobody.
  EXPECT_EQ(ReadItemSellerNick(session.Http(), "1&id=" + Id(sandbox::kTopDemoSkuItem)), QString());
}

TEST_F(ItemSellerNick, AnErrorPageNamesNobody) {
  TLoginSession session;
  Switch("item", "fail", 1);
  // An error page is a page without a nick; the next one answers again.
  EXPECT_EQ(ReadItemSellerNick(session.Http(), Id(sandbox::kTopDemoSkuItem)), QString());
  EXPECT_EQ(ReadItemSellerNick(session.Http(), Id(sandbox::kTopDemoSkuItem)),
            QString::fromUtf8(sandbox::kTopDemoShop));
}

}  // namespace
}  // namespace lumora
