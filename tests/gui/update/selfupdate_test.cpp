// The self-update against lumora-sandbox: the window, the download with its checks, the
// hand-over to the new program, and the rules for closing. The served program is a small
// shell script that leaves a marker file; the end of the process goes through a seam.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "app/application.h"
#include "app/msgbox.h"
#include "app/threads.h"
#include "common/base/report.h"
#include "common/platform/hostlist.h"
#include "common/platform/platformclient.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "forms/update/autoupdate.h"
#include "forms/update/frmautoupdate.h"
#include "gui/app/waitfor.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"
#include "system/process.h"
#include "system/singleinstance.h"

namespace lumora {
namespace {

// A valid Ed25519 public key that the sandbox does not sign with.
const QString kOtherSignersKey =
    QStringLiteral("MCowBQYDK2VwAyEA19UVG3v6EaFhH7FLvmNVw0D72j/kFPZkG0hzeeARbn8=");

// Each test runs the updater against the shared sandbox. The program's home, desktop, runtime
// folder and environment live in a temporary folder, and process start, tray and exit go through
// hooks that record what happens.
class SelfUpdate : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
    // Clears any failures left on both platform hosts and on the download by earlier tests in the
    // same executable.
    for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "none"));
    ASSERT_TRUE(Admin("/admin/download", {{"fault", "none"}, {"older", ""}}));

    // The program's home (and install folder) with the sandbox's config, and a desktop.
    home_ = dir_.file(QStringLiteral("home")) + u'/';
    ASSERT_TRUE(QDir().mkpath(home_));
    ASSERT_TRUE(QFile::copy(sandbox_->configFile(), home_ + QStringLiteral("config.ini")));
    desktop_ = dir_.file(QStringLiteral("user/Desktop"));
    ASSERT_TRUE(QDir().mkpath(desktop_));
    // TearDown puts back each saved variable and unsets the ones whose saved value is null.
    saved_ = {{"LUMORA_HOME", qgetenv("LUMORA_HOME")},
              {"HOME", qgetenv("HOME")},
              {"XDG_CONFIG_HOME", qgetenv("XDG_CONFIG_HOME")},
              {"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")},
              {"XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR")}};
    // The updater's lock lives in the runtime folder; tests of other processes that run at
    // the same time update too, so each test gets its own.
    const QString runtime = dir_.file(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The XDG runtime folder is expected to be owner-only (0700).
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    qputenv("LUMORA_HOME", home_.toLocal8Bit());
    qputenv("HOME", dir_.file(QStringLiteral("user")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir_.file(QStringLiteral("user/.config")).toLocal8Bit());
    // Paths and settings are set up only after the environment has changed, so they pick up the
    // test's home and config folders.
    InitProgramPaths(QCoreApplication::applicationFilePath());
    OpenProgramSettings();
    ASSERT_EQ(InstallDir(), home_);
    // Every signature check of a download needs this key, and several cases below replace it.
    ASSERT_FALSE(ProgramSettings().ReadString(TSetting::UpdatePublicKey).isEmpty());

    marker_ = dir_.file(QStringLiteral("started.txt"));
    // StartProgram really starts the program detached, so the served script writes the marker.
    // ExitProcess only records the code, so the test process goes on.
    UpdateHooks().StartProgram = [this](const QString& program, const QStringList& arguments) {
      started_.append(program);
      return sys::StartDetached(program, arguments, QFileInfo(program).absolutePath());
    };
    UpdateHooks().HideTrayIcon = [this] { trayHidden_ = true; };
    UpdateHooks().ExitProcess = [this](int code) { exitCode_ = code; };
    MessageBoxes::clearAnswers();

    // Both sandbox platform hosts are listed, and Requests() sums the requests on both.
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
    hosts_.AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
    client_ = std::make_unique<TPlatformClient>(hosts_);
  }

  void TearDown() override {
    ResetUpdateHooks();
    MessageBoxes::clearAnswers();
    for (const auto& [name, value] : saved_) {
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    }
  }

  // Builds a form body with values percent-encoded and names as given. For example,
  // {{"fault","none"},{"older",""}} becomes "fault=none&older=". The result is true only for a
  // received reply with status 200.
  static bool Admin(const QByteArray& path, const QList<QPair<QByteArray, QString>>& params) {
    QByteArray body;
    for (const auto& [name, value] : params) {
      if (!body.isEmpty()) body += '&';
      body += name + '=' + QUrl::toPercentEncoding(value);
    }
    const test::LoopbackReply reply = test::LoopbackRequest(sandbox_->adminPort(), "POST", path, body);
    EXPECT_EQ(reply.status, 200) << reply.body.constData() << reply.error.toStdString();
    return reply.received && reply.status == 200;
  }

  // A shell script of exactly size bytes that writes its own path and first argument into
  // the marker file.
  QString Script(qint64 size) {
    // The trailing '#' opens a comment line that is padded with x's. The script therefore ends
    // after exit 0, whatever its size.
    QByteArray text =
        "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$1\" > '" + QFile::encodeName(marker_) + "'\nexit 0\n#";
    // With a header of h bytes, this adds size - h - 1 x's and a newline, so the file is h + (size
    // - h - 1) + 1 = size bytes; size must exceed h.
    text += QByteArray(size - text.size() - 1, 'x') + '\n';
    const QString path = dir_.file(QStringLiteral("served-%1.sh").arg(size));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }

  // Publishes a program of that size as version 1.10 and reads the version data as the login
  // does.
  TVersionData Publish(qint64 size, const QString& must = QStringLiteral("0"),
                       const QString& version = QStringLiteral("1.10")) {
    // must "0" publishes an optional update; the tests pass "2" for a mandatory one.
    EXPECT_TRUE(Admin(
        "/admin/version",
        {{"newest", version}, {"must", must}, {"tips", QStringLiteral("更快更稳")}, {"file", Script(size)}}));
    return VersionData();
  }

  TVersionData VersionData() {
    TVersionData data;
    qint64 timeMs = 0;
    QString message;
    // Reads the version data the way the login does, through the client's two hosts.
    EXPECT_TRUE(GetServerTimeAndVersion(*client_, true, timeMs, data, message)) << message.toStdString();
    return data;
  }

  // Runs OfferUpdate; the window is modal, so a timer finds it while OfferUpdate waits, hands
  // it to seen and presses "取消". True when a window was shown.
  static bool OfferAndCancel(const TVersionData& data, const std::function<void(TFrmAutoUpdate&)>& seen) {
    // OfferUpdate blocks in the modal window's loop. The 20 ms poll runs inside that loop, hands
    // each visible update window to seen, and then presses BtnClose on it.
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TFrmAutoUpdate*>(widget);
        if (form == nullptr || !form->isVisible()) continue;
        shown = true;
        seen(*form);
        form->findChild<QPushButton*>(QStringLiteral("BtnClose"))->click();
      }
    });
    poll.start();
    OfferUpdate(data, nullptr);
    return shown;
  }

  // Used to tell whether a download was asked for at all: the count before and after a case is
  // compared.
  qint64 Requests() const { return sandbox_->requestCount('a') + sandbox_->requestCount('b'); }

  QStringList TempFiles() const {
    // Partial downloads are hidden files named .lumora-update-* in the home folder; every ending
    // must leave none.
    return QDir(home_).entryList({QStringLiteral(".lumora-update-*")}, QDir::Files | QDir::Hidden);
  }

  template <class T>
  static T* Find(QWidget& form, const char* name) {
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  static test::SandboxProcess* sandbox_;
  test::TempDir dir_;
  QString home_, desktop_, marker_;
  QList<QPair<const char*, QByteArray>> saved_;
  TMyApplication app_;
  THostList hosts_;
  std::unique_ptr<TPlatformClient> client_;
  QStringList started_;
  bool trayHidden_ = false;
  std::optional<int> exitCode_;
};

