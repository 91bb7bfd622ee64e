#pragma once

// The self-update without its window: the offer of a newer version, the download of the new
// program beside the running one, the check against the manifest the platform signed, and the
// hand-over to the new program. Only a download that arrived whole, has at least
// kMinUpdateSize bytes and matches a verified manifest of a version newer than the running one
// is ever made a program; anything else is deleted and ends in the warning, with the reason in
// the debug output. The version data arrives unsigned over plain HTTP: a mandatory flag in it
// counts only once the manifest of the offered version verified.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include "common/platform/versioncheck.h"

namespace lumora {

namespace sys {
class TSingleInstance;
}

inline constexpr qint64 kMinUpdateSize = 50000;
// The largest program the update accepts.
inline constexpr qint64 kMaxUpdateSize = qint64(512) * 1024 * 1024;

extern const QString UpdateFailedText;  // "自动更新失败，请检查您的网络是否畅通！建议您手动下载文件！"
// "本程序由系统的软件包管理器安装，无法自动更新，请用软件包管理器更新。"
extern const QString UpdateByPackageManagerText;
extern const QString UpdateQuitQuestion;   // "不更新将无法继续使用，确定退出更新？"
extern const QString UpdatingCaption;      // "Lumora开店软件 — 更新中"
extern const QString UpdateFailedCaption;  // "Lumora开店软件 — 自动更新"

// What the update does to the running program. The defaults start the program detached, hide
// the tray icon and end the process at once; tests replace the parts that would end them.
struct TUpdateHooks {
  std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;
  std::function<void()> HideTrayIcon;
  std::function<void(int code)> ExitProcess;
};
TUpdateHooks& UpdateHooks();
void ResetUpdateHooks();

// Only digits and dots, as in "1.10": the version names the program file.
bool IsSafeVersionText(const QString& version);
// installDir (ending with "/") + "lumora-" + version; the start-up clean-up of the program
// removes such files once they are no longer the running program.
QString UpdateTargetFile(const QString& installDir, const QString& version);
// The entries of ver_down, split at commas and trimmed; empty entries are dropped.
QStringList DownloadAddresses(const QString& verDown);
// One of the addresses, each as likely as the others, with "?" and the tick count behind it so
// that no cache answers. Empty for an empty list.
QString PickDownloadAddress(const QStringList& addresses, quint32 tick);
// Replaces the desktop entries of the program in desktopDir (those whose names hold both
// "Lumora" and "开店") by one for target, named "Lumora开店软件 V" + version. Failures are
// ignored.
void ReplaceDesktopShortcuts(const QString& desktopDir, const QString& version, const QString& target);

// Downloads address into a temporary file beside target and makes it target once it passed
// every check. Runs on a worker thread. progress gets the bytes so far and the total (-1
// without Content-Length); returning false stops the download. Returns the empty text on
// success, otherwise the reason; nothing is left behind then. Network errors are raised.
struct TUpdateDownload {
  QString Address;
  QString Target;
  QString PublicKey;       // the setting's text
  QString CaFile;          // further certificate authorities for HTTPS
  QString Version;         // the version offered (ver_newest)
  QString RunningVersion;  // the running program's
};
struct TUpdateManifest;
// Fetches the manifest of job.Address and its signature; the empty text when the signature
// verifies under job.PublicKey and the manifest fits the offer (CheckUpdateManifest), the
// reason otherwise. Network errors are raised.
QString FetchVerifiedManifest(const TUpdateDownload& job, TUpdateManifest& manifest);
QString DownloadUpdate(const TUpdateDownload& job, const std::function<bool(qint64, qint64)>& progress);

enum class TUpdateState { Offer, Downloading, Failed };

class TAutoUpdateLogic : public QObject {
  Q_OBJECT
 public:
  explicit TAutoUpdateLogic(QObject* parent = nullptr);
  ~TAutoUpdateLogic() override;

  void Fill(const TVersionData& data);
  const TVersionData& Data() const { return data_; }
  const QStringList& Addresses() const { return addresses_; }
  // "Lumora开店软件 V" + ver_newest
  QString FileText() const;
  TUpdateState State() const { return state_; }
  QString TargetFile() const { return target_; }
  bool DownloadSucceeded() const { return succeeded_; }
  qint64 TotalSize() const { return total_; }

  enum class TStartResult { Started, AnotherUpdater, Failed };
  // "更新": takes the updater lock, switches to the download view and starts the download.
  // AnotherUpdater: an update runs already; the window closes without one.
  TStartResult StartUpdate();

  // Before a mandatory offer is shown: fetches the manifest of the offered version on a worker
  // and waits for it while events are processed. The update is mandatory only when
  // ver_must is "2" and that manifest verified; otherwise the running version stays usable.
  void VerifyMandatory();
  bool Mandatory() const { return mandatory_; }

  // "取消" or closing the window: true when the window may close. A mandatory update asks
  // first; Yes hides the tray icon and ends the program, No keeps the window. A running
  // download is abandoned when the window closes.
  bool ConfirmClose();

 signals:
  void StateChanged(TUpdateState state);
  void ProgressChanged(qint64 received, qint64 total);

 private:
  void SetState(TUpdateState state);
  void ReportProgress(qint64 received, qint64 total);
  void DownloadFinished(bool ok, const QString& reason);
  void Install();
  void Fail(const QString& reason, const QString& shownText = UpdateFailedText);
  TUpdateDownload Job() const;

  friend class TUpdateDownloadThread;

  TVersionData data_;
  QStringList addresses_;
  QString target_;
  qint64 total_ = 0;
  bool succeeded_ = false;
  bool mandatory_ = false;
  TUpdateState state_ = TUpdateState::Offer;
  std::unique_ptr<sys::TSingleInstance> lock_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

}  // namespace lumora
