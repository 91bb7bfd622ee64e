// The main window: its frame, the first showing with the login, what it shows once signed in
// against lumora-sandbox, its reactions to change notifications and the exit question.
#include "forms/main/frmmain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <thread>

#include "app/refcounted.h"
#include "common/distribution/productstate.h"
#include "common/platform/accountcalls.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopstate.h"
#include "common/top/sessionstore.h"
#include "common/top/toprefresh.h"
#include "forms/controls/picturebox.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "forms/login/frmlogin.h"
#include "forms/small/frmabout.h"
#include "forms/supplier/frmissueitem.h"
#include "forms/supplier/frmsupplier.h"
#include "sandbox/top/topitemstore.h"
#include "sandbox/web/taobaoitems.h"
#include "support/shellrecorder.h"
#include "support/signinfixture.h"

namespace lumora {
namespace {

class TestClock : public TTimeSource {
 public:
  qint64 UtcMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
  quint32 TickMs() const override { return tick; }
  quint32 tick = 1000;
};

// Fixture for the main window; each case builds its own TFrmMain, and those that sign in wait for
// the sign-in work before they end.
class MainWindow : public test::SignInFixture {
 protected:
  // Looks a child up by object name. A missing child is recorded as a failure naming it, but the
  // null is still returned, so the caller's next step decides whether the case goes on.
  template <class T = QWidget>
  T* Find(TFrmMain& window, const char* name) {
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Fills and sends the login dialog as soon as the first showing opens it.
  void SignInWhenAsked(const QString& account, const QString& password) {
    // show() comes back only after the sign-in, so the filling has to be queued before it. A
    // zero-delay timer runs from whatever event loop turns first, which here is the one spun while
    // the window shows its login.
    QTimer::singleShot(0, app_.get(), [account, password] {
      // Every top-level widget is looked at, and only a visible TFrmLogin is filled. If none is up
      // when the timer fires, nothing happens and the sign-in is left to the caller.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* login = qobject_cast<TFrmLogin*>(w);
        if (!login || !login->isVisible()) continue;
        login->findChild<QComboBox*>(QStringLiteral("cbbUsername"))->setEditText(account);
        login->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(password);
        QTest::mouseClick(login->findChild<TUiImageButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
        // A refused sign-in leaves the dialog open: close it so that the test fails, not hangs.
        QTimer::singleShot(30000, login, [login] {
          if (login->isVisible()) login->reject();
        });
      }
    });
  }

  // Shows the window with a sign-in of the dealer; the window's work then runs on its own.
  void ShowSignedIn(TFrmMain& window) {
    // The queued Ok answer lets an unexpected box close instead of blocking the sign-in. It must
    // still be pending afterwards (count 1), which proves no box appeared, and it is then cleared
    // so it cannot answer a later box.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);  // taken only by an unexpected box
    SignInWhenAsked(test::kDealer, test::kDemoPassword);
    window.show();
    // The message carries the last box text, the number of boxes and LoginFailed, so a refused
    // sign-in can be told from a cancelled one.
    ASSERT_TRUE(window.SignedIn()) << "last box: " << MessageBoxes::lastText().toStdString() << " boxes "
                                   << MessageBoxes::shownCount() << " failed " << window.LoginFailed();
    ASSERT_EQ(MessageBoxes::pendingAnswers(), 1) << MessageBoxes::lastText().toStdString();
    MessageBoxes::clearAnswers();
  }

  // A signed-in first showing without the dialog: the runner signs the dealer in itself.
  static void SignInDirectly(TFrmMain& window, const QString& account = test::kDealer) {
    // The runner stands in for the dialog: whatever Login returns becomes the runner's result, and
    // its message is dropped. The account is captured by value because the lambda outlives this
    // call.
    window.SetLoginRunner([account] {
      QString message;
      return Login(QByteArray(AppVersion), account.toUtf8(), "demo1234", message, ProgramUser());
    });
  }

  // Waits until the work of the sign-in has delivered (user record, notices, notice icon), so
  // that no worker of this test is still running when the next one starts.
  bool WaitSettled(TFrmMain& window, const QString& account = test::kDealer) {
    // The three widgets are fetched once, and the predicate below reads their state again on every
    // poll until all three conditions hold or 20 s pass.
    auto* user = window.findChild<QLabel*>(QStringLiteral("lblUsername"));
    auto* notice = window.findChild<QLabel*>(QStringLiteral("lblNotice"));
    auto* icon = window.findChild<TPictureBox*>(QStringLiteral("imgMessage"));
    return WaitFor(
        [&] { return user->text() == account && !notice->isHidden() && !icon->Picture().IsEmpty(); }, 20000);
  }

  // Makes TOP take a shop's session for expired while its refresh token still lives.
  static bool ExpireTopSession(const QString& nick) {
    // strftime('%s','now') gives Unix seconds, so the stored expiry lands one hour in the past.
    // The refresh-token columns are left alone, which is what lets a later refresh succeed. The
    // result is whatever SandboxSql reports.
    return SandboxSql("UPDATE top_sessions SET expires = strftime('%s', 'now') - 3600 WHERE nick = '" +
                      nick.toUtf8() + "'");
  }

  // Polls for an exact text match for up to 20 s. Labels filled by background work change later,
  // so a direct compare would race.
  static bool WaitText(QLabel* label, const QString& text) {
    return WaitFor([&] { return label->text() == text; }, 20000);
  }
};

// No show() and no sign-in: the window is checked as built, with placeholders in its labels and
// its timer idle.
TEST_F(MainWindow, DesignedFrameBeforeSignIn) {
  TFrmMain window;
  EXPECT_EQ(window.objectName(), QStringLiteral("TFrmMain"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumora开店软件 V1.09"));
  EXPECT_EQ(window.size(), QSize(1002, 682));
  EXPECT_EQ(window.minimumSize(), QSize(800, 600));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  // Building the window alone registers it as the application's main window and adds exactly one
  // subscriber.
  EXPECT_EQ(app_->MainWindow(), &window);
  EXPECT_EQ(app_->SubscriberCount(), 1);

  EXPECT_EQ(Find<QLabel>(window, "lblUsername")->text(), QStringLiteral("加载中..."));
  QLabel* balance = Find<QLabel>(window, "lblBalance");
  EXPECT_EQ(balance->text(), QStringLiteral("加载中..."));
  EXPECT_EQ(balance->palette().color(QPalette::WindowText), QColor(255, 213, 98));
  EXPECT_TRUE(balance->font().bold());
  EXPECT_EQ(Find<QLabel>(window, "lblBalanceTitle")->text(), QStringLiteral("余额："));
  EXPECT_EQ(Find<QLabel>(window, "lblTaobaoUsername")->text(), QStringLiteral("请登录"));
  QLabel* version = Find<QLabel>(window, "LbVersion");
  EXPECT_EQ(version->text(), QStringLiteral("V1.09"));
  EXPECT_EQ(version->toolTip(), QStringLiteral("软件当前版本：V1.09"));
  EXPECT_TRUE(Find(window, "lblNotice")->isHidden());
  EXPECT_TRUE(Find(window, "imgMessage")->isHidden());
  EXPECT_TRUE(Find(window, "btnRestore")->isHidden());

  // The one-second timer exists from construction but only starts after a successful sign-in, as
  // the signed-in case checks.
  auto* timer = Find<QTimer>(window, "Timer1");
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);

  // Image5 carries an animated picture that is already running before any sign-in.
  auto* broadcast = Find<TPictureBox>(window, "Image5");
  EXPECT_TRUE(broadcast->Picture().IsAnimated());
  EXPECT_EQ(broadcast->Picture().AnimationSpeed(), 130);
  EXPECT_TRUE(broadcast->Picture().Animate());
}

// The first window lives in its own block so that it is destroyed before the setting changes.
TEST_F(MainWindow, EveryTabIsEnabledAndToolsFollowTheSetting) {
  {
    TFrmMain window;
    for (const char* name :
         {"btnShowDealer", "btnSupplier", "RzBmpButton3", "btnShopManage", "tabMyAccount"}) {
      EXPECT_TRUE(Find(window, name)->isEnabled()) << name;
    }
    EXPECT_TRUE(Find<TUiImageButton>(window, "btnShowDealer")->Down()) << "the first tab starts pressed";
    EXPECT_TRUE(Find(window, "tabTools")->isHidden()) << "ShowTools is off by default";
  }

  // ShowTools is read when a window is built, so a second window is needed to see the tools tab
  // appear.
  ProgramSettings().WriteBool(TSetting::ShowTools, true);
  TFrmMain window;
  auto* tools = Find<TUiImageButton>(window, "tabTools");
  EXPECT_FALSE(tools->isHidden());
  EXPECT_TRUE(tools->isEnabled());
}

// A runner that returns false stands for a cancelled or refused login. It must run exactly once,
// and the window, the tray icon and the timer must all stay off.
TEST_F(MainWindow, CancelledLoginEndsWithoutShowingTheWindow) {
  TFrmMain window;
  int runs = 0;
  window.SetLoginRunner([&runs] {
    ++runs;
    return false;
  });
  window.show();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(window.LoginFailed());
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(app_->TrayIcon()->isVisible());
  EXPECT_FALSE(Find<QTimer>(window, "Timer1")->isActive());
}

TEST_F(MainWindow, SignedInShowsUserBalanceNoticesAndRunsTheTimer) {
  TestClock clock;  // standing still: the first notice stays on the line
  TFrmMain window(nullptr, clock);
  // Counts the runner's calls so the later hide and show can prove the login is not run again.
  int runs = 0;
  window.SetLoginRunner([&runs] {
    ++runs;
    return RunLogin();
  });
  ShowSignedIn(window);
  EXPECT_TRUE(window.isVisible());
  // The timer only starts once SignedIn holds, in contrast to the frame built without a sign-in.
  EXPECT_TRUE(Find<QTimer>(window, "Timer1")->isActive());

  EXPECT_TRUE(WaitText(Find<QLabel>(window, "lblUsername"), test::kDealer));
  // The balance label is compared as text, formatted to three decimals.
  EXPECT_TRUE(WaitText(Find<QLabel>(window, "lblBalance"), QStringLiteral("1000.000")));

  QLabel* notice = Find<QLabel>(window, "lblNotice");
  ASSERT_TRUE(WaitFor([&] { return notice->isVisible(); }, 20000));
  ASSERT_FALSE(ProgramNotices().isEmpty());
  EXPECT_EQ(notice->text(), ProgramNotices().first().Title);
  const TNotice& first = ProgramNotices().first();
  EXPECT_EQ(notice->toolTip(), first.Link.isEmpty() ? first.Content : first.Link)
      << "the hint: link, else content";

  // The icon counts only once it is visible and holds a picture, because the picture arrives after
  // the notices.
  auto* icon = Find<TPictureBox>(window, "imgMessage");
  ASSERT_TRUE(WaitFor([&] { return icon->isVisible() && !icon->Picture().IsEmpty(); }, 20000));

  // Back from the tray: no second login.
  window.hide();
  window.show();
  // Still 1: showing the window again reuses the earlier sign-in.
  EXPECT_EQ(runs, 1);
}

// Notices turn on Timer1 ticks, measured on the test clock, which only moves when the case adds to
// tick.
TEST_F(MainWindow, NoticeLineTurnsWithTheClockAndOpensItsLink) {
  TestClock clock;
  TFrmMain window(nullptr, clock);
  ShowSignedIn(window);
  QLabel* notice = Find<QLabel>(window, "lblNotice");
  ASSERT_TRUE(WaitFor([&] { return notice->isVisible(); }, 20000));
  const auto& notices = ProgramNotices();
  ASSERT_GE(notices.size(), 2);
  EXPECT_EQ(notice->text(), notices[0].Title);

  clock.tick += 10000;  // exactly 10 s: not yet
  // A 1.5 s wait is longer than Timer1's 1000 ms interval, so at least one tick sees the clock
  // exactly 10000 ms on. The first notice went up at tick 1000 and the clock now reads 11000; a
  // gap of 10000 does not turn, while 11001 below gives 10001 and does.
  QTest::qWait(1500);
  EXPECT_EQ(notice->text(), notices[0].Title);
  clock.tick += 1;
  EXPECT_TRUE(WaitText(notice, notices[1].Title));

  // Turn on to a demo notice that carries a link: clicking the line opens it with the shell.
  int linked = 1;
  // Each step adds just over ten seconds and waits for the next title. If no notice has a link,
  // linked reaches size, the modulo wraps the wait to the first title, and the assertion after the
  // loop fails with its message.
  while (linked < notices.size() && notices[linked].Link.isEmpty()) {
    ++linked;
    clock.tick += 10001;
    ASSERT_TRUE(WaitText(notice, notices[linked % notices.size()].Title));
  }
  ASSERT_LT(linked, notices.size()) << "the demo notices include one with a link";
  EXPECT_EQ(notice->toolTip(), notices[linked].Link);
  // The recorder is created only now, so it counts just the opens caused by the clicks that
  // follow.
  test::ShellRecorder shell(dir_.path());
  QTest::mouseClick(notice, Qt::LeftButton);
  ASSERT_TRUE(shell.WaitForOpened(1));
  EXPECT_EQ(shell.Opened().value(0), notices[linked].Link);

  // The list shrank below the notice on the line: a click does nothing.
  ProgramNotices().resize(linked);
  QTest::mouseClick(notice, Qt::LeftButton);
  // The wait gives a wrongly started open time to reach the recorder before the count is checked.
  QTest::qWait(300);
  EXPECT_EQ(shell.Opened().size(), 1);
  // The earlier waits cover the notice line but not the notice icon; WaitSettled waits for the
  // rest.
  EXPECT_TRUE(WaitSettled(window));
}

// Notices come from the platform: their texts are shown as text, and only a web address is
// opened.
TEST_F(MainWindow, NoticeTextsShownAsTextAndOnlyWebLinksOpen) {
  TestClock clock;
  TFrmMain window(nullptr, clock);
  ShowSignedIn(window);
  ASSERT_TRUE(WaitSettled(window));
  QLabel* notice = Find<QLabel>(window, "lblNotice");
  // The markup holds a bold tag, an image pointing at a local file and an entity. Any of them
  // would show up changed if the text were rendered as rich text.
  const QString markup = QStringLiteral("<b>粗</b><img src=\"file:///x.png\"> &amp; x");
  // By the way the checks read them, the title, link and content sit in the second to fourth
  // places. The first notice has a javascript: link, the second has no link and markup as its
  // content (so its hint), and the third has a web link.
  ProgramNotices() = {
      {QStringLiteral("1"), markup, QStringLiteral("javascript:alert(1)"), QString()},
      {QStringLiteral("2"), QStringLiteral("纯文本"), QString(), markup},
      {QStringLiteral("3"), QStringLiteral("网页"), QStringLiteral("https://notice.example/3"), QString()},
  };
  // There are three notices and up to four turns, so any title is reached from wherever the line
  // stood when the list was swapped.
  const auto showTitle = [&](const QString& title) {
    // Each turn shows the next title: wait for the change, not for the title the turn may skip.
    for (int i = 0; i < 4 && notice->text() != title; ++i) {
      const QString before = notice->text();
      clock.tick += 10001;
      WaitFor([&] { return notice->text() != before; }, 20000);
    }
    return notice->text() == title;
  };
  // What Qt shows for a hint: markup when it looks like markup, else the text.
  const auto shownHint = [](const QString& hint) {
    QTextDocument document;
    Qt::mightBeRichText(hint) ? document.setHtml(hint) : document.setPlainText(hint);
    return document.toPlainText();
  };

  test::ShellRecorder shell(dir_.path());
  // The markup title must be on the line with a plain-text format, so its tags are shown and not
  // rendered.
  ASSERT_TRUE(showTitle(markup));
  EXPECT_EQ(notice->textFormat(), Qt::PlainText);
  // Clicking a line whose link is javascript: must open nothing. This is proven at the end, when
  // the recorder holds only the https address.
  QTest::mouseClick(notice, Qt::LeftButton);
  ASSERT_TRUE(showTitle(QStringLiteral("纯文本")));
  // The hint is read back the way Qt would show it; getting the raw markup back means the window
  // gave Qt the content as literal text.
  EXPECT_EQ(shownHint(notice->toolTip()), markup) << notice->toolTip().toStdString();
  ASSERT_TRUE(showTitle(QStringLiteral("网页")));
  QTest::mouseClick(notice, Qt::LeftButton);
  ASSERT_TRUE(shell.WaitForOpened(1));
  // The extra wait lets a second, unwanted open land before the whole list is compared.
  QTest::qWait(300);
  EXPECT_EQ(shell.Opened(), QStringList({QStringLiteral("https://notice.example/3")}))
      << "the javascript: link was not opened";
}

// A long user name or shop nick is cut short: the notice icon and the switcher arrow stay in
// the top bar and answer clicks.
TEST_F(MainWindow, LongNamesAreElidedAndTheTopBarStaysUsable) {
  TFrmMain window;
  ShowSignedIn(window);
  ASSERT_TRUE(WaitSettled(window));
  QLabel* shopLabel = Find<QLabel>(window, "lblTaobaoUsername");
  // Waits until a current shop exists and its nick is on the label, so the later nick change
  // starts from a settled label.
  ASSERT_TRUE(WaitFor([&] { return CurrentShop() && shopLabel->text() == CurrentShop()->Nick; }, 20000));
  QWidget* panel = Find(window, "pnlUserInfo");
  QLabel* name = Find<QLabel>(window, "lblUsername");
  auto* icon = Find<TPictureBox>(window, "imgMessage");
  auto* arrow = Find<TUiImageButton>(window, "BtnChangeUser");

  const QString longName = QStringLiteral("a_very_long_dealer_account_name_for_the_top_bar@example.com");
  ProgramUser().UserName = longName.toUtf8();
  // The notification redraws the user name on the spot: the label shows a shortened text ending in
  // an ellipsis (U+2026), and the hint keeps the full name.
  app_->Notify(mmtUserInfoChanged);
  EXPECT_NE(name->text(), longName);
  EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << name->text().toStdString();
  EXPECT_EQ(name->toolTip(), longName);

  TMyTaobaoShop* shop = CurrentShop();
  shop->SessionState = ShopSessionValid;  // no session check for the made-up nick
  // The nick carries a tag, so the hint is checked only for a plain part of the nick, not for
  // equality.
  shop->Nick = QStringLiteral("一个非常非常长的淘宝店铺名字旗舰店专卖店<b>x</b>");
  SetCurrentShopNick(shop->Nick);
  app_->Notify(mmtCurrentShopChanged);
  EXPECT_TRUE(shopLabel->text().endsWith(QChar(0x2026))) << shopLabel->text().toStdString();
  EXPECT_TRUE(shopLabel->toolTip().contains(QStringLiteral("旗舰店"))) << "the whole nick in the hint";

  for (QWidget* w : {static_cast<QWidget*>(icon), static_cast<QWidget*>(arrow)}) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(panel->rect().contains(w->geometry())) << "inside the panel";
    // childAt at the widget's centre, mapped into window coordinates, must return the widget
    // itself, so no sibling lies on top of it there.
    EXPECT_EQ(window.childAt(w->mapTo(&window, w->rect().center())), w) << "nothing covers it";
  }
  // The arrow opens the shop switcher. The menu is hidden again so it does not stay open after the
  // case ends.
  QTest::mouseClick(arrow, Qt::LeftButton);
  auto* switcher = window.findChild<QMenu*>(QStringLiteral("menuSwitchShop"));
  EXPECT_TRUE(WaitFor([&] { return switcher->isVisible(); }, 5000));
  switcher->hide();
}

// No sign-in: values are written straight into the user record and the notifications are sent by
// hand. The checks follow at once, so the window must handle each notification synchronously.
TEST_F(MainWindow, FollowsBalanceAndUserRecordNotifications) {
  TFrmMain window;
  QLabel* balance = Find<QLabel>(window, "lblBalance");
  ProgramUser().Balance = 12.3456;
  app_->Notify(mmtBalanceChanged);
  // 12.3456 at three decimals rounds to 12.346.
  EXPECT_EQ(balance->text(), QStringLiteral("12.346"));

  ProgramUser().UserName = "someone@example.com";
  ProgramUser().Balance = 0;
  // An incomplete profile makes the post-profile entry visible.
  ProgramUser().ProfileComplete = false;
  // With a mobile number on the record, the mobile entry switches to its unbind text.
  ProgramUser().Mobile = "13912345678";
  app_->Notify(mmtUserInfoChanged);
  EXPECT_EQ(Find<QLabel>(window, "lblUsername")->text(), QStringLiteral("someone@example.com"));
  EXPECT_EQ(balance->text(), QStringLiteral("0.000"));
  EXPECT_TRUE(Find<QAction>(window, "miPostUserInfo")->isVisible()) << "the profile is incomplete";
  EXPECT_EQ(Find<QAction>(window, "miBindMobile")->text(), QStringLiteral("解绑手机"));

  // "Y" gives the unbind text and "N" the bind text; both directions are checked so that the label
  // really follows the value.
  ProgramUser().SafeCard = "Y";
  app_->Notify(mmtSafeCardChanged);
  EXPECT_EQ(Find<QAction>(window, "miSafeCard")->text(), QStringLiteral("解绑密保卡"));
  ProgramUser().SafeCard = "N";
  app_->Notify(mmtSafeCardChanged);
  EXPECT_EQ(Find<QAction>(window, "miSafeCard")->text(), QStringLiteral("绑定密保卡"));
}

// The count goes 1 while the window lives and 0 after it is destroyed. The notification sent
// afterwards must not reach the freed window.
TEST_F(MainWindow, UnsubscribesWhenDestroyed) {
  {
    TFrmMain window;
    EXPECT_EQ(app_->SubscriberCount(), 1);
  }
  EXPECT_EQ(app_->SubscriberCount(), 0);
  app_->Notify(mmtBalanceChanged);  // reaches nobody
}

// SignInDirectly skips the dialog, so no box answers are used up during the sign-in.
TEST_F(MainWindow, ClosingAsksTheExitQuestion) {
  TFrmMain window;
  SignInDirectly(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitSettled(window));

  // The queued No must be taken (pending drops to 0) by the exit question, and it keeps the window
  // open.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  QTest::mouseClick(Find(window, "btnClose"), Qt::LeftButton);
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("确定要退出吗？"));
  EXPECT_TRUE(window.isVisible()) << "No keeps the window";

  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  // With Yes queued, close() reports that the close was accepted, and the window is gone.
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindow, MaximiseCoversTheWorkAreaAndTheTitleRestores) {
  TFrmMain window;
  SignInDirectly(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitSettled(window));
  const QRect normal = window.geometry();

  QTest::mouseClick(Find(window, "btnMaximize"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return window.isMaximized(); }));
  // Maximised means the screen's available geometry, so the window does not cover the taskbar
  // area.
  EXPECT_TRUE(WaitFor([&] { return window.geometry() == window.screen()->availableGeometry(); }));
  EXPECT_FALSE(Find(window, "btnRestore")->isHidden());
  EXPECT_TRUE(Find(window, "btnMaximize")->isHidden());

