/*
 * Runs a table of inputs through two entity decoders. DecodeBasicEntities handles only the
 * lower-case names lt, gt, amp, apos, quot and mdash. DecodeHtmlEntities also handles &nbsp; and
 * decimal references, while hex references are left alone. Both need the semicolon and make a
 * single pass, so &amp;lt; becomes &lt; and stops there. Unknown or upper-case names stay as
 * written, and a reference wraps at 16 bits, so 65601 - 65536 = 65 gives "A".
 */
#include <gtest/gtest.h>

#include "common/top/itemmodel.h"
#include "fixture.h"

namespace lumora {
namespace {

struct EntityCase {
  const char* name;
  QString input;
  QString basic;  // DecodeBasicEntities
  QString html;   // DecodeHtmlEntities
};

TEST(DecodeEntities, Table) {
  const EntityCase cases[] = {
      {"no entity", u"纯棉 T恤"_qs, u"纯棉 T恤"_qs, u"纯棉 T恤"_qs},
      {"the basic set", "&lt;a&gt;&amp;&apos;&quot;", "<a>&'\"", "<a>&'\""},
      {"em dash between letters", "x&mdash;y", u"x—y"_qs, u"x—y"_qs},
      {"ampersand, decimal reference, nbsp", "A&amp;B&#65;&nbsp;C", "A&B&#65;&nbsp;C", "A&BA C"},
      {"replacement is not scanned again", "&amp;lt;", "&lt;", "&lt;"},
      {"names are lower case", "&LT;&Amp;", "&LT;&Amp;", "&LT;&Amp;"},
      {"unknown entity stays", "&copy;&hellip;", "&copy;&hellip;", "&copy;&hellip;"},
      {"bare ampersands", "a & b &", "a & b &", "a & b &"},
      {"ampersand right before an entity", "&&gt;", "&>", "&>"},
      {"entity without semicolon", "&lt &nbsp", "&lt &nbsp", "&lt &nbsp"},
      {"reference to a CJK character", "&#20013;&#25991;", "&#20013;&#25991;", u"中文"_qs},
      {"reference without digits", "&#;&#x41;", "&#;&#x41;", "&#;&#x41;"},
      {"reference without semicolon", "&#65 &#66", "&#65 &#66", "&#65 &#66"},
      {"reference at the end", "a&#", "a&#", "a&#"},
      {"reference wraps at 16 bits", "&#65601;", "&#65601;", "A"},
  };
  // The trace puts the row name on both expectations, so a failure shows which decoder and which
  // row failed.
  for (const EntityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeBasicEntities(c.input), c.basic);
    EXPECT_EQ(DecodeHtmlEntities(c.input), c.html);
  }
}

}  // namespace
}  // namespace lumora
