// The quantities an item is published with: 9999 a SKU, unless the item's total would pass
// TOP's limit.

#include <gtest/gtest.h>

#include "common/distribution/publishrun.h"

namespace lumora {
namespace {

TEST(PublishQuantity, EachSkuGets9999UntilTheTotalWouldPassTOPsLimit) {
  const struct {
    int skus;
    int each;
  } cases[] = {{0, 9999}, {1, 9999}, {3, 9999}, {100, 9999}, {101, 9900}, {400, 2499}, {999999, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(PublishSkuQuantityFor(c.skus), c.each) << c.skus;
    EXPECT_LE(qint64(PublishSkuQuantityFor(c.skus)) * std::max(1, c.skus), TOPItemMaxQuantity) << c.skus;
  }
}

TEST(PublishQuantity, AnItemWithThreeSkusIsAddedWith29997) {
  TTOPItem item;
  for (int i = 0; i < 3; ++i) item.Skus.append(TTOPSkuEx());
  item.SetSkuQuantity(PublishSkuQuantityFor(int(item.Skus.size())));
  EXPECT_EQ(item.num, 29997);
}

}  // namespace
}  // namespace lumora