  // A double-click on the title image, inside its title strip, restores the window and swaps the
  // two buttons back.
  QTest::mouseDClick(Find(window, "Image_title"), Qt::LeftButton, {}, QPoint(400, 15));
  ASSERT_TRUE(WaitFor([&] { return !window.isMaximized(); }));
  // Restoring returns to the geometry saved before maximising.
  EXPECT_TRUE(WaitFor([&] { return window.geometry() == normal; }));
  EXPECT_TRUE(Find(window, "btnRestore")->isHidden());
  EXPECT_FALSE(Find(window, "btnMaximize")->isHidden());
}

// The window is always minimised. It is also expected to be hidden only when a system tray exists
// to hide it into.
TEST_F(MainWindow, MinimiseButtonHidesToTheTray) {
  TFrmMain window;
  SignInDirectly(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitSettled(window));
  QTest::mouseClick(Find(window, "btnMinimize"), Qt::LeftButton);
  EXPECT_TRUE(window.isMinimized());
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(MainWindow, MenuOffersOnlyWhatThisVersionHas) {
  // The recorder is created before the window, so the shell opens of the menu entries are caught.
  test::ShellRecorder shell(dir_.path());
  TFrmMain window;
  QMenu* menu = window.MainMenu();
  ASSERT_NE(menu, nullptr);
  QStringList groups;
  // Only the top-level entries, in menu order; the expected list is exactly four groups.
  for (QAction* group : menu->actions()) groups << group->text();
  EXPECT_EQ(groups, (QStringList{QStringLiteral("安全中心"), QStringLiteral("财务管理"),
                                 QStringLiteral("离线托管"), QStringLiteral("帮助中心")}));
  EXPECT_TRUE(Find<QAction>(window, "miFinance")->isEnabled()) << "opens 财务查询";
  EXPECT_TRUE(Find<QAction>(window, "miRecharge")->isEnabled()) << "opens 平台加款";
  EXPECT_TRUE(Find<QAction>(window, "miWithdraw")->isEnabled()) << "opens 余额提现";
  EXPECT_TRUE(Find<QAction>(window, "miTransfer")->isEnabled()) << "opens 转账";
  for (const char* name :
       {"miChangeLoginPassword", "miChangePayPassword", "miResetPayPassword", "miChangeRealName"})
    EXPECT_TRUE(Find<QAction>(window, name)->isEnabled()) << name;
  EXPECT_TRUE(Find<QAction>(window, "miHosting")->isEnabled()) << "opens 我的店铺";
  EXPECT_TRUE(Find<QAction>(window, "miBindMobile")->isEnabled()) << "opens 绑定手机";
  EXPECT_TRUE(Find<QAction>(window, "miInstallCert")->isEnabled()) << "opens 数字证书";
  EXPECT_TRUE(Find<QAction>(window, "miSafeCard")->isEnabled()) << "opens 绑定密保卡";
  // Entries that this build does not offer are hidden, not just disabled.
  EXPECT_FALSE(Find<QAction>(window, "miVideo")->isVisible());
  EXPECT_FALSE(Find<QAction>(window, "miCheckPayPass")->isVisible()) << "MenuCheckPayPass is off by default";

  // The learn-more entry hands a fixed search address to the shell.
  Find<QAction>(window, "miLearnMore")->trigger();
  ASSERT_TRUE(shell.WaitForOpened(1));
  EXPECT_EQ(shell.Opened().value(0), QStringLiteral("https://www.baidu.com/s?wd=Lumora&ie=utf-8"));

  // trigger() returns with the About window still up, so it is found among the top-level widgets
  // and closed there.
  Find<QAction>(window, "miAbout")->trigger();
  bool aboutShown = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* about = qobject_cast<TFrmAbout*>(w); about && about->isVisible()) {
      aboutShown = true;
      about->close();
    }
  }
  EXPECT_TRUE(aboutShown);
}

