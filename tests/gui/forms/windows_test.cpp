// The small windows: web-browser windows and their frames, the page bridge hook, the
// customer-service window and the about window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>
#include <functional>
#include <string>
#include <utility>

#include "app/application.h"
#include "common/settings/settings.h"
#include "forms/controls/webwindowframe.h"
#include "forms/money/frmfinance.h"
#include "forms/money/frmtransfer.h"
#include "forms/small/frmabout.h"
#include "forms/small/frmcontactus.h"
#include "forms/small/frmwebbrowser.h"
#include "gui/app/webengine.h"
#include "gui/forms/formstest.h"

namespace lumora {
namespace {

// The icon value acts as bit flags. Bit 1 gives the close button and system menu. Bits 2 and 4
// each make the frame resizable. Minimise and maximise buttons appear only together with bit 1, as
// case 4 shows. Every frame is a Dialog with a title, and only a fixed frame carries the
// fixed-size hint.
TEST(WindowFrame, BorderIconsChooseButtonsAndBorder) {
  struct Case {
    const char* name;
    int icons;
    bool resizable, close, minimize, maximize;
  };
  const Case cases[] = {
      {"1: system menu only, fixed single border", 1, false, true, false, false},
      {"5: maximise, resizable", 5, true, true, false, true},
      {"7: minimise and maximise, resizable", 7, true, true, true, true},
      {"3: minimise, resizable", 3, true, true, true, false},
      {"0: nothing, fixed", 0, false, false, false, false},
      {"4: maximise without the system menu: resizable, no buttons", 4, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TWindowFrame frame = WindowFrame(c.icons);
    EXPECT_EQ(frame.resizable, c.resizable);
    EXPECT_EQ(Qt::WindowType(int(frame.flags & Qt::WindowType_Mask)), Qt::Dialog) << "kept above its owner";
    EXPECT_TRUE(frame.flags.testFlag(Qt::WindowTitleHint));
    EXPECT_EQ(frame.flags.testFlag(Qt::WindowCloseButtonHint), c.close);
    EXPECT_EQ(frame.flags.testFlag(Qt::WindowSystemMenuHint), c.close);
    EXPECT_EQ(frame.flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
    EXPECT_EQ(frame.flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
    EXPECT_EQ(frame.flags.testFlag(Qt::MSWindowsFixedSizeDialogHint), !c.resizable);
  }
}

// An application object with a signed-in user whose main window sits hidden, as in the tray.
class WithMainWindow : public ::testing::Test {
 protected:
  // The main window is resized but never shown, so it starts hidden. The tests then check whether
  // closing a window brings it back.
  void SetUp() override {
    app.SetMainWindow(&mainWindow);
    app.SetLoggedIn();
    mainWindow.resize(400, 300);
  }
  // Outside a running event loop, processEvents alone does not delete objects queued with
  // deleteLater. The deferred-delete events are therefore sent explicitly, so closed windows are
  // really destroyed before QPointer is checked.
  static void DeleteClosed() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  TMyApplication app;
  QWidget mainWindow;
};

class WebWindow : public WithMainWindow {};

TEST_F(WebWindow, IconsGiveTheFrameAndTheClientSizeIsKept) {
  REQUIRE_WEB_ENGINE();
  struct Case {
    int icons;
    bool fixed, minimize, maximize;
  };
  // Icons 1 give a fixed window with no minimise or maximise button. 5 gives a resizable window
  // with maximise. 7 adds minimise as well.
  for (const Case& c :
       {Case{1, true, false, false}, Case{5, false, false, true}, Case{7, false, true, true}}) {
    SCOPED_TRACE(c.icons);
    // The arguments run address, title, width, icons, height. The window is expected to end up
    // exactly 600×460.
    QPointer<TFrmWebBrowser> window =
        OpenWebWindow(QStringLiteral("about:blank"), QStringLiteral("公告"), 600, c.icons, 460);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("公告"));
    EXPECT_EQ(window->size(), QSize(600, 460));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
    EXPECT_EQ(window->minimumSize() == window->maximumSize(), c.fixed);
    ASSERT_NE(window->findChild<QWebEngineView*>(QStringLiteral("WebBrowser1")), nullptr);
    // The view loads its page asynchronously, so the test polls for the address instead of reading
    // it at once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->Browser()->url() == QUrl(QStringLiteral("about:blank")); }, 10000));
    window->close();
    DeleteClosed();
    EXPECT_TRUE(window.isNull()) << "closing frees the window";
  }
}

TEST_F(WebWindow, EveryOpeningIsANewWindowAndClosingBringsTheMainWindowBack) {
  REQUIRE_WEB_ENGINE();
  QPointer<TFrmWebBrowser> first =
      OpenWebWindow(QStringLiteral("about:blank"), QStringLiteral("a"), 300, 1, 200);
  QPointer<TFrmWebBrowser> second =
      OpenWebWindow(QStringLiteral("about:blank"), QStringLiteral("b"), 300, 1, 200);
  // Identical arguments still give two distinct windows.
  EXPECT_NE(first, second);
  ASSERT_FALSE(mainWindow.isVisible());
  first->close();
  DeleteClosed();
  EXPECT_TRUE(first.isNull());
  // Only the hidden main window is shown again. The second web window stays open and is freed by
  // hand.
  EXPECT_TRUE(mainWindow.isVisible()) << "RestoreMainWindow ran";
  EXPECT_FALSE(second.isNull());
  delete second;
}

TEST_F(WebWindow, PageBridgeSeesEveryNavigationAndMayCancelIt) {
  REQUIRE_WEB_ENGINE();
  struct Seen {
    QUrl url;
    bool mainFrame;
  };
  QList<Seen> seen;
  // The bridge sees every navigation with its address and frame flag. Returning false cancels the
  // navigation: here that happens only for host cmd.invalid.
  SetPageBridge([&seen](QWebEnginePage&, const QUrl& url, QWebEnginePage::NavigationType, bool isMainFrame) {
    seen.append({url, isMainFrame});
    return url.host() != QStringLiteral("cmd.invalid");
  });
  QPointer<TFrmWebBrowser> window =
      OpenWebWindow(QStringLiteral("data:text/html,<title>start</title>"), QStringLiteral("x"), 300, 1, 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Browser()->title() == QStringLiteral("start"); }, 20000));
  ASSERT_FALSE(seen.isEmpty());
  EXPECT_EQ(seen.first().url.scheme(), QStringLiteral("data")) << "the first page passes the bridge too";

  // A page script navigates to the command address, the way a page would send a command to the
  // program.
  window->Browser()->page()->runJavaScript(
      QStringLiteral("location.href = 'http://cmd.invalid/command?do=close';"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !seen.isEmpty() && seen.last().url.host() == QStringLiteral("cmd.invalid"); }, 10000));
  EXPECT_TRUE(seen.last().mainFrame);
  EXPECT_EQ(seen.last().url.query(), QStringLiteral("do=close"));
  // Gives a cancelled navigation time to have taken effect, had it not been cancelled, before the
  // title is checked.
  QTest::qWait(200);
  EXPECT_EQ(window->Browser()->title(), QStringLiteral("start")) << "the command address was not followed";

