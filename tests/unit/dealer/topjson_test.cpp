// The sandbox's TOP replies in the JSON format: the XML reply's structure as TOP writes it.

#include "sandbox/top/topjson.h"

#include <gtest/gtest.h>

namespace lumora::sandbox {
namespace {

// Each row pairs a TOP XML reply with the JSON that TopXmlToJson must give. Element names become
// keys. The texts of code and num_iid come out as JSON numbers, while outer_id "007" and the date
// stay strings. Entities such as &amp; and &quot; are decoded first and then escaped again for
// JSON, so the title becomes A & \"B\".
TEST(TopXmlToJson, Table) {
  struct Case {
    const char* name;
    const char* xml;
    const char* json;
  };
  // An element marked list="true" becomes an object whose repeated child is an array, and an empty
  // list element becomes {}. Text that is not XML, such as "Bad Gateway", passes through
  // unchanged.
  const Case cases[] = {
      {"error",
       "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>27</code><msg>Invalid session</msg>"
       "<sub_code>invalid-sessionkey</sub_code><sub_msg>SessionKey非法</sub_msg></error_response>",
       R"({"error_response":{"code":27,"msg":"Invalid session","sub_code":"invalid-sessionkey","sub_msg":"SessionKey非法"}})"},
      {"delete",
       "<item_delete_response><item><modified>2013-06-01 10:00:00</modified><num_iid>5001</num_iid>"
       "</item></item_delete_response>",
       R"({"item_delete_response":{"item":{"modified":"2013-06-01 10:00:00","num_iid":5001}}})"},
      {"list and entities",
       "<items_onsale_get_response><items list=\"true\"><item><outer_id>007</outer_id><title>A &amp; "
       "&quot;B&quot;"
       "</title></item><item><outer_id>LMR1</outer_id></item></items><total_results>2</total_results>"
       "</items_onsale_get_response>",
       R"({"items_onsale_get_response":{"items":{"item":[{"outer_id":"007","title":"A & \"B\""},{"outer_id":"LMR1"}]},"total_results":2}})"},
      {"empty list",
       "<items_onsale_get_response><items list=\"true\"/><total_results>0</total_results>"
       "</items_onsale_get_response>",
       R"({"items_onsale_get_response":{"items":{},"total_results":0}})"},
      {"not xml", "Bad Gateway", "Bad Gateway"},
  };
  // The row's name is streamed into the failure message, so a failing row can be told apart within
  // the one loop.
  for (const Case& c : cases) EXPECT_EQ(TopXmlToJson(c.xml), c.json) << c.name;
}

}  // namespace
}  // namespace lumora::sandbox