TEST_F(MainWindow, TabsShowTheirPages) {
  // ShowTools is set before the window is built, so the tools tab exists and can be clicked.
  ProgramSettings().WriteBool(TSetting::ShowTools, true);
  TFrmMain window;
  SignInDirectly(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitSettled(window));
  // Each tab button is paired with the object name of the page it shows. The order ends on the
  // first tab, leaving the window as it started.
  const struct {
    const char* button;
    const char* page;
  } tabs[] = {{"tabTools", "FrmTools"},
              {"tabMyAccount", "FrmUserInfo"},  // the demo dealer's profile is complete
              {"btnShopManage", "FrmShopManage"},
              {"btnSupplier", "FrmSupplier"},
              {"btnShowDealer", "FrmDealer"}};
  for (const auto& tab : tabs) {
    auto* button = Find<TUiImageButton>(window, tab.button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->Down()) << tab.button;
    for (const auto& other : tabs) {
      // Entries come from the same array, so comparing the pointers of the string literals tells
      // the entries apart.
      if (other.button == tab.button) continue;
      EXPECT_FALSE(Find<TUiImageButton>(window, other.button)->Down()) << other.button;
    }
    QWidget* page = Find(window, tab.page);
    ASSERT_NE(page, nullptr) << tab.page;
    EXPECT_TRUE(page->isVisible()) << tab.page;
    // Every page must sit inside pnlContent, which makes the pages share one area.
    EXPECT_EQ(page->parentWidget(), Find(window, "pnlContent"));
    for (const auto& other : tabs) {
      const QWidget* hidden = window.findChild<QWidget*>(QString::fromLatin1(other.page));
      // A page that has not been found is skipped, since there is no widget to check as hidden.
      if (other.page == tab.page || !hidden) continue;
      EXPECT_FALSE(hidden->isVisible()) << other.page;
    }
  }
}

