#include "app/application.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <exception>

#include "app/browserfilter.h"
#include "app/loginlock.h"
#include "app/msgbox.h"
#include "app/startup.h"
#include "app/updatetopsessiontask.h"
#include "common/base/exception.h"
#include "common/base/quit.h"
#include "common/base/report.h"
#include "common/http/winhttpsession.h"
#include "system/mainthread.h"

// Resources of a static library are registered by hand.
static void InitLumoraResources() { Q_INIT_RESOURCE(lumora); }

namespace lumora {

namespace {

std::mutex g_instanceMutex;
TMyApplication* g_instance = nullptr;

const QString kProgramTitle = QStringLiteral("Lumora开店软件");

// How long the program's end waits for workers once their transfers are aborted: an aborted
// transfer ends within about a second, and the process must be gone within two.
constexpr int kQuitWorkerWaitMs = 1500;

}  // namespace

TMyApplication::TMyApplication(QObject* parent) : QObject(parent) {
  InitLumoraResources();

  trayMenu_ = std::make_unique<QMenu>();
  trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
  miShow_ = new QAction(QStringLiteral("打开主窗口"), this);
  miShow_->setObjectName(QStringLiteral("miShow"));
  miExit_ = new QAction(QStringLiteral("退出"), this);
  miExit_->setObjectName(QStringLiteral("miExit"));
  trayMenu_->addAction(miShow_);
  trayMenu_->addAction(miExit_);
  connect(miShow_, &QAction::triggered, this, &TMyApplication::miShowClick);
  connect(miExit_, &QAction::triggered, this, &TMyApplication::miExitClick);
  connect(trayMenu_.get(), &QMenu::aboutToShow, this, &TMyApplication::TrayMenuPopup);

  trayIcon_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/lumora/lumora.png")), this);
  trayIcon_->setObjectName(QStringLiteral("TrayIcon"));
  trayIcon_->setToolTip(kProgramTitle);
  trayIcon_->setContextMenu(trayMenu_.get());
  connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) RestoreMainWindow();
  });
  // Without a tray (some desktops, the offscreen platform) the icon stays hidden and the
  // main window keeps its taskbar entry.
  if (QSystemTrayIcon::isSystemTrayAvailable()) trayIcon_->show();

  tmrDeleteOldExe_ = new QTimer(this);
  tmrDeleteOldExe_->setObjectName(QStringLiteral("tmrDeleteOldExe"));
  tmrDeleteOldExe_->setInterval(10000);
  tmrDeleteOldExe_->setSingleShot(true);
  connect(tmrDeleteOldExe_, &QTimer::timeout, this, &TMyApplication::tmrDeleteOldExeTimer);

  // The window of the program the user worked in last, above the main window.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow*) { NoteActiveWindow(); });

  // TOP calls on workers hand sessions they refreshed to the main thread, into the shop list.
  InstallRefreshedSessionSink();

  std::lock_guard lock(g_instanceMutex);
  g_instance = this;
}

TMyApplication::~TMyApplication() {
  // A worker still in its work step would post to an application object that is gone;
  // let them all finish first (they post here, and the queue is disposed of below). When
  // the program is quitting their transfers are aborted and the wait is bounded: a worker
  // stuck elsewhere is left behind, and the program entry ends the process without it.
  TAsyncWorkSyncResultThread::WaitForAllWorkers(ProgramQuitting() ? kQuitWorkerWaitMs : -1);
  RemoveRefreshedSessionSink();
  {
    std::lock_guard lock(g_instanceMutex);
    if (g_instance == this) g_instance = nullptr;
  }
  // Work posted but not delivered yet: free it without running any result step.
  std::deque<TPostedItem> left;
  {
    std::lock_guard lock(queueMutex_);
    left.swap(queue_);
  }
  for (TPostedItem& item : left) Dispose(item);
  if (browserFilter_) qApp->removeEventFilter(browserFilter_);
}

