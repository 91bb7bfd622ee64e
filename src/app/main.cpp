// Program entry: program paths and settings, the application object, the main window.
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QIcon>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <cstdlib>

#include "app/application.h"
#include "app/refcounted.h"
#include "common/base/report.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "system/mainthread.h"

namespace {

// Stands in for the main window until it is built: the program's caption, and closing it
// asks the exit question.
class TPlaceholderMainWindow : public QMainWindow {
 public:
  explicit TPlaceholderMainWindow(lumora::TMyApplication& app) : app_(app) {
    setWindowTitle(QStringLiteral("Lumora开店软件 ") + QString::fromLatin1(lumora::AppVersion));
    resize(960, 640);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (app_.ConfirmExit()) {
      event->accept();
      QCoreApplication::exit(0);
    } else {
      event->ignore();
    }
  }

 private:
  lumora::TMyApplication& app_;
};

}  // namespace

int main(int argc, char** argv) {
  lumora::sys::MarkMainThread();

  // The application object comes before the program paths: the path of the running program
  // is known to Qt only once it exists, and nothing in its construction reads them.
  QApplication qtApp(argc, argv);
  // The program ends through the exit question only; a dialog closing while the main window
  // sits in the tray must not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  lumora::InitProgramPaths(QCoreApplication::applicationFilePath());
  lumora::OpenProgramSettings();
  const bool reportLeaks = lumora::ProgramSettings().ReadBool(lumora::TSetting::ReportMemoryLeaksOnShutdown);
  std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));

  int exitCode = 0;
  {
    lumora::TMyApplication app;
    app.DataModuleCreate();
    QApplication::setWindowIcon(app.TrayIcon()->icon());

    TPlaceholderMainWindow mainWindow(app);
    app.SetMainWindow(&mainWindow);
    mainWindow.show();

    exitCode = QApplication::exec();
  }

  if (reportLeaks) {
    const auto live = lumora::LiveRefCountedObjects();
    if (live > 0)
      lumora::DebugOutput(QStringLiteral("%1 reference-counted objects were not freed").arg(live));
  }
  return exitCode;
}
