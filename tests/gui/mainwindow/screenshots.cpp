// Pictures of the login dialog, of the main window after a demo sign-in and of "我的店铺", for
// the README. Starts lumora-sandbox with a scratch home, shows the windows as the program does,
// signs in as the demo dealer, and writes login.png, main.png and myshops.png into the folder
// given.
//
//   lumora_screenshots OUTPUT_FOLDER      (run it on a display, e.g. under xvfb-run)
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <cstdio>

#include "app/application.h"
#include "common/platform/hostlist.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "common/top/topcall.h"
#include "forms/controls/skins.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/dealer/frmdealer.h"
#include "forms/login/frmlogin.h"
#include "forms/main/frmmain.h"
#include "forms/shops/frmmyshops.h"
#include "gui/app/waitfor.h"
#include "support/sandboxprocess.h"
#include "support/tempdir.h"
#include "system/mainthread.h"
#include "system/registry.h"

namespace {

bool Save(QWidget& window, const QString& path) {
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  lumora::sys::MarkMainThread();
  QApplication qtApp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (argc < 2) {
    std::fprintf(stderr, "usage: lumora_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(out);

  lumora::test::SandboxProcess sandbox;
  if (!sandbox.start()) {
    std::fprintf(stderr, "lumora-sandbox: %s\n", qPrintable(sandbox.errorText()));
    return 1;
  }
  lumora::test::TempDir scratch;
  const QString home = scratch.file(QStringLiteral("home/"));
  QDir().mkpath(home);
  QFile::copy(sandbox.configFile(), home + QStringLiteral("config.ini"));
  qputenv("LUMORA_HOME", QFile::encodeName(home));
  lumora::sys::SetRegistryFile(scratch.file(QStringLiteral("config/lumora/registry.ini")));
  lumora::InitProgramPaths(home + QStringLiteral("lumora"));
  lumora::OpenProgramSettings();
  lumora::LoadTOPSettings(lumora::ProgramSettings());

  lumora::TMyApplication app;
  app.DataModuleCreate();
  QGuiApplication::setApplicationDisplayName(QString());
  lumora::InitSkins();

  bool ok = true;
  lumora::TFrmMain mainWindow;
  mainWindow.SetLoginRunner([&] {
    QTimer::singleShot(300, &app, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* login = qobject_cast<lumora::TFrmLogin*>(w);
        if (!login || !login->isVisible()) continue;
        ok = Save(*login, out + QStringLiteral("/login.png")) && ok;
        login->findChild<QComboBox*>(QStringLiteral("cbbUsername"))
            ->setEditText(QStringLiteral("dealer@example.com"));
        login->findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(QStringLiteral("demo1234"));
        QTest::mouseClick(login->findChild<lumora::TUiImageButton*>(QStringLiteral("btnLogin")),
                          Qt::LeftButton);
      }
    });
    return lumora::RunLogin();
  });
  mainWindow.show();
  if (!mainWindow.SignedIn()) {
    std::fprintf(stderr, "the demo sign-in did not succeed\n");
    return 1;
  }

  // Once the user record and the notices have arrived.
  auto* balance = mainWindow.findChild<QLabel*>(QStringLiteral("lblBalance"));
  auto* notice = mainWindow.findChild<QLabel*>(QStringLiteral("lblNotice"));
  auto* icon = mainWindow.findChild<QWidget*>(QStringLiteral("imgMessage"));
  auto* shop = mainWindow.findChild<QLabel*>(QStringLiteral("lblTaobaoUsername"));
  WaitFor(
      [&] {
        return balance->text() != QStringLiteral("加载中...") && notice->isVisible() && icon->isVisible() &&
               shop->text() != QStringLiteral("请登录");
      },
      20000);
  // The first tab, 分销商, with its product centre loaded.
  WaitFor(
      [&] {
        const lumora::TFrmDealer* dealer = mainWindow.Dealer();
        return dealer && dealer->Browser(lumora::TDealerTab::Products)->title() == QStringLiteral("商品中心");
      },
      30000);
  QTest::qWait(1500);
  ok = Save(mainWindow, out + QStringLiteral("/main.png")) && ok;

  // "我的店铺" from the shop label, once the shops are listed.
  QTest::mouseClick(shop, Qt::LeftButton);
  lumora::TFrmMyShops* shops = lumora::MyShopsWindow();
  WaitFor([&] { return shops && shops->ShopPanels().size() == 2; }, 20000);
  QTest::qWait(300);
  ok = shops && Save(*shops, out + QStringLiteral("/myshops.png")) && ok;
  return ok ? 0 : 1;
}