TMyApplication* TMyApplication::Instance() {
  std::lock_guard lock(g_instanceMutex);
  return g_instance;
}

void TMyApplication::DataModuleCreate() {
  DeleteOldPrograms();
  tmrDeleteOldExe_->start();

  QGuiApplication::setApplicationDisplayName(kProgramTitle);

  if (!browserFilter_) {
    browserFilter_ = new TBrowserInputFilter({QStringLiteral("QWebEngineView")}, this);
    qApp->installEventFilter(browserFilter_);
  }

  MigrateHome();
  ApplyLogSwitches();
  LoadPlatformHosts();
}

void TMyApplication::SetMainWindow(QWidget* window) { mainWindow_ = window; }

QWidget* TMyApplication::MainWindow() const { return mainWindow_.data(); }

bool TMyApplication::ConfirmExit() {
  return QuestionBox(QStringLiteral("确定要退出吗？")) == QMessageBox::Yes;
}

void TMyApplication::QuitProgram(int exitCode) {
  ReleaseLoginLock();
  RequestProgramQuit();
  AbortAllTransfers();
  TAsyncWorkSyncResultThread::StopAllWorkers();
  // Before the event loop runs (a failed login) the program entry ends by itself; told to
  // exit now, the next event loop to start would end at once.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(exitCode);
}

void TMyApplication::HideToTray() {
  QWidget* w = mainWindow_.data();
  if (!w) return;
  w->setWindowState(w->windowState() | Qt::WindowMinimized);
  if (QSystemTrayIcon::isSystemTrayAvailable() && trayIcon_->isVisible()) w->hide();
}

void TMyApplication::NoteActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  if (!active) return;  // the program lost the focus: the last window stays the one to return to
  if (active == mainWindow_) {
    lastOwnedWindow_ = nullptr;
  } else if (active->windowType() == Qt::Dialog && mainWindow_) {
    lastOwnedWindow_ = active;
  }
}

void TMyApplication::RestoreMainWindow() {
  if (!loggedIn_) return;
  QWidget* w = mainWindow_.data();
  if (!w) return;
  w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  w->show();
  w->raise();
  // The application comes forward as the user left it: when a window above the main window was
  // the last one in use, it keeps the focus, so that nothing typed or clicked next goes to the
  // main window below it. Decided once the events already queued are handled: a window that
  // calls this as it closes is gone by then, and the main window takes the focus from it.
  QTimer::singleShot(0, this, [this, main = QPointer<QWidget>(w)] {
    if (!main) return;
    QWidget* owned = lastOwnedWindow_.data();
    if (owned && owned->isVisible() && !owned->isMinimized()) {
      owned->raise();
      owned->activateWindow();
    } else {
      main->activateWindow();
    }
  });
}

void TMyApplication::ShowBalloon(const QString& title, const QString& message) {
  trayIcon_->showMessage(title, message, QSystemTrayIcon::Information);
}

void TMyApplication::ShowBalance(double balance) {
  ShowBalloon(QStringLiteral("温馨提示"), QString::asprintf("您账户的当前余额是%.2f元！", balance));
}

void TMyApplication::RunOnMainThread(TRunnable* task) {
  if (!task) return;
  if (sys::IsMainThread()) {
    TRefPtr<TRunnable> hold = TRefPtr<TRunnable>::Adopt(task);
    task->Run(*this);
    return;
  }
  Post(task);
}

void TMyApplication::Notify(TMulticastMessageType type, TRefCountedObject* param) {
  if (!sys::IsMainThread()) {
    Post(TPostedNotification{type, param});
    return;
  }
  TRefPtr<TRefCountedObject> hold = TRefPtr<TRefCountedObject>::Adopt(param);
  subscribers_.Deliver(*this, type, param);
}

