// The sandbox's product store in-process: the catalogue the dealer pages list, replies that
// the client's readers take, replaced and raw products, one record per user and code.

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>

#include "common/distribution/productcalls.h"
#include "sandbox/platform/products.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/top/topstore.h"
#include "support/tempdir.h"

namespace lumora {
namespace {

using sandbox::TProductPlan;
using sandbox::TProductSummary;

// Opens the three stores in one temporary directory, the product store being given the item store.
// Any failure stops the test with the store's error text. The two picture bases set here are the
// https addresses that replies are later checked for.
class ProductStore : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::string dir = dir_.path().toStdString();
    ASSERT_TRUE(top_.Open(dir, true, &error)) << error;
    ASSERT_TRUE(items_.Open(dir, true, &error)) << error;
    ASSERT_TRUE(products_.Open(dir, true, items_, &error)) << error;
    products_.SetPictureBases("https://127.0.0.1:9", "https://127.0.0.1:8/imgextra/");
  }

  // Builds the store's products reply for port 7000 and parses it with the client's own reader, so
  // store output is checked against what the client accepts.
  TLmrItemList Read(std::string_view codes) {
    TLmrItemList list;
    QString message;
    EXPECT_TRUE(ReadProductList(QString::fromStdString(products_.ProductsReply(codes, 7000)), list, &message))
        << message.toStdString();
    return list;
  }

  test::TempDir dir_;
  sandbox::TTopStore top_;
  sandbox::TTopItemStore items_;
  sandbox::TProductStore products_;
};

// Port 7000 shows up in the catalogue's image addresses. The ten planned products come in code
// order. A raw product does not appear in the catalogue, since adding LMR300001 brings the count
// only to 11. Adding the same planned code again replaces it: title "B", and two colours give two
// SKUs.
TEST_F(ProductStore, CatalogueListsThePlannedProductsWithLiveAddresses) {
  std::vector<TProductSummary> catalogue = products_.Catalogue(7000);
  std::vector<std::string> codes;
  for (const TProductSummary& p : catalogue) codes.push_back(p.code);
  EXPECT_EQ(codes,
            (std::vector<std::string>{"LMR100002", "LMR100003", "LMR100010", "LMR100011", "LMR100012",
                                      "LMR100013", "LMR100014", "LMR100015", "LMR100016", "LMR100017"}));
  EXPECT_EQ(catalogue[2].title, "纯棉条纹衬衫");
  EXPECT_EQ(catalogue[2].price, "119.00");
  EXPECT_EQ(catalogue[0].price, "168.00");
  EXPECT_EQ(catalogue[2].image, "http://127.0.0.1:7000/pic/LMR100010-main.png");

  // A raw product is for the reply tests only; a planned one added again replaces the first.
  ASSERT_TRUE(products_.AddRawProduct("LMR190001", "<i>LMR190001</i>", nullptr));
  TProductPlan plan{.code = "LMR300001", .title = "A"};
  ASSERT_TRUE(products_.AddProduct(plan, nullptr));
  plan.title = "B";
  plan.colours = 2;
  ASSERT_TRUE(products_.AddProduct(plan, nullptr));
  catalogue = products_.Catalogue(7000);
  EXPECT_EQ(catalogue.size(), 11u);
  EXPECT_EQ(catalogue.back().title, "B");
  EXPECT_EQ(Read("LMR300001").first()->Skus.size(), 2);
}

// No '{' may remain in the reply, and addresses appear for the listener's port as well as for both
// picture bases.
TEST_F(ProductStore, RepliesCarryNoPlaceholderAndNameTheAnsweringListener) {
  const std::string reply = products_.ProductsReply("LMR100010,LMR100011,LMR100013", 7000);
  EXPECT_EQ(reply.find('{'), std::string::npos);
  EXPECT_NE(reply.find("http://127.0.0.1:7000/pic/"), std::string::npos);
  EXPECT_NE(reply.find("https://127.0.0.1:9/pic/"), std::string::npos);
  EXPECT_NE(reply.find("https://127.0.0.1:8/imgextra/i1/2088001/"), std::string::npos);
  // Asking in a different order from the store's still returns both products.
  EXPECT_EQ(Read("LMR100013,LMR100010").size(), 2);
}

// An empty list, a list of blanks and commas, or any unknown code makes the whole reply carry
// status 0.
TEST_F(ProductStore, EmptyAndUnknownCodesAreRefused) {
  for (const char* codes : {"", " , ", "LMR100010,LMR1"}) {
    SCOPED_TRACE(codes);
    const std::string reply = products_.ProductsReply(codes, 7000);
    EXPECT_NE(reply.find("<status>0</status>"), std::string::npos) << reply;
  }
  // A code asked twice comes once.
  EXPECT_EQ(Read("LMR100012, LMR100012").size(), 1);
}

// Records are keyed by user name and code, ignoring letter case. A repeat for the same pair still
// answers status 1 but leaves the first record unchanged. An unknown or empty code is refused and
// leaves no record.
TEST_F(ProductStore, DistributionRecordsAreOnePerUserAndCode) {
  const auto ok = [](const std::string& reply) {
    return reply.find("<status>1</status>") != std::string::npos;
  };
  EXPECT_TRUE(ok(products_.DistributionReply("dealer@example.com", "LMR100010", "2026-01-01 10:00:00")));
  EXPECT_TRUE(ok(products_.DistributionReply("DEALER@example.com", "lmr100010", "2026-01-01 10:00:05")));
  EXPECT_TRUE(ok(products_.DistributionReply("other@example.com", "LMR100010", "2026-01-01 10:00:06")));
  EXPECT_FALSE(ok(products_.DistributionReply("dealer@example.com", "LMR999", "2026-01-01 10:00:07")));
  EXPECT_FALSE(ok(products_.DistributionReply("dealer@example.com", "", "2026-01-01 10:00:08")));
  const std::vector<sandbox::TDistribution> rows = products_.Distributions();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].code, "LMR100010");
  EXPECT_EQ(rows[0].time, "2026-01-01 10:00:00");  // the first record stays as it was
  EXPECT_EQ(rows[1].userName, "other@example.com");
}

}  // namespace
}  // namespace lumora
