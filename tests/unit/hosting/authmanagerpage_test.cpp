// Reading the authorisation manager's pages: entries, the form token, the cancel reply and
// the scan over pages.

#include <gtest/gtest.h>

#include <QStringList>

#include "common/web/authmanager.h"

namespace lumora {
namespace {

// Builds one J_Authapp item. Both quotes of the href are the chosen quote (%6), so with u'\'' the
// link reads appkey=21436587' and the key must end at the quote. The spans give the days, hours
// and minutes left.
QString Entry(const QString& id, const QString& key, const QString& days, const QString& hours,
              const QString& minutes, QChar quote = u'"') {
  return QStringLiteral(
             "<li class=\"J_Authapp\" data-id=\"%1\"><div><a href=%6/container/transform?appkey=%2%6>"
             "App</a></div><div>剩余 <span class=\"day\">%3</span>天<span class=\"hour\">%4</span>"
             "小时<span class=\"minute\">%5</span>分钟</div></li>\n")
      .arg(id, key, days, hours, minutes, quote);
}

// The third item has no spans and no link, so its key comes out empty and its times come out zero.
TEST(AuthManagerPage, ReadsEveryEntryWithItsIdKeyAndTimeLeft) {
  const QString page = QStringLiteral("<ul>") + Entry("100101", "12000101", "200", "2", "0") +
                       Entry("213579", "21436587", "14", "23", "59", u'\'') +
                       // An entry without the time spans and without a link.
                       QStringLiteral("<li class=\"J_Authapp\" data-id=\"100103\"><p>物流宝</p></li></ul>");
  const QList<TTOPAuthApp> apps = ReadAuthManagerPage(page);
  ASSERT_EQ(apps.size(), 3);
  EXPECT_EQ(apps[0].AppId, "100101");
  EXPECT_EQ(apps[0].AppKey, "12000101");
  EXPECT_EQ(apps[0].Days, 200);
  EXPECT_EQ(apps[1].AppId, "213579");
  EXPECT_EQ(apps[1].AppKey, "21436587") << "the link's single quote ends the key";
  EXPECT_EQ(apps[1].Days, 14);
  EXPECT_EQ(apps[1].Hours, 23);
  EXPECT_EQ(apps[1].Minutes, 59);
  EXPECT_EQ(apps[2].AppId, "100103");
  EXPECT_TRUE(apps[2].AppKey.isEmpty());
  EXPECT_EQ(apps[2].Days, 0) << "the next entry's spans are not this one's";
}

// The page holds an unclosed J_Authapp item with single-quoted attributes and an unclosed J_Other
// item. The reader must return no entry for either one.
TEST(AuthManagerPage, OtherListItemsAreNoEntries) {
  EXPECT_TRUE(ReadAuthManagerPage(QStringLiteral("<li class='J_Authapp' data-id='1'>"
                                                 "<li class=\"J_Other\" data-id=\"2\">"))
                  .isEmpty());
}

// The token is found with either quote style and with its attributes in any order. Another input's
// value is never taken, and the name appearing outside an input tag gives an empty token.
TEST(AuthManagerPage, FindsTheFormToken) {
  struct Case {
    const char* page;
    const char* token;
  } cases[] = {
      {R"(<input type="hidden" name="_tb_token_" value="a+b/c==">)", "a+b/c=="},
      {R"(<input type='hidden' name='_tb_token_' value='x1'>)", "x1"},
      {R"(<input value="v2" name="_tb_token_" type="hidden">)", "v2"},
      {R"(<input name="other" value="no"><input name="_tb_token_" value="yes">)", "yes"},
      {R"(<input name="other" value="no">)", ""},
      {R"(<p>_tb_token_ value="no"</p>)", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadTbToken(QString::fromUtf8(c.page)), QString::fromUtf8(c.token)) << c.page;
}

// Only a quoted "state" key with the value 1 confirms the cancel, and spaces may follow the colon.
// The value 10 fails, so the digit must end there. The last row shows that the match is made on
// the text itself, not on parsed JSON.
TEST(AuthManagerPage, OnlyStateOneConfirmsTheCancel) {
  struct Case {
    const char* reply;
    bool done;
  } cases[] = {
      {R"({"state":1})", true},
      {R"({"state": 1,"message":"ok"})", true},
      {R"({"state":0})", false},
      {R"({"state":10})", false},
      {R"({state:1})", false},
      {"", false},
      {R"({"message":"state":1})", true},
  };
  for (const Case& c : cases) EXPECT_EQ(AuthCancelSucceeded(QString::fromUtf8(c.reply)), c.done) << c.reply;
}

// The scan over pages: which pages it asks for and what it finds.
TEST(AuthManagerPage, TheScanStopsAtTheEntryAnEmptyPageOrThePageLimit) {
  const QString other = Entry("100101", "1", "200", "0", "0");
  // The entry being searched for, with 9 days left, so a found result can be told apart from the
  // other entries.
  const QString own = Entry("213579", "21436587", "9", "0", "0");
  struct Case {
    const char* name;
    QStringList pages;  // page n is pages[n - 1]; missing pages are empty
    int asked;
    bool found;
  } cases[] = {
      {"on the first page", {own + other}, 1, true},
      {"on the second page", {other + other, other + own, other}, 2, true},
      {"not listed, then an empty page", {other, other}, 3, false},
      {"never beyond the fourth page", {other, other, other, other, own}, 4, false},
      {"no entries at all", {QStringLiteral("<html>login</html>")}, 1, false},
  };
  for (const Case& c : cases) {
    int asked = 0;
    // The callback counts its calls and checks that pages are asked for as 1, 2, 3 in turn. A page
    // past the end of the list comes back empty.
    const auto app = FindAuthApp("213579", [&](int page) {
      ++asked;
      EXPECT_EQ(page, asked) << c.name;
      return page <= c.pages.size() ? c.pages[page - 1] : QString();
    });
    // In the "not listed" row, pages 1 and 2 hold other entries and page 3 is empty, so three
    // pages are asked for. In the last row, a page with no entries ends the scan after one
    // request. The own entry on page 5 is never seen, because the scan stops after page 4.
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(app.has_value(), c.found) << c.name;
    if (app) {
      // A found app carries its own entry's values, here 9 days.
      EXPECT_EQ(app->Days, 9) << c.name;
    }
  }
}

}  // namespace
}  // namespace lumora
