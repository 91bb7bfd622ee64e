// Reading the replies of the account calls: the rules for odd and missing elements.

#include <gtest/gtest.h>

#include "common/platform/accountcalls.h"
#include "common/text/datetime.h"

namespace lumora {
namespace {

// Wraps the given elements in an envelope with status 1 and empty tips, so each case below
// supplies only the fields it tests.
QString Reply(const QString& elements) {
  return QStringLiteral("<lumora><status>1</status><tips></tips>") + elements + QStringLiteral("</lumora>");
}

TEST(UserInfoReply, ProfileFlagSexAndNumbers) {
  struct Case {
    const char* name;
    QString elements;
    bool profileComplete;
    quint8 sex;
    int supplier;
    double balance;
    int cart;
  };
  // Each case gives the elements and the values expected after reading. Tag names match in any
  // case, and "<N>Y</N>" still sets the flag. The flag is true only for a bare Y or y, with no
  // blanks. Supplier and cart count are read with blanks trimmed (" 3 " gives 3), but Sex is not
  // (" 1" gives 0). A number outside the accepted range, such as Sex 3, or text that is not a
  // number, gives 0.
  const Case cases[] = {
      {"uppercase Y", "<n>Y</n><s>1</s><su>1</su><b>12.50</b><cc>4</cc>", true, 1, 1, 12.5, 4},
      {"lowercase y", "<n>y</n><s>2</s><su> 3 </su><b>0.01</b><cc> 2</cc>", true, 2, 3, 0.01, 2},
      {"tag in capitals", "<N>Y</N>", true, 0, 0, 0, 0},
      {"N", "<n>N</n><s>0</s>", false, 0, 0, 0, 0},
      {"blank around Y", "<n> Y</n><s> 1</s>", false, 0, 0, 0, 0},
      {"everything absent", "", false, 0, 0, 0, 0},
      {"not numbers", "<s>男</s><su>abc</su><b>1,000.00</b><cc>x</cc>", false, 0, 0, 0, 0},
      {"sex out of range", "<s>3</s>", false, 0, 0, 0, 0},
  };
  // The loop fills every field with a value no case expects. A result of 0 or false for an absent
  // or unreadable element therefore shows that the reader resets the field rather than keeping it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUserInfo user;
    user.Sex = 2;
    user.Supplier = 9;
    user.Balance = 99;
    // Presetting the flag to the opposite of the expected value makes every case prove that the
    // reader wrote it.
    user.ProfileComplete = !c.profileComplete;
    int cart = 77;
    ReadUserInfoReply(Reply(c.elements), user, cart);
    EXPECT_EQ(user.ProfileComplete, c.profileComplete);
    EXPECT_EQ(user.Sex, c.sex);
    EXPECT_EQ(user.Supplier, c.supplier);
    EXPECT_DOUBLE_EQ(user.Balance, c.balance);
    EXPECT_EQ(cart, c.cart);
  }
}

// Text fields keep their blanks as sent (" 42", "王 五 "). Wangwang goes through a code page. Only
// its start is compared, because the test does not fix what replaces the character GBK lacks.
TEST(UserInfoReply, TextsAreTakenUntrimmedAndWangwangPassesTheCodePage) {
  TUserInfo user;
  int cart = 0;
  ReadUserInfoReply(Reply(QStringLiteral("<o> 42</o><r>王 五 </r><w>店主€😀</w><z>139</z><a>杭州</a>")), user,
                    cart);
  EXPECT_EQ(user.UserId, QByteArray(" 42"));
  EXPECT_EQ(user.RealName, QStringLiteral("王 五 "));
  EXPECT_EQ(user.Mobile, QByteArray("139"));
  EXPECT_EQ(user.City, QStringLiteral("杭州"));
  // GBK has the Chinese letters and the euro sign, but no emoji.
  EXPECT_TRUE(user.Wangwang.startsWith(QStringLiteral("店主€"))) << user.Wangwang.toStdString();
  EXPECT_FALSE(user.Wangwang.contains(QStringLiteral("😀")));
}

// The preset sign-up time is replaced only by a full date and time. A value with two number groups
// and an absent element both leave the 2010 value in place.
TEST(UserInfoReply, SignUpTimeIsKeptWhenTheReplyHasNoDate) {
  TDateTime before = 0;
  ASSERT_TRUE(EncodeDateTime(2010, 1, 2, 3, 4, 5, 0, before));
  TDateTime expected = 0;
  ASSERT_TRUE(EncodeDateTime(2013, 6, 1, 9, 30, 0, 0, expected));
  struct Case {
    const char* name;
    QString elements;
    TDateTime signUp;
  };
  const Case cases[] = {
      {"a full time", "<t>2013-06-01 09:30:00</t>", expected},
      {"two number groups", "<t>2013-06</t>", before},
      {"absent", "", before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUserInfo user;
    user.SignUpTime = before;
    int cart = 0;
    ReadUserInfoReply(Reply(c.elements), user, cart);
    EXPECT_DOUBLE_EQ(user.SignUpTime, c.signUp);
  }
}

// The comma list "a, b,\"c d\"" gives a, b and c d: blanks after commas are trimmed and a quoted
// item stays whole. An empty element and an absent one both clear a list that held "old".
TEST(ConfigReply, CommaListsAndAbsentElements) {
  TESConfig config;
  config.Paipai = {"old"};
  config.ForbidCategory = {"old"};
  ReadConfigReply(Reply(QStringLiteral("<taobao>a, b,\"c d\"</taobao><forbid_category></forbid_category>")),
                  config);
  EXPECT_EQ(config.Taobao, (QByteArrayList{"a", "b", "c d"}));
  EXPECT_TRUE(config.Paipai.isEmpty());
  EXPECT_TRUE(config.ForbidCategory.isEmpty());

  TESConfig copy;
  // Only Taobao is compared after Assign.
  copy.Assign(config);
  EXPECT_EQ(copy.Taobao, config.Taobao);
}

// Each expected notice is Id, Title, Link, Content. A content holding [url]...[/url] becomes the
// Link, with blanks trimmed, and the Content is left empty even when text surrounds the tag. An
// unclosed [url] stays as plain content. Entities stay as written. Each field ends at the next
// tag, so closing tags are optional. Without both the list start and the list end nothing is read.
// An item without its end stops reading but keeps the items before it.
TEST(NoticeList, ItemsAndTheirFields) {
  struct Case {
    const char* name;
    QString reply;
    QList<TNotice> notices;
  };
  const Case cases[] = {
      {"two items",
       "<list><l><id>1</id><title>A</title><content>text</content></l>"
       "<l><id>2</id><title>B</title><content>[url] http://x/y [/url]</content></l></list>",
       {{"1", "A", "", "text"}, {"2", "B", "http://x/y", ""}}},
      {"closing tags not needed", "<list><l><id>3</id><title>T<content>C</l></list>", {{"3", "T", "", "C"}}},
      {"an entity stays",
       "<list><l><id>4</id><title>A &amp; B</title><content>&lt;b&gt;</content></l></list>",
       {{"4", "A &amp; B", "", "&lt;b&gt;"}}},
      {"url without its end",
       "<list><l><id>5</id><title>T</title><content>[url]http://x</content></l></list>",
       {{"5", "T", "", "[url]http://x"}}},
      {"text around the url",
       "<list><l><id>6</id><title>T</title><content>see [url]http://z[/url]!</content></l></list>",
       {{"6", "T", "http://z", ""}}},
      {"fields stay inside their item",
       "<list><l><id>7</id></l><l><id>8</id><title>X</title></l></list>",
       {{"7", "", "", ""}, {"8", "X", "", ""}}},
      {"no list end", "<list><l><id>1</id><title>A</title></l>", {}},
      {"no list", "<l><id>1</id><title>A</title></l>", {}},
      {"an item without its end stops", "<list><l><id>1</id></l><l><id>2</id></list>", {{"1", "", "", ""}}},
      {"empty list", "<list></list>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNoticeList list;
    ParseNoticeList(Reply(c.reply), list);
    // The size assertion stops a case before the index loop could run past the shorter list.
    ASSERT_EQ(list.size(), c.notices.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(list[i].Id, c.notices[i].Id);
      EXPECT_EQ(list[i].Title, c.notices[i].Title);
      EXPECT_EQ(list[i].Link, c.notices[i].Link);
      EXPECT_EQ(list[i].Content, c.notices[i].Content);
    }
  }
}

}  // namespace
}  // namespace lumora
