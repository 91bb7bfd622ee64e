// The secrets audit: a whole session of lumora-cli against lumora-sandbox with every log on
// (sign-in, profile, shops, TOP calls with a session refresh, a TOP refusal, a renewed session
// the platform refuses to store, failed platform calls, Taobao web sign-ins), then every file
// under the home and the registry folder is searched for each secret the session used, raw and
// URL-encoded, and every file and folder there must be owner-only.
//
// Later features extend the two lists: kCalls (what the session does) and the secret values
// gathered by the secrets search (tests/support/secretsearch.h).

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "sandbox/top/topstore.h"
#include "sandbox/web/webaccounts.h"
#include "support/clirunner.h"
#include "support/sandboxprocess.h"
#include "support/secretsearch.h"
#include "support/tempdir.h"
#include "system/inifile.h"

namespace lumora {
namespace {

using test::CliResult;
using test::RunCli;

const QByteArray kPassword = "demo1234";
const QByteArray kPayPassword = "demo5678";
// The SMS code the sandbox sends in this session (a trigger fixes it), so that it can be typed
// ahead on standard input.
const QByteArray kSmsCode = "864213";
const QByteArray kSignUpPassword = "Fresh7signup";

class SecretsAudit : public ::testing::Test {
 public:
  void SetUp() override {
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    savedHome_ = qgetenv("LUMORA_HOME");
    // The registry of the child programs lives in a folder of this test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(registryRoot_.path()));
    ASSERT_TRUE(sandbox_.start()) << sandbox_.errorText().toStdString();
    sys::TIniFile config(sandbox_.configFile(), sys::TIniFile::TCharset::Gbk);
    for (const char* log : {"lmrapiLogRequest", "lmrapiLogError", "TOPLogRequest", "TOPLogError"})
      ASSERT_TRUE(config.WriteString("debug", log, "1"));
  }
  void TearDown() override {
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    qputenv("LUMORA_HOME", savedHome_);
  }

