// The application object in a running program: tray menu, exit question, tray hiding and
// the message boxes' test seam.
#include "app/application.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "app/msgbox.h"
#include "common/log/platformlog.h"
#include "common/platform/hostlist.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "gui/app/waitfor.h"
#include "support/tempdir.h"
#include "system/registry.h"

namespace lumora {
namespace {

class Application : public ::testing::Test {
 protected:
  void TearDown() override { MessageBoxes::clearAnswers(); }
  TMyApplication app;
};

TEST_F(Application, TrayComponentsAsDesigned) {
  auto* tray = app.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->toolTip(), QStringLiteral("Lumora开店软件"));
  EXPECT_EQ(tray->contextMenu(), app.TrayMenu());
  EXPECT_FALSE(tray->icon().isNull()) << "the program icon comes from the resources";

  const QList<QAction*> items = app.TrayMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->objectName(), QStringLiteral("miShow"));
  EXPECT_EQ(items[0]->text(), QStringLiteral("打开主窗口"));
  EXPECT_EQ(items[1]->objectName(), QStringLiteral("miExit"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("退出"));

  auto* timer = app.findChild<QTimer*>(QStringLiteral("tmrDeleteOldExe"));
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 10000);
  EXPECT_TRUE(timer->isSingleShot());
}

TEST_F(Application, ExitMenuEndsTheEventLoopOnlyAfterYes) {
  auto* miExit = app.findChild<QAction*>(QStringLiteral("miExit"));
  ASSERT_NE(miExit, nullptr);

  // "No": the program keeps running until something else ends the loop.
  MessageBoxes::setNextAnswer(QMessageBox::No);
  QTimer::singleShot(0, &app, [miExit] { miExit->trigger(); });
  QTimer::singleShot(200, &app, [] { QCoreApplication::exit(42); });
  EXPECT_EQ(QCoreApplication::exec(), 42);
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0) << "the question was asked";
  EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("确定要退出吗？"));
  EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("确认"));

  // "Yes": a normal end with exit code 0.
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  QTimer::singleShot(0, &app, [miExit] { miExit->trigger(); });
  QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(42); });
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
}

TEST_F(Application, HideToTrayKeepsTheWindowReachableWithoutATray) {
  QMainWindow window;
  window.show();
  app.SetMainWindow(&window);
  app.HideToTray();
  EXPECT_TRUE(window.isMinimized());
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    EXPECT_TRUE(window.isVisible()) << "hidden without a tray icon, nothing could bring it back";
  } else {
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(Application, RestoreMainWindowOnlyAfterTheLogin) {
  QMainWindow window;
  window.show();
  window.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
  window.hide();
  app.SetMainWindow(&window);

  auto* miShow = app.findChild<QAction*>(QStringLiteral("miShow"));
  ASSERT_NE(miShow, nullptr);
  miShow->trigger();
  EXPECT_FALSE(window.isVisible()) << "before the login the tray does nothing";

  app.SetLoggedIn();
  miShow->trigger();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized) << "restoring keeps the maximised state";
}

// An owned window that brings the main window back as it closes.
class TRestoreOnClose : public QWidget {
 public:
  explicit TRestoreOnClose(QWidget* main) : QWidget(main, Qt::Dialog) {}
  std::function<void()> Restore;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    Restore();
  }
};

// A window above the main window keeps the focus when the main window is brought back (a
// notice popup closing by its timer does so): what the user types or clicks next must not go to
// the main window below it.
TEST_F(Application, RestoringTheMainWindowLeavesTheFocusInTheOwnedWindowLastInUse) {
  QWidget main;
  main.resize(400, 300);
  app.SetMainWindow(&main);
  app.SetLoggedIn();
  main.show();
  QPointer<QWidget> owned = new QWidget(&main, Qt::Dialog);
  owned->setAttribute(Qt::WA_DeleteOnClose);
  owned->resize(200, 100);
  owned->show();
  owned->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == owned; }));

  // A popup of its own (not owned by the main window) takes the focus and closes.
  auto* popup = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->show();
  popup->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == popup; }));
  popup->close();
  app.RestoreMainWindow();
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == owned; }))
      << "the focus went to the main window below the window in use";

  // The user went back to the main window: that is the one restored.
  main.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &main; }));
  app.RestoreMainWindow();
  DrainEvents();
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &main; }));

  // The owned window in use closes and, as the program's windows do, brings the main window back
  // while it closes: the main window gets the focus.
  owned->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == owned; }));
  TRestoreOnClose closing(&main);
  closing.Restore = [this] { app.RestoreMainWindow(); };
  closing.show();
  closing.activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &closing; }));
  closing.close();
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &main; }))
      << "the focus stayed with the window that closed";
  owned->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(owned.isNull());
  app.RestoreMainWindow();
  EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &main; }));
}

