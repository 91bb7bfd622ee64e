// The main window's rules without its widgets: the tick marks, the notice rotation, the
// frame's zones, the session-check results and the texts and addresses it builds.
#include "forms/main/mainwindowlogic.h"

#include <gtest/gtest.h>

#include <QTextDocument>
#include <memory>
#include <vector>

#include "common/top/sessioncheck.h"
#include "forms/controls/windowzone.h"

namespace lumora {
namespace {

// A time source the test drives by hand: UtcMs is always 0, so the logic's timing here rests on
// TickMs alone.
class TestClock : public TTimeSource {
 public:
  qint64 UtcMs() const override { return 0; }
  quint32 TickMs() const override { return tick; }
  // The value TickMs returns; each test sets it before every call to stand for the passing
  // milliseconds.
  quint32 tick = 0;
};

// Each row is checked against the state the rows before it left, because a due action moves its
// mark to that row's tick. Traced from 5000: at 15000 exactly 10000 ms have passed, so no notice.
// At 15001 the notice is due and its mark moves there. At 125000 the orders are still not due
// (120000 ms, not more). At 125001 they are due, and at 245001 they are 120000 ms after that, so
// only 245002 refreshes them.
TEST(MainWindowTick, NoticeEveryTenSecondsOrdersEveryTwoMinutes) {
  TestClock clock;
  clock.tick = 5000;
  TMainWindowLogic logic(clock);
  // Both marks start at the clock's current tick, 5000, and every expected row below is measured
  // from there.
  logic.StartMarks();

  struct Step {
    quint32 tick;
    bool notice;
    bool orders;
  };
  // Strictly more than the interval since the last mark; a due action moves only its mark.
  const Step steps[] = {
      {5000 + 1000, false, false},  {5000 + 10000, false, false},  {5000 + 10001, true, false},
      {5000 + 20001, false, false}, {5000 + 20002, true, false},   {5000 + 120000, true, false},
      {5000 + 120001, false, true}, {5000 + 130000, false, false}, {5000 + 130001, true, false},
      {5000 + 240001, true, false}, {5000 + 240002, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "tick " << step.tick);
    clock.tick = step.tick;
    // One Tick reads the clock once and reports which of the two actions are due at that moment.
    const auto work = logic.Tick();
    EXPECT_EQ(work.nextNotice, step.notice);
    EXPECT_EQ(work.refreshOrders, step.orders);
  }
}

// The count starts 4096 ms short of 2^32. At tick 4000 the unsigned difference is 4096 + 4000 =
// 8096, which is not over 10000. At tick 7000 it is 11096, which is over. Comparing the raw counts
// would see 4000 as earlier than the start.
TEST(MainWindowTick, TickCountWrapsAround) {
  TestClock clock;
  clock.tick = 0xFFFFF000u;  // 4096 ms before the count wraps
  TMainWindowLogic logic(clock);
  logic.StartMarks();
  clock.tick = 4000;  // 8096 ms later
  EXPECT_FALSE(logic.Tick().nextNotice);
  clock.tick = 7000;  // 11096 ms later
  EXPECT_TRUE(logic.Tick().nextNotice) << "the elapsed time is the unsigned difference";
}

// NextNoticeIndex advances the rotation over a list of the given size and returns the index to
// show. ShownNoticeIndex reports the index now shown, without advancing. Both give -1 when nothing
// fits.
TEST(NoticeRotation, ThreeNoticesGoRoundAndAnEmptyListHides) {
  TestClock clock;
  TMainWindowLogic logic(clock);
  EXPECT_EQ(logic.NextNoticeIndex(0), -1) << "no notices: the line is hidden";
  EXPECT_EQ(logic.ShownNoticeIndex(0), -1);

  std::vector<int> shown;
  // Seven turns over three notices: 0, 1, 2, then back to 0 and round again, so the seventh shows
  // index 0.
  for (int i = 0; i < 7; ++i) shown.push_back(logic.NextNoticeIndex(3));
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(logic.ShownNoticeIndex(3), 0);
}

// The rotation keeps only an index, so each call is judged against the list size passed at that
// moment.
TEST(NoticeRotation, ShrunkListStartsOverAndClickOutsideDoesNothing) {
  TestClock clock;
  TMainWindowLogic logic(clock);
  // Three turns over five notices leave index 2 shown.
  for (int i = 0; i < 3; ++i) logic.NextNoticeIndex(5);
  EXPECT_EQ(logic.ShownNoticeIndex(5), 2);
  // The list shrank to two notices while the third was shown: a click finds nothing ...
  EXPECT_EQ(logic.ShownNoticeIndex(2), -1);
  // ... and the next turn starts over at the first.
  EXPECT_EQ(logic.NextNoticeIndex(2), 0);
  EXPECT_EQ(logic.ShownNoticeIndex(2), 0);
}

// NoticeLineClick turns the shown index into an action. An address, if present, is opened; else
// the notice's page is opened by its id; else nothing happens.
TEST(NoticeClick, OpensTheShownNoticesLinkElseItsPageElseNothing) {
  using TOpen = TMainWindowLogic::TNoticeClick::TOpen;
  // The third field is the address and the fourth the text, as the expected results below bear
  // out: n1 has only an address, n2 only a text, n3 both.
  const TNoticeList notices = {
      {"n1", "with a link", "https://example.test/n1", ""},
      {"n2", "with a text", "", "the text"},
      {"n3", "link and text", "https://example.test/n3", "more"},
  };
  struct Case {
    const char* name;
    int turns;     // notices shown before the click
    int listSize;  // the list's size at the click
    TOpen open;
    QString target;
  };
  // Turns count from the first notice. Two turns show index 1, which is n2 with no address, so its
  // page opens with target "n2". Four turns wrap back to n1.
  const Case cases[] = {
      {"nothing shown yet", 0, 3, TOpen::Nothing, ""},
      {"a notice that points somewhere opens its address", 1, 3, TOpen::Link, "https://example.test/n1"},
      {"a notice with a text opens its page", 2, 3, TOpen::NoticePage, "n2"},
      {"the address wins over the text", 3, 3, TOpen::Link, "https://example.test/n3"},
      {"round again", 4, 3, TOpen::Link, "https://example.test/n1"},
      {"the shown notice left the list", 3, 2, TOpen::Nothing, ""},
      {"the list emptied", 1, 0, TOpen::Nothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;
    TMainWindowLogic logic(clock);
    // The turns always run over all three notices, but the click sees only the first listSize.
    // After three turns index 2 is shown, which a two-item list lacks, so the click finds nothing.
    for (int i = 0; i < c.turns; ++i) logic.NextNoticeIndex(notices.size());
    const auto click = logic.NoticeLineClick(notices.mid(0, c.listSize));
    EXPECT_EQ(click.open, c.open);
    EXPECT_EQ(click.target, c.target);
  }
  // The icon's action is static and independent of the rotation; its empty target means the whole
  // list rather than one notice.
  const auto icon = TMainWindowLogic::NoticeIconClick();
  EXPECT_EQ(icon.open, TOpen::NoticePage) << "the icon opens the list of notices";
  EXPECT_TRUE(icon.target.isEmpty());
}

// For a 1002 by 682 window, the resizing edge is the single outermost pixel: column 0 and 1001,
// row 0 and 681. The caption band is rows 0 to 32, with 33 passed as its height. When maximised
// there are no edges, so (0, 0) falls in the caption band and the border pixels are client.
TEST(WindowZoneAt, BorderCornersCaptionAndClient) {
  const QSize window(1002, 682);
  struct Case {
    const char* name;
    QPoint point;
    bool maximized;
    TWindowZone zone;
  };
  const Case cases[] = {
      {"top left corner", {0, 0}, false, TWindowZone::TopLeft},
      {"bottom right corner", {1001, 681}, false, TWindowZone::BottomRight},
      {"top right corner", {1001, 0}, false, TWindowZone::TopRight},
      {"bottom left corner", {0, 681}, false, TWindowZone::BottomLeft},
      {"left column", {0, 300}, false, TWindowZone::Left},
      {"top row", {500, 0}, false, TWindowZone::Top},
      {"right column", {1001, 300}, false, TWindowZone::Right},
      {"bottom row", {500, 681}, false, TWindowZone::Bottom},
      {"top band", {500, 20}, false, TWindowZone::Caption},
      {"last row of the top band", {500, 32}, false, TWindowZone::Caption},
      {"below the top band", {500, 33}, false, TWindowZone::Client},
      {"second column is inside", {1, 300}, false, TWindowZone::Client},
      {"maximised: the corner moves", {0, 0}, true, TWindowZone::Caption},
      {"maximised: no resizing edge", {0, 300}, true, TWindowZone::Client},
      {"maximised: the bottom row is client", {500, 681}, true, TWindowZone::Client},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowZoneAt(c.point, window, c.maximized, 33), c.zone);
  }
}

// Always three decimals, rounded (12.3456 gives 12.346), with the sign kept for negatives.
TEST(MainWindowTexts, BalanceHasThreeDecimals) {
  struct Case {
    double balance;
    const char* text;
  };
  const Case cases[] = {
      {0, "0.000"}, {1000, "1000.000"}, {12.3456, "12.346"}, {0.5, "0.500"}, {-3.25, "-3.250"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BalanceText(c.balance), QString::fromLatin1(c.text));
  }
}

// The arguments are host, account, pass, notice id and a millisecond value sent as r. An empty id
// leaves the id parameter out entirely, as the second case shows. Every value is percent-encoded,
// with a space as '+' and non-Latin text as UTF-8 bytes. This means '&', '=' and '#' inside a
// value cannot start a new parameter or a fragment.
TEST(MainWindowTexts, NoticePageForOneNoticeOrTheList) {
  EXPECT_EQ(
      NoticePageUrl(QStringLiteral("127.0.0.1:8080"), "dealer@example.com", "0123abcd", QStringLiteral("7"),
                    1370000000123),
      QStringLiteral("http://127.0.0.1:8080/html/notice.jsp?username=dealer@example.com&pass=0123abcd&id=7"
                     "&r=1370000000123"));
  EXPECT_EQ(NoticePageUrl(QStringLiteral("h"), "u", "p", QString(), 5),
            QStringLiteral("http://h/html/notice.jsp?username=u&pass=p&r=5"));
  // A name or an id from outside cannot add or replace parameters.
  EXPECT_EQ(
      NoticePageUrl(QStringLiteral("h"), "a&pass=x#", "p", QStringLiteral("7&username=b 开"), 5),
      QStringLiteral(
          "http://h/html/notice.jsp?username=a%26pass%3Dx%23&pass=p&id=7%26username%3Db+%E5%BC%80&r=5"));
}

// The prefix and the suffix are joined as given, and only the name is encoded. '*', '.', '_' and
// '-' stay as they are, '/' is encoded, a space becomes '+' and Chinese characters become
// percent-encoded UTF-8.
TEST(MainWindowTexts, WebSearchEncodesTheNameAsUtf8) {
  EXPECT_EQ(
      WebSearchUrl(QStringLiteral("https://s.example/?q="), QStringLiteral("Lumora"), QStringLiteral("&x=1")),
      QStringLiteral("https://s.example/?q=Lumora&x=1"));
  EXPECT_EQ(WebSearchUrl(QStringLiteral("q="), QStringLiteral("开店 a*b.c_d-e/f"), QString()),
            QStringLiteral("q=%E5%BC%80%E5%BA%97+a*b.c_d-e%2Ff"));
}

// ApplySessionCheck returns whether the renewed session must be uploaded. It acts only when the
// checked session equals the shop's current one. A result for any other session, here "older",
// leaves the state Unknown and the stored values untouched.
TEST(SessionCheckResult, JudgesOnlyTheSessionItCheckedAndStoresARenewedOne) {
  const QDateTime now = QDateTime::currentDateTime();
  const TTOPParam old{"old-session", "old-refresh", now.addSecs(-60), now.addDays(20)};
  const TTOPParam renewed{"new-session", "new-refresh", now.addDays(1), now.addDays(30)};
  struct Case {
    const char* name;
    QByteArray checked;
    int result;
    quint8 state;     // the shop's state afterwards
    bool upload;      // the renewed session goes to the platform
    bool renewedNow;  // the shop holds the renewed values
  };
  const Case cases[] = {
      {"valid", "old-session", tscValid, ShopSessionValid, false, false},
      {"renewed: stored and uploaded", "old-session", tscRefreshed, ShopSessionValid, true, true},
      {"refused", "old-session", tscExpired, ShopSessionNeedsAuthorisation, false, false},
      {"a check of an older session changes nothing", "older", tscRefreshed, ShopSessionUnknown, false,
       false},
      {"nor does its refusal", "older", tscExpired, ShopSessionUnknown, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh shop per case, so the stored session always starts as "old-session" and no case sees
    // another's changes.
    TMyTaobaoShop shop;
    shop.Nick = QStringLiteral("shop");
    shop.TOPParam = old;
    shop.SessionState = ShopSessionUnknown;
    EXPECT_EQ(ApplySessionCheck(shop, c.checked, c.result, renewed), c.upload);
    EXPECT_EQ(shop.SessionState, c.state);
    EXPECT_EQ(shop.TOPParam.Session, c.renewedNow ? renewed.Session : old.Session);
    EXPECT_EQ(shop.TOPParam.RefreshToken, c.renewedNow ? renewed.RefreshToken : old.RefreshToken);
    EXPECT_EQ(shop.TOPParam.RefreshExpires, c.renewedNow ? renewed.RefreshExpires : old.RefreshExpires);
  }
}

// A check is keyed by the shop's nick without regard to letter case. A second Begin for a running
// check returns false until End is called, under any spelling of the same nick.
TEST(SessionCheckResult, OneCheckPerShopAtATime) {
  TMainWindowLogic logic;
  EXPECT_TRUE(logic.BeginSessionCheck(QStringLiteral("Shop")));
  EXPECT_FALSE(logic.BeginSessionCheck(QStringLiteral("shop"))) << "the same shop in another letter case";
  EXPECT_TRUE(logic.BeginSessionCheck(QStringLiteral("other")));
  logic.EndSessionCheck(QStringLiteral("SHOP"));
  EXPECT_TRUE(logic.BeginSessionCheck(QStringLiteral("shop"))) << "ended: the next check may start";
}

// Eleven digits count as a bound phone and give the unbind caption; ten digits or an empty record
// give the bind caption. For the card, only "Y" counts as bound.
TEST(MainWindowTexts, SecurityMenuCaptionsFollowTheRecord) {
  EXPECT_EQ(MobileMenuCaption("13912345678"), QStringLiteral("解绑手机"));
  EXPECT_EQ(MobileMenuCaption("1391234567"), QStringLiteral("绑定手机"));
  EXPECT_EQ(MobileMenuCaption(""), QStringLiteral("绑定手机"));
  EXPECT_EQ(SafeCardMenuCaption("Y"), QStringLiteral("解绑密保卡"));
  EXPECT_EQ(SafeCardMenuCaption("N"), QStringLiteral("绑定密保卡"));
  EXPECT_EQ(SafeCardMenuCaption(""), QStringLiteral("绑定密保卡"));
}

TEST(MainWindowTexts, OutsideTextsShowAsTheyAre) {
  // Each '&' is doubled so Qt shows it literally instead of taking it as a shortcut marker; "&&"
  // becomes "&&&&".
  EXPECT_EQ(MenuCaption(QStringLiteral("A&B && C")), QStringLiteral("A&&B &&&& C"));
  // A hint that Qt would take for markup shows its text literally; any other stays.
  for (const char* text : {"<b>x</b> & y", "<img src=\"file:///a\">", "plain & simple", "a < b"}) {
    SCOPED_TRACE(text);
    const QString original = QString::fromUtf8(text);
    const QString hint = PlainToolTip(original);
    QTextDocument shown;
    // The hint is shown the way Qt's automatic text format would choose: as HTML if it looks like
    // markup, else as plain text. Either way the visible text must equal the original.
    Qt::mightBeRichText(hint) ? shown.setHtml(hint) : shown.setPlainText(hint);
    EXPECT_EQ(shown.toPlainText(), original) << hint.toStdString();
  }
  EXPECT_EQ(PlainToolTip(QStringLiteral("plain & simple")), QStringLiteral("plain & simple"));
}

// ShopToSwitchTo returns the chosen shop only when it is in the list and differs from the current
// one. An empty nick or one no longer in the list gives null.
TEST(CurrentShopRule, SwitcherChoosesOnlyAnotherBoundShop) {
  TMyTaobaoShopList shops;
  for (const char* nick : {"a", "b"}) {
    auto shop = std::make_unique<TMyTaobaoShop>();
    shop->Nick = QString::fromLatin1(nick);
    shops.Add(std::move(shop));
  }
  const TMyTaobaoShop* b = ShopToSwitchTo(shops, QStringLiteral("b"), QStringLiteral("a"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Nick, QStringLiteral("b"));
  EXPECT_EQ(ShopToSwitchTo(shops, QStringLiteral("a"), QStringLiteral("a")), nullptr) << "already current";
  EXPECT_EQ(ShopToSwitchTo(shops, QString(), QStringLiteral("a")), nullptr) << "an entry without a shop";
  EXPECT_EQ(ShopToSwitchTo(shops, QStringLiteral("gone"), QStringLiteral("a")), nullptr)
      << "unbound meanwhile";
}

// A current nick found in the list is kept with its own spelling ("SHOP" for a shop stored as
// "Shop"). Otherwise the first default shop is chosen (b before c), else the first shop, and an
// empty list yields an empty nick.
TEST(CurrentShopRule, KeepsABoundShopElseDefaultElseFirst) {
  struct Shop {
    const char* nick;
    bool isDefault;
  };
  struct Case {
    const char* name;
    std::vector<Shop> shops;
    QString current;
    QString chosen;
  };
  const Case cases[] = {
      {"bound current stays", {{"a", false}, {"b", true}}, "a", "a"},
      {"bound current in another letter case stays as it is", {{"Shop", false}}, "SHOP", "SHOP"},
      {"none yet: the default shop", {{"a", false}, {"b", true}, {"c", true}}, "", "b"},
      {"current unbound: the default shop", {{"a", false}, {"b", true}}, "gone", "b"},
      {"no default: the first shop", {{"a", false}, {"b", false}}, "gone", "a"},
      {"no shops: none", {}, "gone", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMyTaobaoShopList shops;
    for (const Shop& s : c.shops) {
      auto shop = std::make_unique<TMyTaobaoShop>();
      shop->Nick = QString::fromUtf8(s.nick);
      shop->IsDefault = s.isDefault;
      shops.Add(std::move(shop));
    }
    EXPECT_EQ(ChooseCurrentShop(shops, c.current), c.chosen);
  }
}

// UpdateFor maps each notification to the one part of the window it refreshes, or to Nothing.
TEST(NotificationDispatch, EachChangeUpdatesItsPartAndNoOther) {
  using U = TMainWindowUpdate;
  // Every notification there is, in order.
  const std::pair<TMulticastMessageType, U> table[] = {
      {mmtBalanceChanged, U::Balance},
      {mmtUserInfoChanged, U::UserInfo},
      {mmtUserMobileChanged, U::MobileCaption},
      {mmtDigitCertChanged, U::Nothing},
      {mmtSafeCardChanged, U::SafeCardCaption},
      {mmtCategorysChanged, U::Nothing},
      {mmtMyShopsChanged, U::Shops},
      {mmtCurrentShopChanged, U::CurrentShop},
      {mmtCartChanged, U::Nothing},
      {mmtSoftConfigChanged, U::Nothing},
      {mmtIssueItemsChanged, U::Nothing},
      {mmtAskIssueItem, U::IssueItem},
      {mmtAskPostUserInfo, U::AccountTab},
      {mmtShowSupplierOrder, U::SupplierOrders},
      {mmtShowDealerOrder, U::DealerOrders},
      {mmtTaobaoItemDeleted, U::Nothing},
      {mmtOrderChanged, U::Nothing},
  };
  int ordinal = 0;
  for (const auto& [type, update] : table) {
    SCOPED_TRACE(testing::Message() << "notification " << int(type));
    // The running ordinal demands that the table lists the enum values 0, 1, 2 and so on with no
    // gap or reordering.
    EXPECT_EQ(int(type), ordinal++) << "the table lists every notification in order";
    EXPECT_EQ(UpdateFor(type), update);
  }
  // Together with the loop, this ties the table's length to mmtOrderChanged's value.
  EXPECT_EQ(ordinal, int(mmtOrderChanged) + 1);
}

}  // namespace
}  // namespace lumora