void TMyApplication::RunWorker(QObject* context, std::function<void()> work, std::function<void()> result) {
  TMyApplication* app = Instance();
  if (!app) throw Exception(QStringLiteral("no application object"));
  app->RunAsync(
      context, [work = std::move(work)](TMyAnonymousThread&) { work(); },
      [result = std::move(result)](TMyAnonymousThread&) { result(); });
}

TMyAnonymousThread* TMyApplication::RunAsync(QObject* context, TThreadProc work, TThreadProc result) {
  auto* thread = new TMyAnonymousThread(context, std::move(work), std::move(result));
  thread->Start();
  return thread;
}

bool TMyApplication::PostToMainThread(TAsyncWorkSyncResultThread* worker) { return Post(worker); }

bool TMyApplication::Post(TPostedItem item) {
  {
    std::lock_guard lock(g_instanceMutex);
    if (g_instance) {
      g_instance->Enqueue(std::move(item));
      return true;
    }
  }
  Dispose(item);
  return false;
}

void TMyApplication::Enqueue(TPostedItem item) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(item));
  }
  // One queued call per item, each taking the oldest: delivery follows the order of the
  // queue even when posts from several threads interleave, and a result step that opens a
  // modal box lets the next item through just as the event loop would.
  QMetaObject::invokeMethod(this, &TMyApplication::DeliverNext, Qt::QueuedConnection);
}

void TMyApplication::DeliverNext() {
  TPostedItem item;
  {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) return;
    item = std::move(queue_.front());
    queue_.pop_front();
  }
  try {
    Deliver(item);
  } catch (const std::exception& e) {
    // Nothing is left to tell: the window's own result step was the place for that.
    ReportException(QStringLiteral("TMyApplication"), e);
  } catch (...) {
    DebugOutput(QStringLiteral("TMyApplication: unknown exception"));
  }
}

void TMyApplication::Deliver(TPostedItem& item) {
  if (auto* task = std::get_if<TRunnable*>(&item)) {
    TRefPtr<TRunnable> hold = TRefPtr<TRunnable>::Adopt(*task);
    hold->Run(*this);
  } else if (auto* worker = std::get_if<TAsyncWorkSyncResultThread*>(&item)) {
    // The worker is stopped and freed also when its result step throws.
    struct Disposer {
      TAsyncWorkSyncResultThread* w;
      ~Disposer() {
        w->StopAndWait();
        delete w;
      }
    } disposer{*worker};
    if ((*worker)->ResultWanted()) (*worker)->DoResult();
  } else if (auto* note = std::get_if<TPostedNotification>(&item)) {
    TRefPtr<TRefCountedObject> hold = TRefPtr<TRefCountedObject>::Adopt(note->param);
    subscribers_.Deliver(*this, note->type, note->param);
  }
}

void TMyApplication::Dispose(TPostedItem& item) {
  if (auto* task = std::get_if<TRunnable*>(&item)) {
    // A renewed session is the only valid one: one that did not reach the shop list before
    // the end is kept for the next run.
    if (const auto* update = dynamic_cast<const TUpdateTopSessionTask*>(*task)) update->KeepLocally();
    Release(*task);
  } else if (auto* worker = std::get_if<TAsyncWorkSyncResultThread*>(&item)) {
    if (sys::IsMainThread()) {
      (*worker)->StopAndWait();
      delete *worker;
    } else {
      // A worker cannot wait for itself; the main thread deletes it if it still runs events.
      (*worker)->deleteLater();
    }
  } else if (auto* note = std::get_if<TPostedNotification>(&item)) {
    Release(note->param);
  }
}

void TMyApplication::TrayMenuPopup() {
  QWidget* w = mainWindow_.data();
  if (w && w->isMinimized()) HideToTray();
}

void TMyApplication::miShowClick() { RestoreMainWindow(); }

void TMyApplication::miExitClick() {
  if (ConfirmExit()) QuitProgram(0);
}

void TMyApplication::tmrDeleteOldExeTimer() {
  // The timer is single-shot: the self-update's previous program file is gone by now.
  DeleteOldPrograms();
}

}  // namespace lumora