// The supplier tab: its announcements open the sold goods, and an item a page asks to list is
// listed by the form with the program's own steps (the bound shop, TOP, the categories as they
// arrive, the platform).
TEST_F(MainWindow, SupplierTabShowsItsSalesAndListsAnAskedItem) {
  // The sku rows are deleted first, because their subquery reads the listed products that the next
  // statement removes. Starting with no listed rows is what lets the final count be exactly 1.
  ASSERT_TRUE(
      SandboxSql("DELETE FROM product_skus WHERE code IN (SELECT code FROM products WHERE listed = 1)"));
  ASSERT_TRUE(SandboxSql("DELETE FROM products WHERE listed = 1"));
  TLmrItemCategoryList none;
  ProductCategories().Swap(none);  // the form fills its boxes when the categories arrive
  TFrmMain window;
  SignInDirectly(window, test::kSupplier);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitSettled(window, test::kSupplier));
  // The shops must be loaded before listing, because the listing goes through the bound shop.
  ASSERT_TRUE(WaitFor([] { return ShopsLoaded(); }, 20000));

  // This notification switches to the supplier tab and opens its sold-goods page, whose address
  // ends in /html/sale.jsp.
  app_->Notify(mmtShowSupplierOrder);
  TFrmSupplier* supplier = window.Supplier();
  ASSERT_NE(supplier, nullptr);
  EXPECT_TRUE(Find<TUiImageButton>(window, "btnSupplier")->Down());
  EXPECT_TRUE(supplier->isVisible());
  EXPECT_EQ(supplier->Logic().Current(), TSupplierTab::Solden);
  EXPECT_TRUE(WaitFor([&] {
    return supplier->Page(TSupplierTab::Solden)->url().path() == QStringLiteral("/html/sale.jsp");
  }));

  // A click on the tab button moves the supplier form to its issue-item page.
  QTest::mouseClick(Find<TUiImageButton>(window, "btnSupplier"), Qt::LeftButton);
  EXPECT_EQ(supplier->Logic().Current(), TSupplierTab::IssueItem) << "the tab opens on 我要供货";

  // The old answers are cleared and the box count is noted, so a failure reports only the boxes
  // shown during the listing.
  MessageBoxes::clearAnswers();
  const int boxes = MessageBoxes::shownCount();
  // The item id is sent as text; the form puts it into a link built from the TaobaoItemPageBase
  // setting, which reads id=43000000001 here.
  app_->Notify(mmtAskIssueItem, new TUnicodeStringParam(QString::number(sandbox::kTopSupplySkuItem)));
  TFrmIssueItem* form = supplier->IssueItem();
  EXPECT_EQ(form->LinkEdit()->toPlainText(), ProgramSettings().ReadString(TSetting::TaobaoItemPageBase) +
                                                 QStringLiteral("/item.htm?id=43000000001"));
  // The details panel appears only once the item has been fetched, which can take up to 30 s.
  ASSERT_TRUE(WaitFor([&] { return form->DetailsPanel()->isVisible(); }, 30000))
      << "boxes " << MessageBoxes::shownCount() - boxes << ": " << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(form->TitleLabel()->text(), QStringLiteral("真丝连衣裙"));
  auto* category = form->findChild<QComboBox*>(QStringLiteral("cmbCategory"));
  auto* subCategory = form->findChild<QComboBox*>(QStringLiteral("cmbCategory2"));
  ASSERT_TRUE(category && subCategory);
  // The categories were emptied above, so both boxes must fill when the categories arrive later.
  ASSERT_TRUE(WaitFor([&] { return category->count() > 0 && subCategory->count() > 0; }, 20000))
      << "the category boxes fill when the categories arrive";

  form->PriceEdit()->setText(QStringLiteral("99.99"));
  // The Ok is for the result box; pending 0 afterwards shows that box was shown and answered.
  MessageBoxes::setNextAnswer(QMessageBox::Ok);  // the box of the result
  QTest::mouseClick(form->SubmitButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return form->LinkPanel()->isVisible(); }, 20000))
      << MessageBoxes::lastText().toStdString();
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("供货成功，商品正在审核中！"));
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
  // Exactly one listed row for the item proves the platform stored the listing once.
  EXPECT_EQ(test::SharedSandbox::Value(
                "SELECT COUNT(*) FROM products WHERE listed = 1 AND shop_product_id = '43000000001'"),
            "1");
}