  // Clearing the bridge with an empty function removes the hook altogether.
  SetPageBridge({});
  window->Browser()->load(QUrl(QStringLiteral("data:text/html,<title>free</title>")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Browser()->title() == QStringLiteral("free"); }, 20000))
      << "without a bridge every navigation proceeds";
  delete window;
}

// The small windows belong to the main window: dialog-type windows marked transient for it, which
// the window manager keeps above it. A window that fell behind the main window let a click meant
// for it reach the main window's buttons below.
TEST_F(WithMainWindow, SmallWindowsStayAboveTheMainWindow) {
  test::PrivateHome home;
  mainWindow.show();
  const std::pair<const char*, std::function<QWidget*()>> openers[] = {
      {"about", [] { return OpenAbout(); }},
      {"transfer", [] { return OpenTransfer(); }},
      {"finance", [] { return OpenFinance(); }},
      {"web window",
       [] { return OpenWebWindow(QStringLiteral("about:blank"), QStringLiteral("公告"), 300, 1, 200); }},
  };
  for (const auto& [name, open] : openers) {
    SCOPED_TRACE(name);
    // Only the web window needs the web engine. The three other windows are checked even where the
    // engine cannot start.
    if (std::string(name) == "web window" && !WebEngineStarts()) continue;
    QPointer<QWidget> window = open();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowType(), Qt::Dialog);
    ASSERT_NE(window->windowHandle(), nullptr);
    // Transient parent set to the main window's native window is what keeps the small window above
    // the main window.
    EXPECT_EQ(window->windowHandle()->transientParent(), mainWindow.windowHandle());
    delete window;
  }
}

