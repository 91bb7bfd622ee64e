// The page bridge without a browser: what a navigation address makes of each window, the
// refusals (foreign pages and frames, script in a callback name, openurl to a file), the
// parameters' decoding, and the texts the client puts into scripts and page addresses.

#include "forms/dealer/pagebridge.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "forms/dealer/pagescript.h"

namespace lumora {
namespace {

// Platform hosts as host and port; the host is matched without case, as the LUMORA.example row
// shows, and port 80 also matches an address that names no port.
const std::vector<TPlatformHost> kHosts = {{QStringLiteral("127.0.0.1"), 8081},
                                           {QStringLiteral("Lumora.Example"), 80}};
// The page most commands come from: a platform page on the first host, in the main frame.
const QUrl kPage(QStringLiteral("http://127.0.0.1:8081/html/list.jsp?username=d&pass=p&r=1"));

// Writes down every command as a line.
class TRecorder : public TPageBridgeHandler {
 public:
  void GoList() override { lines << QStringLiteral("golist"); }
  void GoCart() override { lines << QStringLiteral("gocart"); }
  // An absent balance prints as "-", so the table tells a missing or refused number apart from any
  // real amount.
  void GoOrder(std::optional<double> balance) override {
    lines << QStringLiteral("goorder ") + (balance ? QString::number(*balance) : QStringLiteral("-"));
  }
  void UpCart(int count) override { lines << QStringLiteral("upcart %1").arg(count); }
  void ToSell(const QByteArray& codes) override {
    lines << QStringLiteral("tosell ") + QString::fromUtf8(codes);
  }
  void BatchSell() override { lines << QStringLiteral("batchsell"); }
  // Width and height print as WxH and the maximize and minimize flags as max and min, empty when
  // off, so one line shows every field of the request.
  void OpenUrl(const TOpenUrlRequest& r) override {
    lines << QStringLiteral("openurl %1|%2|%3x%4|%5%6")
                 .arg(r.Url, r.Title)
                 .arg(r.Width)
                 .arg(r.Height)
                 .arg(r.Maximize ? QStringLiteral("max") : QString())
                 .arg(r.Minimize ? QStringLiteral("min") : QString());
  }
  // Parameters print as name=value joined by &, in the order the request holds them, which shows
  // both which were kept and their decoded form.
  void Request(const TPageTOPRequest& r) override {
    QStringList params;
    for (qsizetype i = 0; i < r.Names.size(); ++i)
      params << QString::fromUtf8(r.Names[i]) + u'=' + QString::fromUtf8(r.Values[i]);
    lines
        << QStringLiteral("request %1 %2 %3").arg(QString::fromUtf8(r.Method), r.Callback, params.join(u'&'));
  }
  void EditOrder(const QString& id) override { lines << QStringLiteral("editorder ") + id; }
  void Close() override { lines << QStringLiteral("close"); }
  void Supply(const QString& id) override { lines << QStringLiteral("supply ") + id; }
  void GoPurchase() override { lines << QStringLiteral("gopurchase"); }
  QStringList lines;
};

using O = TPageBridge::TOutcome;

// One navigation: the window that sees it, the address, the outcome expected and the single line
// the handler should log.
struct TCase {
  const char* name;
  TBridgeWindow window;
  const char* address;
  O outcome;
  const char* line;  // what the handler heard, "" for nothing
};

// Command names match without case. A known command with a missing or malformed parameter, or one
// the window does not take, is Ignored and calls nothing; an address off the platform hosts or not
// on http is Refused; an address with no fragment or an empty one is NotACommand and left to load.
const TCase kCases[] = {
    // commands and their parameters
    {"golist", TBridgeWindow::Dealer, "http://127.0.0.1:8081/html/list.jsp#do=golist", O::Done, "golist"},
    {"name without case", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=GoCart", O::Done, "gocart"},
    {"TOSELL two codes", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=TOSELL&id=LMR100002,LMR100003",
     O::Done, "tosell LMR100002,LMR100003"},
    {"tosell empty id", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=tosell&id=", O::Ignored, ""},
    {"goorder balance", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=goorder&balance=88.50", O::Done,
     "goorder 88.5"},
    {"goorder negative", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=goorder&balance=-1", O::Done,
     "goorder -"},
    {"goorder no number", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=goorder&balance=abc", O::Done,
     "goorder -"},
    {"upcart ends at ?", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=upcart&count=3?from=list",
     O::Done, "upcart 3"},
    {"upcart no number", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=upcart&count=three", O::Ignored,
     ""},
    {"batchsell", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=batchsell", O::Done, "batchsell"},
    {"openurl defaults", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/"
     "x#do=openurl&url=http%3A%2F%2Fa.test%2Fp%3Fq%3D1%26r%3D2&title=%E5%85%AC%E5%91%8A",
     O::Done, "openurl http://a.test/p?q=1&r=2|公告|560x400|"},
    {"openurl sizes and buttons", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=openurl&url=https%3A%2F%2Fa.test%2F&width=600&height=abc&winmax=1&winmin=0",
     O::Done, "openurl https://a.test/||600x400|max"},
    {"openurl file refused", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=openurl&url=file%3A%2F%2F%2Fetc%2Fpasswd", O::Ignored, ""},
    {"openurl javascript refused", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=openurl&url=javascript%3Aalert(1)", O::Ignored, ""},
    {"request", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/"
     "x#do=request&method=taobao.items.onsale.get&callback=page.onTop&fields=num_iid,title"
     "&q=%E4%B8%AD%26x",
     O::Done, "request taobao.items.onsale.get page.onTop fields=num_iid,title&q=中&x"},
    {"request drops system parameters", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=request&method=taobao.item.get&callback=cb&session=stolen&app_key=1&sign=x"
     "&format=xml&num_iid=5",
     O::Done, "request taobao.item.get cb num_iid=5"},
    {"request without callback", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=request&method=taobao.items.onsale.get", O::Ignored, ""},
    {"request with script as callback", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=request&method=taobao.items.onsale.get&callback=x)%3Balert(1)%3B%2F%2F",
     O::Ignored, ""},
    {"request callback raw", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=request&method=m&callback=x);alert(1);//", O::Ignored, ""},
    {"request without method", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=request&callback=cb",
     O::Ignored, ""},
    {"editorder", TBridgeWindow::WebBrowser, "http://127.0.0.1:8081/x#do=editorder&orderid=20130601001",
     O::Done, "editorder 20130601001"},
    {"close", TBridgeWindow::WebBrowser, "http://127.0.0.1:8081/x#do=close", O::Done, "close"},
    {"supply", TBridgeWindow::ShopManagement, "http://127.0.0.1:8081/x#do=supply&id=123456789012", O::Done,
     "supply 123456789012"},
    {"supply short id", TBridgeWindow::ShopManagement, "http://127.0.0.1:8081/x#do=supply&id=1234567890",
     O::Ignored, ""},
    {"gopurchase", TBridgeWindow::ShopManagement, "http://127.0.0.1:8081/x#do=gopurchase", O::Done,
     "gopurchase"},
    // which window takes what
    {"dealer does not close", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=close", O::Ignored, ""},
    {"browser has no tabs", TBridgeWindow::WebBrowser, "http://127.0.0.1:8081/x#do=golist", O::Ignored, ""},
    {"supplier cannot sell", TBridgeWindow::Supplier, "http://127.0.0.1:8081/x#do=tosell&id=LMR1", O::Ignored,
     ""},
    {"supplier upcart", TBridgeWindow::Supplier, "http://127.0.0.1:8081/x#do=upcart&count=2", O::Done,
     "upcart 2"},
    {"unknown command", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=format", O::Ignored, ""},
    {"no do", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#id=LMR100002", O::Ignored, ""},
    // values by whole name, split before decoding, the fragment ends at a blank
    {"id is not xid", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=tosell&xid=LMR9&id=LMR100002",
     O::Done, "tosell LMR100002"},
    {"encoded & stays in the value", TBridgeWindow::Dealer,
     "http://127.0.0.1:8081/x#do=tosell&id=LMR1%26do%3Dclose", O::Done, "tosell LMR1&do=close"},
    {"decoded once", TBridgeWindow::Dealer, "http://127.0.0.1:8081/x#do=tosell&id=LMR%2541", O::Done,
     "tosell LMR%41"},
    // hosts
    {"other port", TBridgeWindow::Dealer, "http://127.0.0.1:9999/x#do=tosell&id=LMR1", O::Refused, ""},
    {"host without case, port 80", TBridgeWindow::Dealer, "http://LUMORA.example/x#do=golist", O::Done,
     "golist"},
    {"another host", TBridgeWindow::Dealer, "http://evil.test/x#do=golist", O::Refused, ""},
    {"data address", TBridgeWindow::Dealer, "data:text/html,x#do=golist", O::Refused, ""},
    // not commands
    {"no fragment", TBridgeWindow::Dealer, "http://127.0.0.1:8081/html/list.jsp?do=golist", O::NotACommand,
     ""},
    {"empty fragment", TBridgeWindow::Dealer, "http://127.0.0.1:8081/html/list.jsp#", O::NotACommand, ""},
};

// Each row gets a new recorder and bridge, so no command from an earlier row can show up in a
// later row's lines.
TEST(PageBridge, Table) {
  // From the openurl rows: width and height default to 560 and 400, a value that is not a number
  // keeps the default, winmax=1 turns maximize on while winmin=0 leaves minimize off, and a url
  // with the file or javascript scheme is Ignored.
  for (const TCase& c : kCases) {
    // From the request rows: method and callback are both required, the callback must be a plain
    // name whether its script arrives raw or percent-encoded, and system parameters such as
    // session, app_key, sign and format are dropped, leaving only the method's own ones in their
    // given order.
    SCOPED_TRACE(c.name);
    // From the parsing rows: a value is looked up by its whole name, so xid does not answer for
    // id; the fragment is split at & and = before percent-decoding, so an encoded & stays inside
    // the value; decoding runs once, so %2541 becomes %41; and upcart's count stops at a ?.
    TRecorder handler;
    // The bridge gets its hosts through a function rather than a fixed list.
    TPageBridge bridge(c.window, handler, [] { return kHosts; });
    // Windows take different sets: the dealer does not close, the browser has no tabs, the
    // supplier cannot sell but can update the cart count, and supply takes the twelve-digit id
    // while the ten-digit one is Ignored.
    const QUrl address(QString::fromUtf8(c.address));
    // Passing kPage as a main-frame page keeps the page check out of this table, so only the
    // address decides the outcome.
    EXPECT_EQ(bridge.Navigation(address, kPage, true), c.outcome);
    EXPECT_EQ(handler.lines.join(u'\n'), QString::fromUtf8(c.line));
    EXPECT_EQ(bridge.AcceptNavigation(address, kPage, true), c.outcome == O::NotACommand)
        << "a command address is always cancelled";
  }
}

TEST(PageBridge, OnlyAPlatformPageInTheMainFrameCommands) {
  // The command address itself is on the platform host, so only the page and the frame decide the
  // outcome.
  const QUrl command(QStringLiteral("http://127.0.0.1:8081/bridge#do=tosell&id=LMR100002"));
  struct Case {
    const char* name;
    const char* page;
    bool mainFrame;
    O outcome;
  };
  // The command is Refused when its page is off the platform hosts or empty, or when it comes from
  // a subframe, even of a platform page.
  const Case cases[] = {
      {"platform page", "http://127.0.0.1:8081/html/list.jsp?r=1", true, O::Done},
      {"foreign page", "http://127.0.0.1:9000/foreign.html", true, O::Refused},
      {"openurl page elsewhere", "https://www.example.com/", true, O::Refused},
      {"no page yet", "", true, O::Refused},
      {"frame of a platform page", "http://127.0.0.1:8081/html/list.jsp?r=1", false, O::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecorder handler;
    TPageBridge bridge(TBridgeWindow::Dealer, handler, [] { return kHosts; });
    EXPECT_EQ(bridge.Navigation(command, QUrl(QString::fromUtf8(c.page)), c.mainFrame), c.outcome);
    // The handler hears something exactly when the outcome is Done.
    EXPECT_EQ(handler.lines.isEmpty(), c.outcome != O::Done);
  }
}

TEST(PageBridge, SameDocumentChangeCommandsOnlyWithinThatDocument) {
  TRecorder handler;
  TPageBridge bridge(TBridgeWindow::Dealer, handler, [] { return kHosts; });
  QUrl changed = kPage;
  changed.setFragment(QStringLiteral("do=upcart&count=4"));
  // A command counts only when the new address is the same document as the old one apart from the
  // fragment, and that document is a platform page.
  EXPECT_EQ(bridge.SameDocumentChange(changed, kPage), O::Done);
  EXPECT_EQ(handler.lines, QStringList{QStringLiteral("upcart 4")});
  const QUrl elsewhere(QStringLiteral("http://127.0.0.1:8081/html/cart.jsp#do=upcart&count=5"));
  // cart.jsp against list.jsp is another document, so it is Refused even on the same host.
  EXPECT_EQ(bridge.SameDocumentChange(elsewhere, kPage), O::Refused);
  const QUrl foreign(QStringLiteral("http://127.0.0.1:9000/f.html"));
  QUrl foreignChanged = foreign;
  foreignChanged.setFragment(QStringLiteral("do=upcart&count=6"));
  EXPECT_EQ(bridge.SameDocumentChange(foreignChanged, foreign), O::Refused);
  // With no new fragment there is no command.
  EXPECT_EQ(bridge.SameDocumentChange(kPage, kPage), O::NotACommand);
  // Only the first change reached the handler.
  EXPECT_EQ(handler.lines.size(), 1);
}

TEST(PageCommand, FragmentRunsToTheFirstBlankAndKeepsItsPairsInOrder) {
  // The fragment runs from the first # to the first blank: the second # stays inside the id value
  // and "c=3" after the blank is dropped.
  const std::optional<TPageCommand> command =
      TPageCommand::Parse(QStringLiteral("http://h/p#a=1&do=ToSell&id=x#y&b&a=2 c=3"));
  ASSERT_TRUE(command);
  EXPECT_EQ(command->Fragment, QStringLiteral("a=1&do=ToSell&id=x#y&b&a=2"));
  EXPECT_EQ(command->Command, TBridgeCommand::ToSell);
  EXPECT_EQ(command->Value(QStringLiteral("a")), QStringLiteral("1")) << "the first pair of a name";
  EXPECT_EQ(command->Value(QStringLiteral("id")), QStringLiteral("x#y"));
  // A name with no = still counts as present.
  EXPECT_TRUE(command->Has(QStringLiteral("b")));
  EXPECT_FALSE(command->Has(QStringLiteral("c")));
  // Five pairs, a, do, id, b and the second a, so a repeated name keeps both pairs.
  EXPECT_EQ(command->Params.size(), 5);
  // No fragment or an empty one parses to no command at all.
  EXPECT_FALSE(TPageCommand::Parse(QStringLiteral("http://h/p")));
  EXPECT_FALSE(TPageCommand::Parse(QStringLiteral("http://h/p#")));
}

TEST(IsCallbackName, Table) {
  // A callback name is ASCII letters, digits, _ and $ with dots joining its parts and no leading
  // digit; empty text, blanks, brackets, semicolons, line breaks and non-ASCII letters are
  // refused.
  for (const char* good : {"onTop", "_cb", "$", "page.top.onReply", "a1$_"}) {
    EXPECT_TRUE(IsCallbackName(QString::fromUtf8(good))) << good;
  }
  for (const char* bad :
       {"", "1cb", "x);alert(1);//", "a b", "a(b)", "a\nb", "a;b", "cb\n", "a[0]", "中文"}) {
    EXPECT_FALSE(IsCallbackName(QString::fromUtf8(bad))) << bad;
  }
}

TEST(JsString, EscapesWhatWouldEndTheLiteral) {
  struct Case {
    const char* text;
    const char* script;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain 文字", "\"plain 文字\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\r\nbreak", "\"line\\r\\nbreak\""},
      {"</script><script>alert(1)</script>", "\"<\\/script><script>alert(1)<\\/script>\""},
      {"a/b", "\"a/b\""},
      {"\xE2\x80\xA8", "\"\\u2028\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsString(QString::fromUtf8(c.text)), QString::fromUtf8(c.script)) << c.text;
}

TEST(PageAddress, NamesTheUserAndATimeAndEncodesTheValues) {
  // username and pass are percent-encoded, @ as %40 and a blank as %20 along with & and =, and the
  // last argument goes in unchanged as r.
  EXPECT_EQ(
      PageAddress(QStringLiteral("127.0.0.1:8081"), QStringLiteral("/html/list.jsp"), "dealer@example.com",
                  "0a1b", 1371000000123),
      QStringLiteral(
          "http://127.0.0.1:8081/html/list.jsp?username=dealer%40example.com&pass=0a1b&r=1371000000123"));
  EXPECT_EQ(PageAddress(QStringLiteral("h"), QStringLiteral("/p"), "a&b=c d", "x", 1),
            QStringLiteral("http://h/p?username=a%26b%3Dc%20d&pass=x&r=1"));
}

}  // namespace
}  // namespace lumora
