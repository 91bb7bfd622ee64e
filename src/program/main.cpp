// Program entry: program paths and settings, the application object, the main window.
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/application.h"
#include "app/refcounted.h"
#include "common/base/report.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "forms/controls/skins.h"
#include "forms/main/frmmain.h"
#include "system/mainthread.h"
#include "system/process.h"

namespace {

// The start-up probe ([debug] StartupProbe=1): when the login dialog has been shown, prints
// the time, the memory in use and the browser helpers started so far, and ends the program.
class TStartupProbe : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fired_ && event->type() == QEvent::Show && watched->objectName() == QLatin1String("FrmLogin")) {
      fired_ = true;
      // After the show has been handled and the first paint queued behind it.
      QTimer::singleShot(0, this, [] {
        std::printf("startup-probe shown_ms=%lld rss_kb=%lld browser_processes=%d\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    static_cast<long long>(lumora::sys::ResidentMemoryKb()),
                    lumora::sys::ChildProcessesNamed(QStringLiteral("QtWebEngine")));
        std::fflush(stdout);
        std::_Exit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool fired_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  lumora::sys::MarkMainThread();

  // The embedded browser shares its drawing contexts with the windows; this must be said
  // before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The application object comes before the program paths: the path of the running program
  // is known to Qt only once it exists, and nothing in its construction reads them.
  QApplication qtApp(argc, argv);
  // The program ends through the exit question only; a dialog closing while the main window
  // sits in the tray must not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  lumora::InitProgramPaths(QCoreApplication::applicationFilePath());
  lumora::OpenProgramSettings();
  const lumora::TSettings settings = lumora::ProgramSettings();
  lumora::Platform().SetSessionOptions(lumora::PlatformSessionOptions(settings));
  const bool reportLeaks = settings.ReadBool(lumora::TSetting::ReportMemoryLeaksOnShutdown);
  std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));

  TStartupProbe probe;
  if (settings.ReadBool(QStringLiteral("debug"), QStringLiteral("StartupProbe"), false))
    qtApp.installEventFilter(&probe);

  int exitCode = 0;
  {
    lumora::TMyApplication app;
    app.DataModuleCreate();
    // Window titles are exactly the windows' own captions; with a display name set, the
    // window system would be handed "caption — display name".
    QGuiApplication::setApplicationDisplayName(QString());
    QApplication::setWindowIcon(app.TrayIcon()->icon());
    lumora::InitSkins();

    lumora::TFrmMain mainWindow;
    mainWindow.show();  // signs in first
    if (!mainWindow.LoginFailed()) exitCode = QApplication::exec();
    // Whichever way the loop ended: the account is let go and the transfers are aborted
    // before the windows and the application object wait for their workers.
    lumora::TMyApplication::QuitProgram(exitCode);
  }
  if (lumora::TAsyncWorkSyncResultThread::AnyWorkerRunning()) {
    // A worker did not end in time; the rest of the clean-up would have to wait for it.
    lumora::DebugOutput(QStringLiteral("a worker was still running at program end"));
    lumora::sys::ExitProcessNow(exitCode);
  }

  if (reportLeaks) {
    const auto live = lumora::LiveRefCountedObjects();
    if (live > 0)
      lumora::DebugOutput(QStringLiteral("%1 reference-counted objects were not freed").arg(live));
  }
  return exitCode;
}
