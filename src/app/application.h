#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>

#include "app/notifications.h"
#include "app/refcounted.h"
#include "app/threads.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace lumora {

class TBrowserInputFilter;

// The application object: one per run, created on the main thread after QApplication and
// before the main window. It owns the tray icon and its menu, the clean-up of old program
// files, and the delivery on the main thread of worker results, main-thread tasks and change
// notifications that other threads post.
//
// Everything here is for the main thread, except RunOnMainThread, Notify and the posting of
// finished workers, which any thread may use.
class TMyApplication : public QObject {
  Q_OBJECT
 public:
  // Builds the components (tray icon, tray menu, timer). The creation sequence proper is
  // DataModuleCreate, which the program entry calls next.
  explicit TMyApplication(QObject* parent = nullptr);
  ~TMyApplication() override;

  // The application object of this run, or null before it exists and after it is gone.
  static TMyApplication* Instance();

  // Old-program clean-up, title, browser input filter, home migration, log switches and
  // the platform host list.
  void DataModuleCreate();

  void SetMainWindow(QWidget* window);
  QWidget* MainWindow() const;

  bool LoggedIn() const { return loggedIn_; }
  // Set once by the login when the sign-in sequence has completed.
  void SetLoggedIn() { loggedIn_ = true; }

  // "确定要退出吗？" with Yes and No; true exactly for Yes.
  bool ConfirmExit();
  // Every way out of the program (the exit question, a closed login dialog, the program
  // entry's end) comes here. The account's lock is let go first, so that a new start can
  // sign in at once; then waits and workers are told to stop, every running transfer is
  // aborted, and the event loop, when one runs, is left with exitCode. Idempotent; the
  // program cannot go back to work afterwards.
  static void QuitProgram(int exitCode = 0);
  // Minimises the main window and hides it into the tray. Without a system tray the window
  // only minimises: hidden, it could not be reached again.
  void HideToTray();
  // After the login only: brings the main window back from the tray or the taskbar. When a
  // window owned by the main window (a dialog-type window above it) was the last one in use and
  // is still open, that window keeps the focus, on top.
  void RestoreMainWindow();
  void ShowBalloon(const QString& title, const QString& message);
  // The balance balloon shown after a top-up.
  void ShowBalance(double balance);

  // Runs the task on the main thread and drops one reference of it: at once when called
  // there, otherwise later, in posting order with the other posted work.
  void RunOnMainThread(TRunnable* task);

  // Change notifications. A window subscribes one of its methods when it is created and
  // unsubscribes it when it is destroyed.
  template <class T>
  using THandlerMethod = void (T::*)(TMyApplication& sender, TMulticastMessageType type,
                                     TRefCountedObject* param);

  template <class T>
  int Subscribe(T* owner, THandlerMethod<T> method) {
    static_assert(std::is_base_of_v<QObject, T>, "subscribers are QObjects");
    return subscribers_.Subscribe(
        owner, MethodKey(method),
        [owner, method](TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param) {
          (owner->*method)(sender, type, param);
        });
  }
  template <class T>
  void Unsubscribe(T* owner, THandlerMethod<T> method) {
    subscribers_.Unsubscribe(owner, MethodKey(method));
  }
  // Delivers to every subscriber on the main thread and then drops one reference of param.
  // From another thread the notification is posted and this returns at once.
  void Notify(TMulticastMessageType type, TRefCountedObject* param = nullptr);
  int SubscriberCount() const { return subscribers_.Count(); }

  // Starts an anonymous worker: work on its own thread, then result on the main thread
  // unless context has been destroyed by then. The caller neither keeps nor frees it.
  TMyAnonymousThread* RunAsync(QObject* context, TThreadProc work, TThreadProc result);

  // RunAsync for work and a result that need nothing of the worker; throws Exception when
  // there is no application object.
  static void RunWorker(QObject* context, std::function<void()> work, std::function<void()> result);

  // A finished worker hands itself over; false when there is no application object any more
  // (the worker is then left to be deleted by its own thread's event loop).
  static bool PostToMainThread(TAsyncWorkSyncResultThread* worker);

  QSystemTrayIcon* TrayIcon() const { return trayIcon_; }
  QMenu* TrayMenu() const { return trayMenu_.get(); }

 private:
  struct TPostedNotification {
    TMulticastMessageType type;
    TRefCountedObject* param;
  };
  using TPostedItem = std::variant<TRunnable*, TAsyncWorkSyncResultThread*, TPostedNotification>;

  static bool Post(TPostedItem item);
  void Enqueue(TPostedItem item);
  void DeliverNext();
  void Deliver(TPostedItem& item);
  static void Dispose(TPostedItem& item);

  // Notes the window that became active: the main window, or one owned by it.
  void NoteActiveWindow();
  void TrayMenuPopup();
  void miShowClick();
  void miExitClick();
  void tmrDeleteOldExeTimer();

  TMulticastEventList subscribers_;
  std::mutex queueMutex_;
  std::deque<TPostedItem> queue_;

  QPointer<QWidget> mainWindow_;
  // The owned window last active after the main window was, or none.
  QPointer<QWidget> lastOwnedWindow_;
  bool loggedIn_ = false;

  std::unique_ptr<QMenu> trayMenu_;
  QSystemTrayIcon* trayIcon_ = nullptr;
  QAction* miShow_ = nullptr;
  QAction* miExit_ = nullptr;
  QTimer* tmrDeleteOldExe_ = nullptr;
  TBrowserInputFilter* browserFilter_ = nullptr;
};

}  // namespace lumora