// The program's start as main() runs it, in a scratch home, then the end through the tray.
TEST(ApplicationStart, CreationSequenceThenExitThroughTheTrayMenu) {
  test::TempDir dir;
  const QString home = dir.file(QStringLiteral("home")) + u'/';
  const QByteArray savedHome = qgetenv("LUMORA_HOME");
  qputenv("LUMORA_HOME", QFile::encodeName(home));
  sys::SetRegistryFile(dir.file(QStringLiteral("config/lumora/registry.ini")));
  InitProgramPaths(home + QStringLiteral("lumora-1.09"));
  {
    QFile config(home + QStringLiteral("config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[main]\r\nServerList=start.example:8081\r\n[debug]\r\nlmrapiLogRequest=1\r\n");
  }
  OpenProgramSettings();
  for (const char* name : {"lumora-1.08", "lumora-1.09"}) {
    QFile program(home + QString::fromLatin1(name));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.setPermissions(program.permissions() | QFile::ExeOwner);
  }

  int exitCode = -1;
  {
    TMyApplication app;
    app.DataModuleCreate();
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("lumora-1.08")))
        << "the earlier version is cleaned up";
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("lumora-1.09"))) << "the running program stays";
    EXPECT_TRUE(app.findChild<QTimer*>(QStringLiteral("tmrDeleteOldExe"))->isActive());
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Lumora开店软件"));
    EXPECT_EQ(ReadProgramValue(QStringLiteral("home")), home);
    EXPECT_TRUE(RequestLogEnabled());
    EXPECT_EQ(RequestLogFile(), LogDir() + QStringLiteral("lmrapi.log"));
    const auto hosts = PlatformHosts().Snapshot();
    ASSERT_FALSE(hosts.empty());
    EXPECT_EQ(hosts.back().Host, QStringLiteral("start.example"));
    EXPECT_EQ(hosts.back().Port, 8081);

    QMainWindow window;
    app.SetMainWindow(&window);
    window.show();
    MessageBoxes::setNextAnswer(QMessageBox::Yes);
    QTimer::singleShot(0, &app, [&app] { app.findChild<QAction*>(QStringLiteral("miExit"))->trigger(); });
    QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(42); });
    exitCode = QCoreApplication::exec();
  }
  EXPECT_EQ(exitCode, 0);

  SetRequestLogEnabled(false);
  sys::SetRegistryFile({});
  if (savedHome.isNull()) {
    qunsetenv("LUMORA_HOME");
  } else {
    qputenv("LUMORA_HOME", savedHome);
  }
}

// A text from outside that looks like markup is shown as it is: the real box (no answer
// queued) is found while it is open, checked and closed.
TEST(MessageBox, ShowsOutsideTextAsPlainText) {
  ASSERT_EQ(MessageBoxes::pendingAnswers(), 0);
  const QString text = QStringLiteral("<b>店铺</b> <a href=\"file:///etc\">x</a> &amp;");
  QMessageBox* seen = nullptr;
  Qt::TextFormat format = Qt::RichText;
  QString shown;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = box;
    format = box->textFormat();
    shown = box->text();
    poll.stop();
    box->accept();
  });
  poll.start();
  ErrorBox(text);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, text);
}

// A window that closes itself (the order popup after its time) while a box it is the parent of
// is open takes the box along: the question ends unanswered instead of freeing the box twice.
TEST(MessageBox, AParentWindowGoneWhileTheBoxIsOpenEndsTheQuestion) {
  ASSERT_EQ(MessageBoxes::pendingAnswers(), 0);
  auto* popup = new QWidget;
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->show();
  popup->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == popup; }, 5000));
  QPointer<QWidget> alive(popup);
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !alive) return;
    EXPECT_EQ(box->parentWidget(), alive.data());
    alive->close();  // deleted later, while the box runs its loop
  });
  poll.start();
  EXPECT_EQ(QuestionBox(QStringLiteral("继续吗？")), QMessageBox::NoButton);
  EXPECT_TRUE(alive.isNull());
}

TEST(MessageBoxSeam, QueuedAnswersAreTakenInOrderByEveryKindOfBox) {
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  MessageBoxes::setNextAnswer(QMessageBox::No);
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  const int before = MessageBoxes::shownCount();

  struct TCase {
    const char* name;
    std::function<QMessageBox::StandardButton()> show;
    QString caption;
    QMessageBox::StandardButton answer;
  };
  const TCase cases[] = {
      {"info",
       [] {
         InfoBox(QStringLiteral("已保存"));
         return QMessageBox::Ok;
       },
       QStringLiteral("提示"), QMessageBox::Ok},
      {"error",
       [] {
         ErrorBox(QStringLiteral("已保存"));
         return QMessageBox::Ok;
       },
       QStringLiteral("错误"), QMessageBox::Ok},
      {"warning",
       [] {
         WarningBox(QStringLiteral("已保存"));
         return QMessageBox::Ok;
       },
       QStringLiteral("警告"), QMessageBox::Ok},
      {"question", [] { return QuestionBox(QStringLiteral("已保存")); }, QStringLiteral("确认"),
       QMessageBox::No},
      {"question with caption", [] { return QuestionBox(QStringLiteral("已保存"), QStringLiteral("删除")); },
       QStringLiteral("删除"), QMessageBox::Yes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.show(), c.answer);
    EXPECT_EQ(MessageBoxes::lastCaption(), c.caption);
    EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("已保存"));
  }
  EXPECT_EQ(MessageBoxes::shownCount() - before, 5);
  EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
}

}  // namespace
}  // namespace lumora