// ---- shops -------------------------------------------------------------------------------

const QString kDemoShop = QStringLiteral("lumora_demo_shop");
const QString kSecondShop = QStringLiteral("lumora_demo_shop_2");  // its session has expired

// Counts the notifications of one type.
class NotificationCounter : public QObject {
 public:
  // Subscribes this counter to every notification; Handle keeps only the ones of the chosen type.
  NotificationCounter(TMyApplication& app, TMulticastMessageType type) : type_(type) {
    app.Subscribe(this, &NotificationCounter::Handle);
  }
  int count = 0;

 private:
  // The comparison adds 1 for a matching type and 0 for any other.
  void Handle(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) { count += type == type_; }
  TMulticastMessageType type_;
};

// The shops as the platform lists them for the signed-in dealer now.
std::unique_ptr<TMyTaobaoShopList> PlatformShops() {
  // Asks the platform afresh each time, with the signed-in user's name and digest. On failure the
  // list is emptied, so lookups return null rather than stale shops.
  auto shops = std::make_unique<TMyTaobaoShopList>();
  QString message;
  if (!ListShopSellers(ProgramUser().UserName, ProgramUser().PassDigest, *shops, message)) shops->Clear();
  return shops;
}

// Hidden entries are skipped, so only the entries the user can see are compared.
QStringList VisibleEntries(QMenu* menu) {
  QStringList texts;
  for (QAction* entry : menu->actions())
    if (entry->isVisible()) texts << entry->text();
  return texts;
}