  bool Sql(const QByteArray& sql) {
    sqlite3* db = OpenDb();
    const bool ok = db && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  bool Admin(const QByteArray& target) {
    const test::LoopbackReply reply = test::LoopbackRequest(sandbox_.adminPort(), "POST", target);
    return reply.received && reply.status == 200;
  }
  CliResult Cli(const QStringList& args, const QByteArray& input) {
    return RunCli(QStringList{"--home", sandbox_.homeDir()} + args, input);
  }

  sqlite3* OpenDb() {
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(sandbox_.dataDir() + QStringLiteral("/sandbox.db"));
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
  }

  test::TempDir registryRoot_;
  test::SandboxProcess sandbox_;
  QByteArray savedConfigHome_, savedHome_;
};

// One step of the session: an optional preparation and a lumora-cli run with its expected
// exit code (kAnyExit: a failing call, whose outcome is not what this test is about).
constexpr int kAnyExit = -2;

struct TCall {
  const char* name;
  std::function<bool(SecretsAudit*)> prepare;
  QStringList args;
  int exitCode;
  QByteArray input = kPassword + '\n';  // standard input
};

// Binding a shop signs in to Taobao through the login exchange.
constexpr int kBindExit = 0;

TEST_F(SecretsAudit, AWholeSessionLeavesNoSecretInAnyFile) {
  test::TSecrets secrets;
  test::CollectSandboxSecrets(sandbox_, secrets);
  test::CollectPasswordSecrets(sandbox_, {kPassword, kPayPassword, kSignUpPassword}, secrets);

  const QStringList dealer{"--account", "Dealer@Example.com", "--password-stdin"};
  const QString shop = QString::fromUtf8(sandbox::kTopDemoShop);
  const QString secondShop = QString::fromUtf8(sandbox::kTopSecondShop);
  const auto none = [](SecretsAudit*) { return true; };
  const TCall calls[] = {
      {"sign-in", none, QStringList{"login"} + dealer, 0},
      {"profile", none, QStringList{"whoami"} + dealer, 0},
      {"shops (their Base64 sessions in the reply)", none, QStringList{"shops"} + dealer, 0},
      {"platform products", none, QStringList{"products"} + dealer + QStringList{"LMR100010"}, 0},
      {"publishing (journal, shop lock, picture uploads, distribution record)", none,
       QStringList{"publish"} + dealer + QStringList{"--shop", shop, "LMR100012"}, 0},
      {"publishing into a shop that sells the product already", none,
       QStringList{"publish"} + dealer + QStringList{"--shop", shop, "LMR100002"}, 0},
      {"TOP call renewing an expired session", none,
       QStringList{"top", "call"} + dealer +
           QStringList{"--shop", secondShop, "taobao.user.seller.get", "fields=nick"},
       0},
      {"TOP call refused by TOP", none,
       QStringList{"top", "call"} + dealer +
           QStringList{"--shop", shop, "taobao.item.get", "num_iid=1", "fields=title"},
       1},
      {"binding a new shop (Taobao sign-in, the container's agreement, the seller check)", none,
       QStringList{"shops", "bind"} + dealer +
           QStringList{"--taobao", QString::fromUtf8(sandbox::kWebNewShop)},
       kBindExit, kPassword + '\n' + kPassword + '\n'},
      {"hosting stopped", none, QStringList{"shops", "host"} + dealer + QStringList{"--shop", shop, "--stop"},
       0},
      {"session check whose renewed session the platform refuses to store",
       [](SecretsAudit* t) {
         return t->Sql(
                    "CREATE TRIGGER refuse_store BEFORE UPDATE ON shops BEGIN SELECT RAISE(ABORT, 'no'); "
                    "END;") &&
                t->Admin("/admin/top/fault?code=27&count=1&nick=" + QByteArray(sandbox::kTopDemoShop));
       },
       QStringList{"shops", "--check"} + dealer, 0},
      {"Taobao web sign-in", none,
       QStringList{"taobao", "login", "--nick", QString::fromUtf8(sandbox::kWebNewShop), "--password-stdin"},
       0},
      {"Taobao web sign-in whose cookie step fails (its diagnostic file)",
       [](SecretsAudit* t) { return t->Admin("/admin/web/fault?host=login&cookie_fail=1"); },
       QStringList{"taobao", "login", "--nick", QString::fromUtf8(sandbox::kWebNewShop), "--password-stdin"},
       1},
      {"order counts", none, QStringList{"orders"} + dealer, 0},
      {"sign-up of a new account", none,
       QStringList{"signup", "--account", "audit.signup@example.com", "--password-stdin"}, 0,
       kSignUpPassword + '\n' + kSignUpPassword + '\n'},
      {"shop options changed", none,
       QStringList{"shops", "options"} + dealer + QStringList{"--set", "delay=90", "--set", "comment=a\\nb"},
       0},
      {"phone bound with the payment password and an SMS code",
       [](SecretsAudit* t) {
         return t->Sql(
             "UPDATE accounts SET mobile = '' WHERE username = 'dealer@example.com'; "
             "CREATE TRIGGER fixed_code AFTER INSERT ON sms_outbox BEGIN "
             "UPDATE sms_outbox SET code = '" +
             kSmsCode + "' WHERE id = NEW.id; END;");
       },
       QStringList{"phone", "bind"} + dealer + QStringList{"--phone", "13812345678"}, 0,
       kPassword + '\n' + kPayPassword + '\n' + kSmsCode + '\n'},
      {"digital certificate installed with an SMS code (its reply, the registry)",
       [](SecretsAudit* t) { return t->Sql("UPDATE sms_outbox SET created = created - 120;"); },
       QStringList{"cert", "install"} + dealer, 0, kPassword + '\n' + kSmsCode + '\n'},
      {"platform host answering with an HTML page",
       [](SecretsAudit* t) {
         return t->Sql("DROP TRIGGER refuse_store;") && t->sandbox_.setFault('a', "html");
       },
       QStringList{"whoami"} + dealer, kAnyExit},
      {"platform host dropping the connection",
       [](SecretsAudit* t) { return t->sandbox_.setFault('a', "drop"); }, QStringList{"shops"} + dealer,
       kAnyExit},
  };
  for (const TCall& call : calls) {
    SCOPED_TRACE(call.name);
    ASSERT_TRUE(call.prepare(this));
    const CliResult r = Cli(call.args, call.input);
    if (call.exitCode != kAnyExit) {
      EXPECT_EQ(r.exitCode, call.exitCode) << r.out.toStdString() << r.err.toStdString();
    }
  }
  ASSERT_TRUE(sandbox_.setFault('a', "none"));
  test::CollectSandboxSecrets(sandbox_, secrets);
  EXPECT_GE(secrets.size(), 10) << "the session's secrets were gathered";

  // What the session must have written, so that the search below searched something.
  const QString home = sandbox_.homeDir() + u'/';
  for (const char* written : {"logs/lmrapi.log", "logs/lmrapi_error.log", "logs/TOPRequest.log",
                              "logs/TOPError.log", "users/dealer@example.com"})
    EXPECT_TRUE(QFileInfo::exists(home + QString::fromLatin1(written))) << written;
  EXPECT_FALSE(QDir(home + QStringLiteral("logs")).entryList({QStringLiteral("*FastLogin*.html")}).isEmpty())
      << "the diagnostic file of the failed cookie step";
  QFile errorLog(home + QStringLiteral("logs/lmrapi_error.log"));
  ASSERT_TRUE(errorLog.open(QIODevice::ReadOnly));
  const QByteArray errors = errorLog.readAll();
  EXPECT_TRUE(errors.contains("/kd/shop_seller_edit\r\n")) << "the refused store was logged";
  EXPECT_TRUE(errors.contains("<html")) << "the HTML page was logged";

  const test::TSecretScan scan =
      test::ScanSandboxClientFiles(sandbox_, {sandbox_.homeDir(), registryRoot_.path()}, secrets);
  EXPECT_TRUE(scan.notOwnerOnly.isEmpty()) << scan.notOwnerOnly.join(u'\n').toStdString();
  EXPECT_TRUE(scan.findings.isEmpty()) << scan.findings.join(u'\n').toStdString();
  const int files = scan.files;
  EXPECT_GE(files, 5) << "config.ini and the four logs at least";
}

}  // namespace
}  // namespace lumora
