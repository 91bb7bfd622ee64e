/*
 * Carries out the self-update. The logic object takes the version data and splits its download
 * addresses. On StartUpdate it takes a machine-wide lock, runs the checks that need no network and
 * hands a job to a download thread. The thread fetches and verifies the signed manifest, streams
 * the program into a temporary file beside the target, checks status, length, size and SHA-256,
 * and renames the file into place. Its result returns on the main thread to DownloadFinished,
 * which either installs through the hooks or fails with a warning. Progress travels as queued
 * calls and cancellation as a shared atomic flag.
 */
#include "forms/update/autoupdate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTemporaryFile>

#include "app/application.h"
#include "app/msgbox.h"
#include "app/threads.h"
#include "common/base/report.h"
#include "common/crypto/base64.h"
#include "common/http/winhttpsession.h"
#include "common/platform/serverclock.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "forms/update/updatemanifest.h"
#include "forms/update/updatesignature.h"
#include "system/process.h"
#include "system/shell.h"
#include "system/singleinstance.h"

namespace lumora {

const QString UpdateFailedText = QStringLiteral("自动更新失败，请检查您的网络是否畅通！建议您手动下载文件！");
const QString UpdateByPackageManagerText =
    QStringLiteral("本程序由系统的软件包管理器安装，无法自动更新，请用软件包管理器更新。");
const QString UpdateQuitQuestion = QStringLiteral("不更新将无法继续使用，确定退出更新？");
const QString UpdatingCaption = QStringLiteral("Lumora开店软件 — 更新中");
const QString UpdateFailedCaption = QStringLiteral("Lumora开店软件 — 自动更新");

namespace {

const QString kProductName = QStringLiteral("Lumora开店软件");
// One updater at a time on the machine.
const QString kUpdaterLockName = QStringLiteral("lumora_update");
// A manifest is a few short lines.
constexpr qint64 kMaxManifestSize = 64 * 1024;

// These are the hooks used outside tests; the started program runs with its own folder as its
// working directory.
TUpdateHooks DefaultHooks() {
  TUpdateHooks hooks;
  hooks.StartProgram = [](const QString& program, const QStringList& arguments) {
    return sys::StartDetached(program, arguments, QFileInfo(program).absolutePath());
  };
  // The application object or its tray icon may be absent, so both are checked before hiding.
  hooks.HideTrayIcon = [] {
    if (TMyApplication* app = TMyApplication::Instance(); app && app->TrayIcon()) app->TrayIcon()->hide();
  };
  hooks.ExitProcess = [](int code) { sys::ExitProcessNow(code); };
  return hooks;
}

// The manifest, its signature and the program itself all go through this request, so all three are
// fetched raw and without cookies.
THttpRequestInfo DownloadRequest(const QString& address) {
  THttpRequestInfo request = RequestForUrl(address, QStringLiteral("GET"), {}, QStringLiteral("Accept: */*"));
  // Taken byte for byte: the signature covers the file as the platform made it.
  request.Decompress = false;
  request.Cookies = false;
  return request;
}

}  // namespace

// Downloads and checks the update on a thread of its own; the result step hands the outcome
// to the window's logic, or is dropped when the window is gone.
class TUpdateDownloadThread : public TAsyncWorkSyncResultThread {
 public:
  // The cancellation flag is the logic's own shared one, so setting it in ConfirmClose or in the
  // logic's destructor reaches this thread even after the logic is gone.
  TUpdateDownloadThread(TAutoUpdateLogic* logic, TUpdateDownload job,
                        std::shared_ptr<std::atomic<bool>> cancelled)
      : TAsyncWorkSyncResultThread(logic),
        logic_(logic),
        guard_(logic),
        job_(std::move(job)),
        cancelled_(std::move(cancelled)) {}

