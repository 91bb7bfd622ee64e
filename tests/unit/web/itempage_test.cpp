// Reading the seller's nick from a Taobao item page.

#include "common/web/itempage.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

TEST(ItemPage, ReadsTheSellerNickInBothShapes) {
  const struct {
    QString page;
    QString nick;
  } cases[] = {
      {R"(<script>var g_config={sellerNick:"lumora_demo_shop",x:1};</script>)", "lumora_demo_shop"},
      // An empty sellerNick falls back to data-nick.
      {R"(<script>sellerNick:""</script><div data-nick="lumora_demo_shop_2">)", "lumora_demo_shop_2"},
      {R"(<div class="s" data-nick="店铺A">)", "店铺A"},
      // URL-encoded UTF-8.
      {R"(sellerNick:"%E6%B7%98%E5%AE%9D%E5%BA%97")", "淘宝店"},
      {R"(data-nick="%6C%75%6D%6F%72%61")", "lumora"},
      // sellerNick wins over data-nick.
      {R"(sellerNick:"first" data-nick="second")", "first"},
      {"<p>宝贝不存在</p>", ""},
      {R"(sellerNick:"unterminated)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ItemPageSellerNick(c.page), c.nick) << c.page.toStdString();
}

}  // namespace
}  // namespace lumora
