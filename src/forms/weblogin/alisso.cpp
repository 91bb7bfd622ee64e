/*
 * Keeps one hidden QWebEngineView on the Taobao login page and reads the page's UA token from it.
 * Instance builds the widget and starts Navigate. The loadFinished handler sets ready_ only when
 * the loaded address still starts with the login page, and EnsureReady reloads when the page is
 * neither ready nor loading. GetUA goes through RequestUA, which runs getUA() in the page. On the
 * main thread GetUA waits in a nested event loop; from any other thread it queues the request to
 * the main thread and blocks on a future. Every wait is bounded by kWaitMs.
 */
#include "forms/weblogin/alisso.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "common/settings/settings.h"
#include "common/web/taobaologin.h"
#include "forms/small/frmwebbrowser.h"
#include "forms/taobao/certtrust.h"

namespace lumora {

namespace {

// Limit in milliseconds, 10 s, both for a page load and for a getUA() answer.
constexpr int kWaitMs = 10000;

// A function-local static exists from its first use on and is shared by every certificate error
// that arrives later.
TAliSSO::TCertificateCheck& CertificateCheck() {
  static TAliSSO::TCertificateCheck check;
  return check;
}

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Runs the loop until done says so or the wait is over.
void WaitUntil(QEventLoop& loop, const std::function<bool()>& done) {
  // The condition is tested before exec because, when it already holds, nothing would quit the
  // loop and it would sit out the full 10 s. The timer takes the loop as its context, so it is
  // dropped along with the loop.
  if (done()) return;
  QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

// The QPointer becomes null once the widget is deleted, for instance by deleteLater at quit, so a
// later call builds a new browser rather than returning a dead one.
TAliSSO& TAliSSO::Instance() {
  static QPointer<TAliSSO> instance;
  if (!instance) {
    instance = new TAliSSO;
    instance->Navigate();
  }
  return *instance;
}

void TAliSSO::SetCertificateCheck(TCertificateCheck check) { CertificateCheck() = std::move(check); }

TAliSSO::TAliSSO()
    : QWidget(MainWindowOrNone(), Qt::Tool | Qt::FramelessWindowHint), browser_(new QWebEngineView(this)) {
  setWindowTitle(QStringLiteral("获取自动登陆参数"));
  setAttribute(Qt::WA_DontShowOnScreen);
  resize(38, 22);
  browser_->resize(38, 22);
  loginPage_ = TaobaoLoginHostsFromProgram().Login + QStringLiteral("/member/login.jhtml");
  QWebEnginePage* page = browser_->page();
  connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
    QWebEngineCertificateError decided = error;
    QByteArrayList chain;
    for (const QSslCertificate& certificate : error.certificateChain()) chain << certificate.toDer();
    // Without a check of its own the browser trusts what the program's CA file vouches for.
    const bool trusted = CertificateCheck()
                             ? CertificateCheck()(chain)
                             : ChainEndsInCaFile(chain, ProgramSettings().ReadString(TSetting::CAFile));
    // A non-overridable error is rejected whatever the check says.
    if (error.isOverridable() && trusted)
      decided.acceptCertificate();
    else
      decided.rejectCertificate();
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    loading_ = false;
    // A successful load that was redirected away from the login page leaves ready_ false. For
    // example, login.jhtml?enup=false counts as ready because it starts with loginPage_.
    ready_ = ok && browser_->url().toString().startsWith(loginPage_);
  });
  // A program that ends takes it along.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
}

TAliSSO::~TAliSSO() = default;

void TAliSSO::Navigate() {
  ready_ = false;
  loading_ = true;
  browser_->load(QUrl(loginPage_ + QStringLiteral("?enup=false")));
}

// When Instance's first load is still running, loading_ is true, so this waits for that load
// instead of starting another. Waiting ends at loadFinished or after 10 s.
bool TAliSSO::EnsureReady() {
  if (ready_) return true;
  if (!loading_) Navigate();
  QEventLoop loop;
  const auto connection = connect(browser_->page(), &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
  WaitUntil(loop, [this] { return !loading_; });
  disconnect(connection);
  return ready_;
}

void TAliSSO::RequestUA(std::function<void(const QString& ua)> done) {
  if (!EnsureReady()) return done({});
  browser_->page()->runJavaScript(
      QStringLiteral("(function(){try{return String(getUA());}catch(e){return '';}})()"),
      [done = std::move(done)](const QVariant& result) { done(result.toString()); });
}

QString TAliSSO::GetUA() {
  if (!OnMainThread()) {
    // The main thread only starts the script; its answer comes back without a nested loop
    // there, and the worker waits for it at most 10 s.
    auto promise = std::make_shared<std::promise<QString>>();
    // The flag makes set_value run at most once, because a second call would throw
    // std::future_error.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::future<QString> future = promise->get_future();
    // Lets the queued call see whether the widget was deleted before the main thread reached it;
    // in that case it answers empty at once.
    const QPointer<TAliSSO> target(this);
    const auto answer = [promise, answered](const QString& ua) {
      if (!answered->exchange(true)) promise->set_value(ua);
    };
    QMetaObject::invokeMethod(
        this,
        [target, answer] {
          if (target)
            target->RequestUA(answer);
          else
            answer({});
        },
        Qt::QueuedConnection);
    // After a timeout, the promise and the flag stay alive in the lambda's captures, so a late
    // answer only fills a value nobody reads.
    if (future.wait_for(std::chrono::milliseconds(kWaitMs)) != std::future_status::ready) return {};
    return future.get();
  }
  QString ua;
  bool done = false;
  QEventLoop loop;
  // The answer may come after a timeout, when this loop and the locals are gone. The QPointer is
  // then null and the callback returns before it touches ua or done.
  QPointer<QEventLoop> guard(&loop);
  RequestUA([&ua, &done, guard](const QString& result) {
    if (!guard) return;
    ua = result;
    done = true;
    guard->quit();
  });
  WaitUntil(loop, [&done] { return done; });
  return done ? ua : QString();
}

// None of the chat-client operations do anything: they return empty or false without asking the
// browser.
QString TAliSSO::QuickLoginUrl(const QString&) { return {}; }

QStringList TAliSSO::LoggedInUsers() { return {}; }

bool TAliSSO::IsUserLoggedIn(const QString&) { return false; }

}  // namespace lumora