 protected:
  void DoWork() override {
    // The window may be closed and freed at any time meanwhile: the progress goes to the
    // application object, which outlives every worker, and reaches the logic only when the
    // guard, read on the main thread, says it still exists.
    const QPointer<TAutoUpdateLogic> logic = guard_;
    // The HTTP session calls this for each chunk, and its return value decides whether the
    // download goes on: a closed window (cancelled_) or a terminated thread stops it at the next
    // chunk.
    const auto progress = [this, logic](qint64 received, qint64 total) {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [logic, received, total] {
            if (logic) logic->ReportProgress(received, total);
          },
          Qt::QueuedConnection);
      return !cancelled_->load() && !Terminated();
    };
    // Network errors are raised by DownloadUpdate; turning them into the message lets the result
    // step still run and report a failure.
    try {
      Message = DownloadUpdate(job_, progress);
    } catch (const std::exception& e) {
      Message = QStringLiteral("the download failed: ") + ExceptionMessage(e);
    }
    // An empty message is DownloadUpdate's sign of success.
    Success = Message.isEmpty();
  }

  void DoResult() override { logic_->DownloadFinished(Success, Message); }

 private:
  TAutoUpdateLogic* logic_;  // valid in DoResult: the base drops the result step once it is gone
  const QPointer<TAutoUpdateLogic> guard_;  // made on the main thread; followed only there
  TUpdateDownload job_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

// A function-local static, built on first use and kept for the program's life; tests replace its
// members, and ResetUpdateHooks puts the defaults back.
TUpdateHooks& UpdateHooks() {
  static TUpdateHooks hooks = DefaultHooks();
  return hooks;
}

void ResetUpdateHooks() { UpdateHooks() = DefaultHooks(); }

bool IsSafeVersionText(const QString& version) {
  // The pattern is anchored at both ends: "1.10" passes, while "", "1.", ".1", "1..2" and "1.a"
  // fail. A matching text can therefore hold no path separator.
  static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
  return digitsAndDots.match(version).hasMatch();
}

QString UpdateTargetFile(const QString& installDir, const QString& version) {
  // No separator is added, so installDir must end with "/": "/opt/lumora/" with "1.10" gives
  // "/opt/lumora/lumora-1.10".
  return installDir + QStringLiteral("lumora-") + version;
}

QStringList DownloadAddresses(const QString& verDown) {
  QStringList addresses;
  // For "a, ,b" the entries are "a", " " and "b"; trimming and dropping empties leaves "a" and
  // "b".
  for (const QString& entry : verDown.split(u',')) {
    const QString address = entry.trimmed();
    if (!address.isEmpty()) addresses.append(address);
  }
  return addresses;
}

QString PickDownloadAddress(const QStringList& addresses, quint32 tick) {
  if (addresses.isEmpty()) return {};
  const auto index = QRandomGenerator::global()->bounded(static_cast<quint32>(addresses.size()));
  return addresses[static_cast<qsizetype>(index)] + u'?' + QString::number(tick);
}

void ReplaceDesktopShortcuts(const QString& desktopDir, const QString& version, const QString& target) {
  // Without a desktop folder nothing is removed and no shortcut is made.
  if (desktopDir.isEmpty()) return;
  const QDir desktop(desktopDir);
  const QFileInfoList entries =
      desktop.entryInfoList({QStringLiteral("*") + sys::ShortcutSuffix()}, QDir::Files | QDir::Hidden);
  // Only files with the platform's shortcut suffix are looked at. Those whose names hold both
  // words are removed, whatever version they name, before the single new entry is made; failed
  // removals are ignored.
  for (const QFileInfo& entry : entries) {
    if (entry.fileName().contains(QStringLiteral("Lumora")) &&
        entry.fileName().contains(QStringLiteral("开店")))
      QFile::remove(entry.absoluteFilePath());
  }
  sys::CreateShortcut(
      target, kProductName,
      desktop.filePath(kProductName + QStringLiteral(" V") + version + sys::ShortcutSuffix()));
}

// Both fetches share one session limited to kMaxManifestSize bytes per body. The signature text is
// trimmed and Base64-decoded, then checked against the manifest bytes exactly as received. Parsing
// and the offer check run only after the signature verified, so unverified text is never
// interpreted.
QString FetchVerifiedManifest(const TUpdateDownload& job, TUpdateManifest& manifest) {
  THttpSessionOptions options;
  options.CaFile = job.CaFile;
  options.MaxBodyBytes = kMaxManifestSize;
  TWinHttpSession session(options);
  THttpResponseInfo response;
  const QByteArray text = session.Execute(DownloadRequest(ManifestAddress(job.Address)), nullptr, &response);
  if (response.StatusCode != 200)
    return QStringLiteral("the manifest was answered with HTTP status %1").arg(response.StatusCode);
  const QByteArray signatureText =
      session.Execute(DownloadRequest(ManifestSignatureAddress(job.Address)), nullptr, &response);
  if (response.StatusCode != 200)
    return QStringLiteral("the manifest's signature was answered with HTTP status %1")
        .arg(response.StatusCode);
  QString reason;
  if (!VerifyUpdateSignature(job.PublicKey, text, Base64Decode(signatureText.trimmed()), reason))
    return reason;
  if (!ParseUpdateManifest(text, manifest, reason) ||
      !CheckUpdateManifest(manifest, job.Address, job.Version, job.RunningVersion, reason))
    return reason;
  return {};
}

QString DownloadUpdate(const TUpdateDownload& job, const std::function<bool(qint64, qint64)>& progress) {
  // The manifest first: an offer it does not vouch for is not even downloaded.
  TUpdateManifest manifest;
  if (QString reason = FetchVerifiedManifest(job, manifest); !reason.isEmpty()) return reason;

  const QString folder = QFileInfo(job.Target).absolutePath();
  // Beside the target, so that the finished file only needs a rename; removed unless renamed.
  QTemporaryFile temp(folder + QStringLiteral("/.lumora-update-XXXXXX"));
  if (!temp.open())
    return QStringLiteral("cannot create a file in ") + folder + QStringLiteral(": ") + temp.errorString();

  THttpSessionOptions options;
  options.CaFile = job.CaFile;
  // Not a byte more than the manifest vouches for.
  options.MaxBodyBytes = manifest.Size;
  TWinHttpSession session(options);

  THttpRequestInfo request = DownloadRequest(job.Address);
  request.Progress = progress;
  THttpResponseInfo response;
  // The return value is not used: the outcome is judged from the status, the Content-Length and
  // the bytes that reached temp.
  session.ExecuteToStream(request, &temp, nullptr, &response);
  // The file is flushed before size() is read, so that bytes still buffered count.
  if (!temp.flush())
    return QStringLiteral("cannot write ") + temp.fileName() + QStringLiteral(": ") + temp.errorString();
  const qint64 size = temp.size();
  if (response.StatusCode != 200)
    return QStringLiteral("the download was answered with HTTP status %1").arg(response.StatusCode);
  // Without a Content-Length, a download cut off early could not be told apart from a whole one.
  if (response.ContentLength < 0) return QStringLiteral("the download came without a Content-Length");
  if (size != response.ContentLength)
    return QStringLiteral("the download has %1 of its %2 bytes").arg(size).arg(response.ContentLength);
  // For example, a manifest size of 600000 with a complete 600000-byte body passes all four
  // checks, while a complete 40000-byte body stops here.
  if (size < kMinUpdateSize) return QStringLiteral("the download has only %1 bytes").arg(size);
  if (size != manifest.Size)
    return QStringLiteral("the download has %1 bytes, its manifest %2").arg(size).arg(manifest.Size);

  // The file is hashed through a memory map rather than read into a buffer. Its size is at least
  // kMinUpdateSize here, so the map is never empty.
  uchar* mapped = temp.map(0, size);
  if (mapped == nullptr) return QStringLiteral("cannot read back ") + temp.fileName();
  const QByteArray digest =
      QCryptographicHash::hash(QByteArrayView(mapped, size), QCryptographicHash::Sha256);
  temp.unmap(mapped);
  if (digest != manifest.Sha256)
    return QStringLiteral("the download does not match the SHA-256 of its manifest");

  // QFile::rename refuses an existing destination, so an earlier file of the same version is
  // removed first.
  if (QFileInfo::exists(job.Target) && !QFile::remove(job.Target))
    return QStringLiteral("cannot replace ") + job.Target;
  if (!sys::MakeExecutable(temp.fileName()))
    return QStringLiteral("cannot make ") + temp.fileName() + QStringLiteral(" executable");
  // From here on the temporary file is no longer removed automatically, so the failure path below
  // removes it by hand.
  temp.setAutoRemove(false);
  // No handle may stay open for writing: the system refuses to start a program that is.
  temp.close();
  if (!QFile::rename(temp.fileName(), job.Target)) {
    QFile::remove(temp.fileName());
    return QStringLiteral("cannot rename the download to ") + job.Target;
  }
  return {};
}

// The cancellation flag is shared so that download threads can still read it after this object is
// destroyed.
TAutoUpdateLogic::TAutoUpdateLogic(QObject* parent)
    : QObject(parent), cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

// Any download still running is told to stop at its next progress call.
TAutoUpdateLogic::~TAutoUpdateLogic() { cancelled_->store(true); }

// Filling returns the view to the offer; the target file is chosen only in StartUpdate.
void TAutoUpdateLogic::Fill(const TVersionData& data) {
  data_ = data;
  addresses_ = DownloadAddresses(data.ver_down);
  SetState(TUpdateState::Offer);
}

QString TAutoUpdateLogic::FileText() const { return kProductName + QStringLiteral(" V") + data_.ver_newest; }

void TAutoUpdateLogic::SetState(TUpdateState state) {
  state_ = state;
  emit StateChanged(state);
}

// Built on the main thread before a worker starts, so the worker gets the settings and versions as
// plain values. Each call picks an address anew, so VerifyMandatory and the later download may use
// different addresses.
TUpdateDownload TAutoUpdateLogic::Job() const {
  const TSettings settings = ProgramSettings();
  TUpdateDownload job;
  job.Address = PickDownloadAddress(addresses_, SystemTimeSource().TickMs());
  job.Target = target_;
  job.PublicKey = settings.ReadString(TSetting::UpdatePublicKey);
  job.CaFile = settings.ReadString(TSetting::CAFile);
  job.Version = data_.ver_newest;
  job.RunningVersion = QString::fromLatin1(AppVersion);
  return job;
}

// Starting from false means that a failure at any point leaves the offer optional.
void TAutoUpdateLogic::VerifyMandatory() {
  mandatory_ = false;
  if (!IsMandatoryUpdate(data_)) return;
  const TUpdateDownload job = Job();
  QString reason;
  if (job.Address.isEmpty()) {
    reason = QStringLiteral("no download address");
  } else {
    // The window is not shown yet; the events keep the rest of the program alive meanwhile.
    QEventLoop loop;
    // The worker only fetches and verifies the manifest, and the result step quits the loop. The
    // captured reason and loop stay valid because exec does not return before that step has run.
    TMyApplication::Instance()->RunAsync(
        this,
        [job](TMyAnonymousThread& thread) {
          TUpdateManifest manifest;
          thread.Message = FetchVerifiedManifest(job, manifest);
          thread.Success = thread.Message.isEmpty();
        },
        [&](TMyAnonymousThread& thread) {
          reason = thread.Success ? QString() : thread.Message;
          loop.quit();
        });
    loop.exec();
  }
  // Only a verified manifest makes the offer mandatory. A missing address, a failed fetch or a
  // failed check leaves it optional and is only written to the debug output.
  mandatory_ = reason.isEmpty();
  if (!mandatory_)
    DebugOutput(
        QStringLiteral("update: version %1 is marked mandatory, but its manifest does not verify (%2); "
                       "the running version stays usable")
            .arg(data_.ver_newest, reason));
}

TAutoUpdateLogic::TStartResult TAutoUpdateLogic::StartUpdate() {
  // A second click while downloading starts nothing new and reports the running download.
  if (state_ == TUpdateState::Downloading) return TStartResult::Started;
  // The lock is held while the download runs and is released in Fail. If it is already held,
  // whether by another process or another window, the result is AnotherUpdater.
  lock_ = std::make_unique<sys::TSingleInstance>(kUpdaterLockName);
  if (!lock_->Acquire()) {
    lock_.reset();
    return TStartResult::AnotherUpdater;
  }
  total_ = 0;
  succeeded_ = false;
  target_ = UpdateTargetFile(InstallDir(), data_.ver_newest);
  // An installed package's files (or a folder this user cannot write) belong to the package
  // manager: nothing is downloaded beside them.
  if (IsInstalledProgram() || !QFileInfo(InstallDir()).isWritable()) {
    Fail(QStringLiteral("the package manager updates ") + InstallDir(), UpdateByPackageManagerText);
    return TStartResult::Failed;
  }
  // processEvents lets the window show the download view before the checks run and the thread
  // starts.
  SetState(TUpdateState::Downloading);
  QCoreApplication::processEvents();

  TUpdateDownload job = Job();
  QString reason;
  // These checks need no network and run in order, with the first failing one giving the reason.
  // The target must not be the running program's file, since DownloadUpdate removes an existing
  // target before renaming.
  if (!IsSafeVersionText(data_.ver_newest)) {
    reason = QStringLiteral("the version \"%1\" cannot name a program file").arg(data_.ver_newest);
  } else if (!IsUsableUpdateKey(job.PublicKey, reason)) {
    // reason says what is wrong with the key
  } else if (addresses_.isEmpty()) {
    reason = QStringLiteral("no download address");
  } else if (QFileInfo(target_).absoluteFilePath() == QFileInfo(ExePath()).absoluteFilePath()) {
    reason = QStringLiteral("the new version has the running program's file name");
  }
  if (!reason.isEmpty()) {
    Fail(reason);
    return TStartResult::Failed;
  }
  DebugOutput(QStringLiteral("update: downloading ") + job.Address);
  // The thread is not kept here; its result step reaches DownloadFinished only while this object
  // still exists.
  auto* thread = new TUpdateDownloadThread(this, std::move(job), cancelled_);
  thread->Start();
  return TStartResult::Started;
}

void TAutoUpdateLogic::ReportProgress(qint64 received, qint64 total) {
  // Progress queued from before a failure, or arriving after the state has left Downloading, is
  // dropped.
  if (state_ != TUpdateState::Downloading) return;
  total_ = total;
  emit ProgressChanged(received, total);
}

void TAutoUpdateLogic::DownloadFinished(bool ok, const QString& reason) {
  // A result that arrives after a failure was already shown is ignored.
  if (state_ != TUpdateState::Downloading) return;
  succeeded_ = ok;
  if (!ok) {
    Fail(reason);
    return;
  }
  Install();
}

void TAutoUpdateLogic::Install() {
  // Started before anything else changes, so that a program that cannot start leaves the
  // desktop and the tray as they were. Other running instances are not told on this system.
  TUpdateHooks& hooks = UpdateHooks();
  // The new program gets the running program's path as its only argument.
  if (!hooks.StartProgram(target_, {ExePath()})) {
    // The downloaded file is removed, so a program that cannot start is not left beside the
    // install.
    QFile::remove(target_);
    Fail(QStringLiteral("cannot start ") + target_);
    return;
  }
  DebugOutput(QStringLiteral("update: started ") + target_);
  ReplaceDesktopShortcuts(sys::SpecialFolder(sys::TSpecialFolder::Desktop), data_.ver_newest, target_);
  hooks.HideTrayIcon();
  hooks.ExitProcess(0);
}

// Every failure ends here. The lock is released so that a later updater can run, the view switches
// to Failed, and the user sees shownText while the reason goes only to the debug output.
void TAutoUpdateLogic::Fail(const QString& reason, const QString& shownText) {
  DebugOutput(QStringLiteral("update failed: ") + reason);
  lock_.reset();
  SetState(TUpdateState::Failed);
  WarningBox(shownText);
}

bool TAutoUpdateLogic::ConfirmClose() {
  // For an optional update the window may close at once.
  if (!mandatory_) {
    // A download still running is abandoned: nothing of it is installed or reported.
    cancelled_->store(true);
    return true;
  }
  // For a mandatory update, No keeps the window open. Yes ends the process through the hooks, so
  // with the default hooks the return below is never reached.
  if (QuestionBox(UpdateQuitQuestion, QStringLiteral("确认")) != QMessageBox::Yes) return false;
  TUpdateHooks& hooks = UpdateHooks();
  hooks.HideTrayIcon();
  hooks.ExitProcess(0);
  return true;
}

}  // namespace lumora