TEST_F(MainWindow, ShowsTheDefaultShopAndChecksItsSession) {
  TFrmMain window;
  ShowSignedIn(window);
  QLabel* shopLabel = Find<QLabel>(window, "lblTaobaoUsername");
  const auto platformShops = PlatformShops();
  const TMyTaobaoShop* platformDefault = platformShops->FirstDefault();
  ASSERT_NE(platformDefault, nullptr);
  const QString defaultNick = platformDefault->Nick;
  ASSERT_TRUE(WaitText(shopLabel, defaultNick));
  EXPECT_EQ(shopLabel->toolTip(), QStringLiteral("点此绑定/托管店铺"));
  EXPECT_EQ(shopLabel->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_TRUE(Find<TUiImageButton>(window, "BtnChangeUser")->isEnabled());
  auto* switcher = window.findChild<QMenu*>(QStringLiteral("menuSwitchShop"));
  ASSERT_NE(switcher, nullptr);
  // The switcher holds six entries, but only the two shop nicks are visible.
  EXPECT_EQ(switcher->actions().size(), 6);
  EXPECT_EQ(VisibleEntries(switcher), QStringList({kDemoShop, kSecondShop}));

  // The probe finds the session valid.
  EXPECT_TRUE(
      WaitFor([] { return CurrentShop() && CurrentShop()->SessionState == ShopSessionValid; }, 20000));
  // Whichever demo shop is not the default is the one that must stay unchecked.
  const QString other = defaultNick == kDemoShop ? kSecondShop : kDemoShop;
  EXPECT_EQ(ProgramShops().FindByNick(other)->SessionState, ShopSessionUnknown)
      << "only the current shop is checked";
  EXPECT_TRUE(WaitSettled(window));
}

TEST_F(MainWindow, SwitchingToAShopWithAnExpiredSessionRefreshesAndUploadsIt) {
  ASSERT_TRUE(ExpireTopSession(kSecondShop));
  // The comparison sets is_default to 1 for lumora_demo_shop and 0 for every other row, so the
  // demo shop starts as current.
  ASSERT_TRUE(SandboxSql("UPDATE shops SET is_default = (nick = 'lumora_demo_shop')"));
  TFrmMain window;
  ShowSignedIn(window);
  ASSERT_TRUE(WaitFor([] { return ShopsLoaded() && CurrentShopNick() == kDemoShop; }, 20000));
  // The old session is saved so the refresh can be recognised as a different value.
  const QByteArray oldSession = ProgramShops().FindByNick(kSecondShop)->TOPParam.Session;
  ASSERT_FALSE(oldSession.isEmpty());

  auto* switcher = window.findChild<QMenu*>(QStringLiteral("menuSwitchShop"));
  // The second entry is the second shop, matching the order of the visible entries above. The
  // switch itself is synchronous: the nick and the label change at once.
  switcher->actions().at(1)->trigger();
  EXPECT_EQ(CurrentShopNick(), kSecondShop);
  EXPECT_EQ(Find<QLabel>(window, "lblTaobaoUsername")->text(), kSecondShop);

  // The check meets the expired session, refreshes it at the container and stores it.
  ASSERT_TRUE(WaitFor(
      [&] {
        const TMyTaobaoShop* shop = ProgramShops().FindByNick(kSecondShop);
        return shop && shop->SessionState == ShopSessionValid && shop->TOPParam.Session != oldSession;
      },
      20000));
  const TTOPParam stored = ProgramShops().FindByNick(kSecondShop)->TOPParam;
  // A fresh session runs more than an hour ahead, and its refresh token outlives it.
  EXPECT_GT(stored.SessionExpires, QDateTime::currentDateTime().addSecs(3600));
  EXPECT_GT(stored.RefreshExpires, stored.SessionExpires);

  // The platform gets the new session and makes the chosen shop its default.
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto shops = PlatformShops();
        const TMyTaobaoShop* second = shops->FindByNick(kSecondShop);
        return second && second->TOPParam.Session == stored.Session && second->IsDefault &&
               !shops->FindByNick(kDemoShop)->IsDefault;
      },
      20000));
  EXPECT_TRUE(WaitSettled(window));
}