TEST_F(WithMainWindow, ContactUsHidesOnCloseAndFitsThePageEachShowing) {
  REQUIRE_WEB_ENGINE();
  test::PrivateHome home;
  // A URL-encoded page whose body has a solid border and scrolling turned on. The window is
  // expected to change both once the page loads.
  const QString page = QStringLiteral(
      "data:text/html,%3Cbody%20style%3D%22border-style%3Asolid%3Boverflow%3Ascroll%22%3Ehi%3C%2Fbody%3E");
  ProgramSettings().WriteString(TSetting::CustomerServiceURL, page);

  QPointer<TFrmContactUs> window = OpenContactUs();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("联系客服"));
  EXPECT_EQ(window->size(), QSize(565, 310));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Browser()->url() == QUrl(page); }, 10000));

  QString style;
  // runJavaScript answers later, through the callback. Each poll therefore sees the answer to an
  // earlier call, and qWaitFor keeps calling until "none/hidden" arrives.
  const auto bodyStyle = [&] {
    window->Browser()->page()->runJavaScript(
        QStringLiteral("document.body ? document.body.style.borderStyle + '/' + "
                       "getComputedStyle(document.body).overflow : ''"),
        [&style](const QVariant& v) { style = v.toString(); });
    return style == QStringLiteral("none/hidden");
  };
  EXPECT_TRUE(QTest::qWaitFor(bodyStyle, 20000)) << style.toStdString();

  // The spy is attached before the close, so the page load started by the next showing is counted.
  QSignalSpy loads(window->Browser(), &QWebEngineView::loadStarted);
  window->close();
  DeleteClosed();
  // Unlike the web and about windows, the customer-service window survives close and deferred
  // deletion.
  ASSERT_FALSE(window.isNull()) << "closing only hides it";
  EXPECT_FALSE(window->isVisible());
  // Opening again returns the hidden window, not a new one, and that showing loads the page once
  // more.
  EXPECT_EQ(OpenContactUs(), window.data()) << "the same window shows again";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return loads.count() >= 1; }, 10000)) << "and loads the page afresh";
  delete window;
}

TEST_F(WithMainWindow, AboutShowsNameVersionAndMakerInItsColour) {
  test::PrivateHome home;
  ProgramSettings().WriteString(TSetting::WebSiteURL, QStringLiteral("http://maker.example/"));
  QPointer<TFrmAbout> about = OpenAbout();
  ASSERT_TRUE(about);
  EXPECT_EQ(about->windowTitle(), QStringLiteral("关于"));
  EXPECT_EQ(about->size(), QSize(424, 232));
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

  auto* version = about->findChild<QLabel*>(QStringLiteral("lblVersion"));
  ASSERT_NE(version, nullptr);
  // The expected version text is fixed here, so changing the shown version means changing this
  // line too.
  EXPECT_EQ(version->text(), QStringLiteral("Lumora开店软件 V1.09"));
  EXPECT_TRUE(version->font().bold());
  for (const char* name : {"lblVersion", "lblMaker1", "lblMaker2"}) {
    SCOPED_TRACE(name);
    auto* label = about->findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->text().isEmpty());
    // The version and both maker labels share one text colour, RGB 63, 186, 230.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(63, 186, 230));
  }
  auto* link = about->findChild<QLabel*>(QStringLiteral("lblLink"));
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->text().contains(QStringLiteral("http://maker.example/")));
  auto* picture = about->findChild<QLabel*>(QStringLiteral("Image1"));
  ASSERT_NE(picture, nullptr);
  // The picture matches about/background.png's designed size of 424×232, so it fills the window.
  EXPECT_EQ(picture->pixmap().size(), QSize(424, 232));

  // While an about window is open, opening again returns that same window.
  EXPECT_EQ(OpenAbout(), about.data()) << "one at a time";
  ASSERT_FALSE(mainWindow.isVisible());
  about->close();
  DeleteClosed();
  EXPECT_TRUE(about.isNull()) << "closing frees it";
  EXPECT_TRUE(mainWindow.isVisible()) << "and brings the main window back";

  // Once the first window is freed, OpenAbout makes a new one.
  QPointer<TFrmAbout> again = OpenAbout();
  EXPECT_TRUE(again);
  delete again;
}

}  // namespace
}  // namespace lumora