test::SandboxProcess* SelfUpdate::sandbox_ = nullptr;

TEST_F(SelfUpdate, SignedProgramIsStartedAndTheProgramEnds) {
  const TVersionData data = Publish(kMinUpdateSize);
  // The versioned and the unversioned desktop entry of the program are both expected to give way
  // to the new version's entry, while notes.desktop stays.
  for (const char* name : {"Lumora开店软件 V1.08.desktop", "Lumora开店软件.desktop", "notes.desktop"}) {
    QFile file(desktop_ + u'/' + QString::fromUtf8(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const int boxes = MessageBoxes::shownCount();

  TFrmAutoUpdate form;
  form.Fill(data);
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("软件更新"));
  EXPECT_EQ(form.width(), 409);
  EXPECT_EQ(Find<QPlainTextEdit>(form, "MemoFile")->toPlainText(), QStringLiteral("Lumora开店软件 V1.10"));
  EXPECT_EQ(Find<QPlainTextEdit>(form, "MemoComment")->toPlainText(), QStringLiteral("更快更稳"));
  EXPECT_TRUE(Find<QGroupBox>(form, "gbOffer")->isVisible());
  EXPECT_FALSE(Find<QGroupBox>(form, "gbDownload")->isVisible());

  Find<QPushButton>(form, "BtnUpdate")->click();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Lumora开店软件 — 更新中"));
  EXPECT_FALSE(Find<QPushButton>(form, "BtnUpdate")->isVisible());
  // The hand-over ends with the ExitProcess hook, which sets exitCode_; 30 s covers download and
  // checks.
  ASSERT_TRUE(WaitFor([&] { return exitCode_.has_value(); }, 30000));
  EXPECT_EQ(*exitCode_, 0);
  EXPECT_TRUE(trayHidden_);
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);

  const QString target = home_ + QStringLiteral("lumora-1.10");
  EXPECT_EQ(started_, QStringList{target});
  ASSERT_TRUE(WaitFor([&] { return QFileInfo(marker_).size() > 0; }));
  QFile marker(marker_);
  ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
  // The script writes $0 and $1, so the marker shows that the new program ran from the target path
  // and got the old program's path as its first argument.
  EXPECT_EQ(QString::fromLocal8Bit(marker.readAll()), target + u'\n' + ExePath() + u'\n');
  EXPECT_TRUE(QFileInfo(target).isExecutable());
  EXPECT_EQ(QFileInfo(target).size(), kMinUpdateSize);
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();

  // Label and progress bar show the full size that was received, with the label in whole KB.
  EXPECT_EQ(Find<QLabel>(form, "LbSize")->text(), QStringLiteral("48 KB"));
  EXPECT_EQ(Find<QLabel>(form, "LbDown")->text(), QStringLiteral("48 KB"));
  EXPECT_EQ(Find<QProgressBar>(form, "ProgressBar")->maximum(), kMinUpdateSize);
  EXPECT_EQ(Find<QProgressBar>(form, "ProgressBar")->value(), kMinUpdateSize);

  // One desktop entry of the program remains: the new one.
  QStringList entries = QDir(desktop_).entryList(QDir::Files);
  entries.sort();
  EXPECT_EQ(entries, (QStringList{"Lumora开店软件 V1.10.desktop", "notes.desktop"}));
}

TEST_F(SelfUpdate, DownloadsThatFailACheckAreDeletedAndNothingRuns) {
  struct Case {
    const char* name;
    const char* fault;
    qint64 size;
    std::optional<QString> key;  // replaces the configured key
    QString newest;              // replaces the version of the data
    bool downloads;              // whether the program is asked for at all
  };
  const Case cases[] = {
      {"bad signature", "badsig", kMinUpdateSize, std::nullopt, {}, true},
      {"truncated download", "truncate", 80000, std::nullopt, {}, true},
      {"no Content-Length", "chunked", 80000, std::nullopt, {}, true},
      {"49 999 bytes", "none", kMinUpdateSize - 1, std::nullopt, {}, true},
      {"signed by another key", "none", kMinUpdateSize, kOtherSignersKey, {}, true},
      {"an older signed build in place of the offer", "older", kMinUpdateSize, std::nullopt, {}, true},
      {"no key configured", "none", kMinUpdateSize, QString(), {}, false},
      {"a version that is no file name", "none", kMinUpdateSize, std::nullopt, QStringLiteral("2.0/../../x"),
       false},
  };
  // The running program as the update finds it.
  const QString old = home_ + QStringLiteral("lumora-1.09");
  {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old program");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the older case, a genuine 1.05 build is published first and then served in place of
    // 1.10, with no other failure.
    const bool older = qstrcmp(c.fault, "older") == 0;
    // A genuine build of an earlier version, published by the platform before.
    if (older) Publish(kMinUpdateSize + 7, QStringLiteral("0"), QStringLiteral("1.05"));
    TVersionData data = Publish(c.size);
    // ver_newest is changed only on the client's copy; the sandbox still publishes 1.10.
    if (!c.newest.isEmpty()) data.ver_newest = c.newest;
    if (older)
      ASSERT_TRUE(Admin("/admin/download", {{"fault", "none"}, {"older", "1.05"}}));
    else
      ASSERT_TRUE(Admin("/admin/download", {{"fault", QString::fromLatin1(c.fault)}, {"older", ""}}));
    // The configured key is saved, replaced for this case and restored right after the wait,
    // before any assertion could end the test.
    TSettings settings = ProgramSettings();
    const QString key = settings.ReadString(TSetting::UpdatePublicKey);
    if (c.key) settings.WriteString(TSetting::UpdatePublicKey, *c.key);
    // Removed so that the final check can show no script ran in any case.
    QFile::remove(marker_);
    const qint64 requests = Requests();

    TFrmAutoUpdate form;
    form.Fill(data);
    form.show();
    // Answers the single failure warning; pendingAnswers of 0 afterwards shows it was used.
    MessageBoxes::setNextAnswer(QMessageBox::Ok);
    Find<QPushButton>(form, "BtnUpdate")->click();
    EXPECT_TRUE(WaitFor([&] { return form.Logic().State() == TUpdateState::Failed; }, 30000));
    settings.WriteString(TSetting::UpdatePublicKey, key);

    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("警告"));
    EXPECT_EQ(MessageBoxes::lastText(),
              QStringLiteral("自动更新失败，请检查您的网络是否畅通！建议您手动下载文件！"));
    EXPECT_EQ(MessageBoxes::pendingAnswers(), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Lumora开店软件 — 自动更新"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Find<QGroupBox>(form, "gbDownload")->isVisible());
    EXPECT_FALSE(Find<QPushButton>(form, "BtnUpdate")->isVisible());
    // After a failure, the window offers ver_down2 for a manual download.
    EXPECT_EQ(Find<QPlainTextEdit>(form, "MemoDownUrl")->toPlainText(), data.ver_down2);
    EXPECT_FALSE(form.Logic().DownloadSucceeded());

    EXPECT_TRUE(started_.isEmpty());
    EXPECT_FALSE(exitCode_.has_value());
    EXPECT_FALSE(trayHidden_);
    EXPECT_FALSE(QFileInfo::exists(home_ + QStringLiteral("lumora-1.10")));
    EXPECT_FALSE(QFileInfo::exists(home_ + QStringLiteral("lumora-1.05")));
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
    // The last two cases fail before any request, one for lack of a key and one because the
    // version cannot be a file name.
    EXPECT_EQ(Requests() > requests, c.downloads);
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old program"));
  }
  // Nothing started behind the test's back either.
  QThread::msleep(200);
  EXPECT_FALSE(QFileInfo::exists(marker_));
}

TEST_F(SelfUpdate, InstalledProgramLeavesTheUpdateToThePackageManager) {
  // The layout "cmake --install" and the .deb make: <prefix>/bin beside the desktop entry.
  // The check does not rest on file permissions, which root would pass.
  const QString prefix = dir_.file(QStringLiteral("usr"));
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/applications")));
  QFile entry(prefix + QStringLiteral("/share/applications/lumora.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.close();
  const TVersionData data = Publish(kMinUpdateSize);
  // With LUMORA_HOME unset, the home falls under XDG_DATA_HOME as lumora/.
  qunsetenv("LUMORA_HOME");
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.file(QStringLiteral("user/.local/share"))));
  InitProgramPaths(prefix + QStringLiteral("/bin/lumora"));
  ASSERT_TRUE(IsInstalledProgram());
  ASSERT_EQ(HomeDir(), dir_.file(QStringLiteral("user/.local/share/lumora/")));
  const qint64 requests = Requests();

  TFrmAutoUpdate form;
  form.Fill(data);
  form.show();
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Find<QPushButton>(form, "BtnUpdate")->click();
  // An installed program fails at once, without a download, so no WaitFor is needed.
  EXPECT_EQ(form.Logic().State(), TUpdateState::Failed);
  EXPECT_EQ(MessageBoxes::lastText(), UpdateByPackageManagerText);
  EXPECT_EQ(Requests(), requests);
  EXPECT_TRUE(started_.isEmpty());
  EXPECT_FALSE(exitCode_.has_value());
  // Nothing, hidden temporary files included, is written beside the installed program.
  EXPECT_EQ(QDir(prefix + QStringLiteral("/bin")).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(SelfUpdate, MandatoryUpdateOnlyClosesByEndingTheProgram) {
  TFrmAutoUpdate form;
  form.Fill(Publish(kMinUpdateSize, QStringLiteral("2")));
  // Mandatory() is expected to be true only once VerifyMandatory has run; the later table shows
  // claims that fail verification.
  form.Logic().VerifyMandatory();
  EXPECT_TRUE(form.Logic().Mandatory());
  form.show();
  struct Step {
    const char* name;
    std::function<void()> close;
  };
  const Step steps[] = {
      {"取消", [&] { Find<QPushButton>(form, "BtnClose")->click(); }},
      {"title bar", [&] { form.close(); }},
      {"Escape", [&] { form.reject(); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Each way of closing asks the question; answering No keeps the window open and the program
    // running.
    MessageBoxes::setNextAnswer(QMessageBox::No);
    step.close();
    EXPECT_EQ(MessageBoxes::lastCaption(), QStringLiteral("确认"));
    EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("不更新将无法继续使用，确定退出更新？"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(exitCode_.has_value());
  }
  // Answering Yes ends the program with code 0 and hides the tray, with nothing started.
  MessageBoxes::setNextAnswer(QMessageBox::Yes);
  Find<QPushButton>(form, "BtnClose")->click();
  ASSERT_TRUE(exitCode_.has_value());
  EXPECT_EQ(*exitCode_, 0);
  EXPECT_TRUE(trayHidden_);
  EXPECT_TRUE(started_.isEmpty());
}

TEST_F(SelfUpdate, OptionalUpdateClosesWithoutAQuestion) {
  TFrmAutoUpdate form;
  form.Fill(Publish(kMinUpdateSize));
  form.show();
  const int boxes = MessageBoxes::shownCount();
  Find<QPushButton>(form, "BtnClose")->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);
  EXPECT_FALSE(exitCode_.has_value());
}

TEST_F(SelfUpdate, AnotherUpdaterRunningSkipsTheUpdate) {
  // The lock lives in this test's own runtime folder, so only this holder blocks the update.
  sys::TSingleInstance other(QStringLiteral("lumora_update"));
  ASSERT_TRUE(other.Acquire());
  TFrmAutoUpdate form;
  form.Fill(Publish(kMinUpdateSize));
  form.show();
  const qint64 requests = Requests();
  const int boxes = MessageBoxes::shownCount();
  Find<QPushButton>(form, "BtnUpdate")->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);
  // Queued events run first, so a request they might send would be counted.
  DrainEvents();
  EXPECT_EQ(Requests(), requests);
}

TEST_F(SelfUpdate, OfferShowsTheWindowOnlyForANewerVersion) {
  TVersionData data = Publish(kMinUpdateSize);
  struct Case {
    QString newest;
    bool shown;
  };
  // "1.1" counts as newer than the running version, "1.09" does not, and an empty or non-numeric
  // version shows no window.
  const Case cases[] = {{"1.10", true}, {"1.1", true}, {"1.09", false}, {"", false}, {"abc", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newest.toStdString());
    data.ver_newest = c.newest;
    QString memoFile;
    const bool shown = OfferAndCancel(data, [&](TFrmAutoUpdate& form) {
      memoFile = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoFile"))->toPlainText();
    });
    EXPECT_EQ(shown, c.shown);
    if (c.shown) {
      EXPECT_EQ(memoFile, QStringLiteral("Lumora开店软件 V") + c.newest);
    }
  }
}

TEST_F(SelfUpdate, VersionDataPointingAtAnOlderSignedBuildInstallsNothing) {
  Publish(kMinUpdateSize + 7, QStringLiteral("0"), QStringLiteral("1.05"));
  TVersionData data = Publish(kMinUpdateSize);
  // Whoever sits on the path keeps "1.10" and sends the addresses of the genuine 1.05.
  data.ver_down.replace(QStringLiteral("lumora-1.10"), QStringLiteral("lumora-1.05"));
  ASSERT_TRUE(data.ver_down.contains(QStringLiteral("lumora-1.05")));
  TFrmAutoUpdate form;
  form.Fill(data);
  form.show();
  MessageBoxes::setNextAnswer(QMessageBox::Ok);
  Find<QPushButton>(form, "BtnUpdate")->click();
  ASSERT_TRUE(WaitFor([&] { return form.Logic().State() == TUpdateState::Failed; }, 30000));
  EXPECT_TRUE(started_.isEmpty());
  EXPECT_FALSE(exitCode_.has_value());
  EXPECT_FALSE(QFileInfo::exists(home_ + QStringLiteral("lumora-1.10")));
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
}

TEST_F(SelfUpdate, MandatoryFlagCountsOnlyWithAVerifiedNewerManifest) {
  Publish(kMinUpdateSize + 7, QStringLiteral("0"), QStringLiteral("1.05"));
  struct Case {
    const char* name;
    const char* newest;   // published with a program unless empty
    const char* claimed;  // ver_newest as the client receives it
    const char* fault;
    const char* older;
    bool mandatory;
  };
  const Case cases[] = {
      {"a genuine mandatory update", "1.10", "1.10", "none", "", true},
      {"a newer version nobody published", "", "1.20", "none", "", false},
      {"a forged manifest signature", "1.10", "1.10", "badsig", "", false},
      {"an older build replayed as the newer one", "1.10", "1.10", "none", "1.05", false},
      {"a newer number over a genuine older manifest", "1.10", "1.30", "none", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-empty newest publishes a real mandatory program of that version; an empty one
    // publishes nothing.
    if (*c.newest != 0) Publish(kMinUpdateSize, QStringLiteral("2"), QString::fromLatin1(c.newest));
    // The version data is then set to the claimed number with must "2", so every case claims a
    // mandatory update.
    ASSERT_TRUE(Admin("/admin/version", {{"newest", QString::fromLatin1(c.claimed)}, {"must", "2"}}));
    ASSERT_TRUE(Admin("/admin/download",
                      {{"fault", QString::fromLatin1(c.fault)}, {"older", QString::fromLatin1(c.older)}}));
    TVersionData data = VersionData();
    ASSERT_EQ(data.ver_newest, QString::fromLatin1(c.claimed));
    // The data marks the update as mandatory in every case; only the manifest check decides
    // whether closing forces the program to end.
    ASSERT_TRUE(IsMandatoryUpdate(data));
    // The unpublished 1.20 is pointed at a file name for which no program exists.
    if (*c.newest == 0) data.ver_down.replace(QStringLiteral("lumora-1.10"), QStringLiteral("lumora-1.20"));
    exitCode_.reset();
    QStringList debug;
    // The debug output is captured for the round and the previous sink is put back afterwards.
    const TDebugOutputSink previous = SetDebugOutputSink([&](const QString& line) { debug.append(line); });
    const int boxes = MessageBoxes::shownCount();
    // A question, if one comes, is answered Yes.
    const bool shown =
        OfferAndCancel(data, [](TFrmAutoUpdate&) { MessageBoxes::setNextAnswer(QMessageBox::Yes); });
    SetDebugOutputSink(previous);
    MessageBoxes::clearAnswers();

    EXPECT_TRUE(shown);
    if (c.mandatory) {
      EXPECT_EQ(MessageBoxes::shownCount(), boxes + 1);
      EXPECT_EQ(MessageBoxes::lastText(), QStringLiteral("不更新将无法继续使用，确定退出更新？"));
      EXPECT_EQ(exitCode_.value_or(-1), 0);
    } else {
      // The window closed without the question: the user goes on with the running version.
      EXPECT_EQ(MessageBoxes::shownCount(), boxes);
      EXPECT_FALSE(exitCode_.has_value());
      // A claim that fails verification logs exactly one line and closes without asking.
      EXPECT_TRUE(
          debug.filter(QStringLiteral("is marked mandatory, but its manifest does not verify")).size() == 1)
          << debug.join(u'\n').toStdString();
    }
    EXPECT_TRUE(started_.isEmpty());
  }
}

TEST_F(SelfUpdate, ClosingDuringTheDownloadLeavesTheFreedWindowAlone) {
  // About 100 blocks, one each 20 ms: the window closes while most of them are still to come.
  const TVersionData data = Publish(400000);
  ASSERT_TRUE(Admin("/admin/download", {{"fault", "slow"}}));
  const int boxes = MessageBoxes::shownCount();
  // Allocated on the heap so that it can be deleted while the download worker is still running.
  auto* form = new TFrmAutoUpdate;
  form->Fill(data);
  form->show();
  Find<QPushButton>(*form, "BtnUpdate")->click();
  // A nonzero TotalSize shows that the download has begun and its size is known.
  ASSERT_TRUE(WaitFor([&] { return form->Logic().TotalSize() > 0; }, 30000));
  ASSERT_EQ(form->Logic().State(), TUpdateState::Downloading);
  Find<QPushButton>(*form, "BtnClose")->click();
  EXPECT_FALSE(form->isVisible());
  delete form;  // as OfferUpdate does when the window returns
  // The worker goes on until its next block; its progress must not reach the freed logic.
  TAsyncWorkSyncResultThread::WaitForAllWorkers();
  // Events posted by the worker before it stopped are delivered now; none may show a box, start
  // the program or leave files behind.
  DrainEvents();
  EXPECT_EQ(MessageBoxes::shownCount(), boxes);
  EXPECT_TRUE(started_.isEmpty());
  EXPECT_FALSE(exitCode_.has_value());
  EXPECT_FALSE(QFileInfo::exists(home_ + QStringLiteral("lumora-1.10")));
  EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
}

}  // namespace
}  // namespace lumora