TEST_F(MainWindow, ChoosingTheCurrentShopAgainChangesNothing) {
  TFrmMain window;
  ShowSignedIn(window);
  ASSERT_TRUE(
      WaitFor([] { return CurrentShop() && CurrentShop()->SessionState == ShopSessionValid; }, 20000));
  ASSERT_TRUE(WaitSettled(window));
  const QString current = CurrentShopNick();
  // The counter starts after the settling, so it sees only changes caused by the repeated choice.
  NotificationCounter changes(*app_, mmtCurrentShopChanged);
  auto* switcher = window.findChild<QMenu*>(QStringLiteral("menuSwitchShop"));
  // Entries carry their nick in data(), and only the current one is triggered.
  for (QAction* entry : switcher->actions())
    if (entry->data().toString() == current) entry->trigger();
  // After half a second with no notification, no change was made, and the platform default is
  // still the same shop.
  QTest::qWait(500);
  EXPECT_EQ(changes.count, 0);
  EXPECT_EQ(CurrentShopNick(), current);
  EXPECT_TRUE(PlatformShops()->FindByNick(current)->IsDefault);
}

TEST_F(MainWindow, CurrentShopFollowsTheList) {
  TFrmMain window;
  ShowSignedIn(window);
  ASSERT_TRUE(WaitFor([] { return ShopsLoaded() && !CurrentShopNick().isEmpty(); }, 20000));
  ASSERT_TRUE(WaitSettled(window));
  QLabel* shopLabel = Find<QLabel>(window, "lblTaobaoUsername");
  auto* switcher = window.findChild<QMenu*>(QStringLiteral("menuSwitchShop"));

  // The current shop is gone from the list: the first shop (no default left) takes over.
  const QString gone = CurrentShopNick();
  const QString left = QStringLiteral("another_shop");
  {
    // A list with one shop that has no session replaces the loaded shops. The local list is gone
    // when the block ends, so Assign must keep its own copy.
    TMyTaobaoShopList remaining;
    auto shop = std::make_unique<TMyTaobaoShop>();
    shop->Nick = left;
    remaining.Add(std::move(shop));
    ProgramShops().Assign(remaining);
  }
  app_->Notify(mmtMyShopsChanged);
  EXPECT_NE(CurrentShopNick(), gone);
  EXPECT_EQ(CurrentShopNick(), left);
  EXPECT_EQ(shopLabel->text(), left);
  EXPECT_EQ(VisibleEntries(switcher), QStringList({left}));
  // Without a session the state is NeedsAuthorisation, so no session check is started.
  EXPECT_EQ(ProgramShops().Items(0)->EffectiveSessionState(), ShopSessionNeedsAuthorisation)
      << "no session: nothing to check";

  // No shop at all.
  ProgramShops().Clear();
  app_->Notify(mmtMyShopsChanged);
  EXPECT_TRUE(CurrentShopNick().isEmpty());
  EXPECT_EQ(shopLabel->text(), QStringLiteral("请登录"));
  EXPECT_EQ(shopLabel->toolTip(), QStringLiteral("登录您的淘宝账号并绑定"));
  EXPECT_TRUE(VisibleEntries(switcher).isEmpty());
  EXPECT_FALSE(Find<TUiImageButton>(window, "BtnChangeUser")->isEnabled());
}

