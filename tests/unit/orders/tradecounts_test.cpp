// Reading the order counts of /kd/notify: absent tags count 0, anything else that is not a
// whole number of 0 or more makes the reply change nothing.

#include "common/platform/tradecounts.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

struct TCase {
  const char* name;
  const char* reply;
  bool ok;
  TTradeCounts counts;
};

TEST(TradeCounts, RepliesAreReadOrRefusedWhole) {
  const TTradeCounts before{9, 9, 9, 9, 9, 9};
  const TCase cases[] = {
      {"all six", "<s0>1</s0><s3>2</s3><s4>3</s4><b5>4</b5><b6>5</b6><b7>6</b7>", true, {1, 2, 3, 4, 5, 6}},
      {"missing tags are 0", "<s3>2</s3><b7> 7 </b7>", true, {0, 2, 0, 0, 0, 7}},
      {"no tags at all", "<status>1</status>", true, {}},
      {"a negative count", "<s0>1</s0><s3>-2</s3>", false, before},
      {"not a number", "<s0>1</s0><b5>abc</b5>", false, before},
      {"an empty tag", "<s0></s0>", false, before},
      {"a fraction", "<b6>1.5</b6>", false, before},
  };
  for (const TCase& c : cases) {
    TTradeCounts counts = before;
    EXPECT_EQ(ReadTradeCounts(QString::fromUtf8(c.reply), counts), c.ok) << c.name;
    EXPECT_EQ(counts, c.counts) << c.name;
  }
}

}  // namespace
}  // namespace lumora