// A worker's TOP call refreshes the expired session of a shop; the new values reach the
// shop record on the main thread and then the platform.
TEST_F(MainWindow, SessionRefreshedDuringACallIsStoredAndUploaded) {
  ASSERT_TRUE(ExpireTopSession(kSecondShop));
  ASSERT_TRUE(SandboxSql("UPDATE shops SET is_default = (nick = 'lumora_demo_shop')"));
  TFrmMain window;
  ShowSignedIn(window);
  ASSERT_TRUE(WaitFor([] { return ShopsLoaded() && CurrentShopNick() == kDemoShop; }, 20000));
  const TTOPParam old = ProgramShops().FindByNick(kSecondShop)->TOPParam;
  // The app key and secret come from the settings the window uses, so the call below reaches the
  // same sandbox TOP.
  const TSettings settings = ProgramSettings();
  const QByteArray key = settings.ReadString(TSetting::TOPAppKey).toUtf8();
  const QByteArray secret = settings.ReadString(TSetting::TOPAppSecret).toUtf8();

  TTOPSessionParam refreshed;
  bool called = false;
  // The TOP call runs on a plain thread, off the Qt loop. StoreRefreshedSession is handed the
  // refreshed values there, and they reach the shop record only later, on the main thread.
  std::thread worker([&] {
    TTOPError error;
    QString nick;
    called = GetSellerNick(key, secret, old.Session, old.RefreshToken, &refreshed, error, nick);
    StoreRefreshedSession(nick, refreshed);
  });
  // join() comes before the checks because called and refreshed are written by the worker.
  worker.join();
  ASSERT_TRUE(called);
  ASSERT_FALSE(refreshed.Session.isEmpty()) << "the expired session was refreshed inside the call";

  ASSERT_TRUE(WaitFor(
      [&] { return ProgramShops().FindByNick(kSecondShop)->TOPParam.Session == refreshed.Session; }, 20000));
  EXPECT_EQ(ProgramShops().FindByNick(kSecondShop)->TOPParam.RefreshToken, refreshed.RefreshToken);
  EXPECT_TRUE(WaitFor(
      [&] {
        const auto shops = PlatformShops();
        const TMyTaobaoShop* second = shops->FindByNick(kSecondShop);
        return second && second->TOPParam.Session == refreshed.Session;
      },
      20000));

  // A session for a shop that is not bound is dropped: no record, no upload.
  TTOPSessionParam stray = refreshed;
  // A copy with its session changed, sent for a nick that no shop in the list has.
  stray.Session = "6100stray";
  StoreRefreshedSession(QStringLiteral("not_bound_shop"), stray);
  // The wait lets any queued delivery run. Both the local list and the platform must still hold
  // exactly two shops.
  QTest::qWait(300);
  EXPECT_EQ(ProgramShops().Count(), 2);
  EXPECT_EQ(ProgramShops().FindByNick(QStringLiteral("not_bound_shop")), nullptr);
  EXPECT_EQ(PlatformShops()->Count(), 2);
  EXPECT_TRUE(WaitSettled(window));
}

TEST_F(MainWindow, ShopLabelCopiesTheSessionStringOnlyWhenTheDebugSwitchSaysSo) {
  TFrmMain window;
  ShowSignedIn(window);
  ASSERT_TRUE(WaitFor([] { return ShopsLoaded() && CurrentShop(); }, 20000));
  ASSERT_TRUE(WaitSettled(window));
  QLabel* shopLabel = Find<QLabel>(window, "lblTaobaoUsername");
  QClipboard* clipboard = QGuiApplication::clipboard();

  // The clipboard is seeded, so a click that copies nothing leaves this text in place.
  clipboard->setText(QStringLiteral("untouched"));
  QTest::mouseClick(shopLabel, Qt::LeftButton);
  EXPECT_EQ(clipboard->text(), QStringLiteral("untouched")) << "switch off by default";

  // With the switch at "1", the click copies base64 text. Decoded, it must start with the app key
  // and the current shop's session, each followed by an ampersand.
  ProgramSettings().WriteString(TSetting::CopyTOPSession, QStringLiteral("1"));
  QTest::mouseClick(shopLabel, Qt::LeftButton);
  const QByteArray copied = QByteArray::fromBase64(clipboard->text().toLatin1());
  const QByteArray key = ProgramSettings().ReadString(TSetting::TOPAppKey).toUtf8();
  const QByteArray expected = "key=" + key + "&session=" + CurrentShop()->TOPParam.Session + "&";
  EXPECT_TRUE(copied.startsWith(expected)) << copied.toStdString();
}

// The head picture's colour at the middle of the avatar, or an invalid colour.
QColor AvatarColour(TPictureBox* head) {
  const QImage image = head->Picture().Pixmap().toImage();
  return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

long AvatarRequests(const test::SandboxProcess& sandbox) {
  // The counter is read from the sandbox admin statistics page.
  const test::LoopbackReply reply = test::LoopbackRequest(sandbox.adminPort(), "GET", "/admin/web/stats");
  const qsizetype at = reply.body.indexOf("web avatar requests=");
  // 20 is the length of the search text, so mid() starts right after the equals sign. A missing
  // line gives -1, and a value toLong cannot read gives 0.
  return at < 0 ? -1 : reply.body.mid(at + 20).split('\n').first().toLong();
}

TEST_F(MainWindow, ShowsTheCurrentShopsHeadPictureFetchedOnceAndCached) {
  TFrmMain window;
  // The count is taken before signing in, so the fetch caused by the sign-in is the only
  // difference.
  const long before = AvatarRequests(*sandbox_);
  ShowSignedIn(window);
  auto* head = Find<TPictureBox>(window, "imgHead");
  ASSERT_TRUE(WaitFor([] { return CurrentShop() && !CurrentShop()->HeadImage.isEmpty(); }, 20000));
  // The sandbox draws each shop's picture in a colour derived from its nick, so the colour
  // identifies whose picture is shown.
  const auto rgb = sandbox::HeadColour(CurrentShopNick().toStdString());
  const QColor expected(rgb[0], rgb[1], rgb[2]);
  EXPECT_TRUE(WaitFor([&] { return AvatarColour(head) == expected; }, 20000))
      << AvatarColour(head).name().toStdString() << " instead of " << expected.name().toStdString();
  // Starts with the PNG signature: the kept picture is the decoded image, not a compressed
  // transfer form.
  EXPECT_TRUE(CurrentShop()->HeadImage.startsWith("\x89PNG")) << "kept inflated";
  const long fetched = AvatarRequests(*sandbox_);
  // Exactly one request, showing the picture was fetched once.
  EXPECT_EQ(fetched, before + 1);

  // Later refreshes show the cached picture without asking again.
  app_->Notify(mmtCurrentShopChanged);
  app_->Notify(mmtUserInfoChanged);
  DrainEvents();
  EXPECT_EQ(AvatarColour(head), expected);
  EXPECT_EQ(AvatarRequests(*sandbox_), fetched);
  EXPECT_TRUE(WaitSettled(window));
}

}  // namespace
}  // namespace lumora
