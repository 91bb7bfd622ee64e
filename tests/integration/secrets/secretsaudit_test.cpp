// The secrets audit: a whole session of lumora-cli against lumora-sandbox with every log on
// (sign-in, profile, shops, TOP calls with a session refresh, a TOP refusal, a renewed session
// the platform refuses to store, failed platform calls, Taobao web sign-ins), then every file
// under the home and the registry folder is searched for each secret the session used, raw and
// URL-encoded, and every file and folder there must be owner-only.
//
// Later features extend the two lists: kCalls (what the session does) and the secret values
// gathered in CollectSecrets.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QUrl>
#include <cctype>
#include <functional>

#include "common/platform/envelope.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "sandbox/top/topstore.h"
#include "sandbox/web/webaccounts.h"
#include "support/clirunner.h"
#include "support/sandboxprocess.h"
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
  // Every value of the first column.
  QList<QByteArray> Column(const QByteArray& sql) {
    QList<QByteArray> values;
    sqlite3* db = OpenDb();
    sqlite3_stmt* statement = nullptr;
    if (db && sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text) values << QByteArray(text, sqlite3_column_bytes(statement, 0));
      }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
  }
  bool Admin(const QByteArray& target) {
    const test::LoopbackReply reply = test::LoopbackRequest(sandbox_.adminPort(), "POST", target);
    return reply.received && reply.status == 200;
  }
  CliResult Cli(const QStringList& args, const QByteArray& input) {
    return RunCli(QStringList{"--home", sandbox_.homeDir()} + args, input);
  }

  // The TOP sessions, refresh tokens and the platform's Base64 shop sessions (with their
  // decoded form) that the sandbox knows now.
  void CollectSessions(QMap<QByteArray, QString>& secrets) {
    for (const QByteArray& s : Column("SELECT session FROM top_sessions"))
      secrets[s] = QStringLiteral("TOP session");
    for (const QByteArray& s : Column("SELECT refresh_token FROM top_sessions"))
      secrets[s] = QStringLiteral("refresh token");
    for (const QByteArray& s : Column("SELECT value FROM web_sessions"))
      secrets[s] = QStringLiteral("web cookie session");
    for (const QByteArray& s : Column("SELECT cert FROM certificates"))
      secrets[s] = QStringLiteral("digital certificate");
    for (const QByteArray& s : Column("SELECT session FROM shops WHERE session <> ''")) {
      secrets[s] = QStringLiteral("Base64 shop session");
      secrets[QByteArray::fromBase64(s)] = QStringLiteral("decoded shop session");
    }
  }

  // The password's forms as the client computes them, under the sandbox client's settings.
  void CollectPasswordForms(QMap<QByteArray, QString>& secrets) {
    const TSettings client(sandbox_.configFile());
    test::TempDir scratch;
    qputenv("LUMORA_HOME", QFile::encodeName(scratch.path()));
    InitProgramPaths(scratch.file(QStringLiteral("bin/lumora")));
    OpenProgramSettings();
    TSettings program = ProgramSettings();
    ASSERT_TRUE(program.WriteString(TSetting::TransformKey, client.ReadString(TSetting::TransformKey)));
    secrets[kPassword] = QStringLiteral("password");
    secrets[PasswordDigest(kPassword)] = QStringLiteral("password digest");
    secrets[PayPasswordDigest(kPassword)] = QStringLiteral("payment password digest");
    secrets[kPayPassword] = QStringLiteral("payment password");
    secrets[PayPasswordDigest(kPayPassword)] = QStringLiteral("payment password digest");
    secrets[PasswordTransform(kPassword)] = QStringLiteral("password transform");
    secrets[kSignUpPassword] = QStringLiteral("sign-up password");
    secrets[PasswordDigest(kSignUpPassword)] = QStringLiteral("sign-up password digest");
    secrets[PasswordTransform(kSignUpPassword)] = QStringLiteral("sign-up password transform");
    secrets[client.ReadString(TSetting::TOPAppSecret).toLatin1()] = QStringLiteral("TOP app secret");
    qputenv("LUMORA_HOME", savedHome_);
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

// The forms a value may take in a file: as it is, URL-encoded (upper- and lower-case hex) and,
// for hexadecimal digests, in the other letter case.
QList<QByteArray> Forms(const QByteArray& value) {
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(value));
  QByteArray lowerHex = encoded;
  for (qsizetype i = 0; i + 2 < lowerHex.size(); ++i) {
    if (lowerHex[i] != '%') continue;
    lowerHex[i + 1] = char(std::tolower(static_cast<unsigned char>(lowerHex[i + 1])));
    lowerHex[i + 2] = char(std::tolower(static_cast<unsigned char>(lowerHex[i + 2])));
  }
  QList<QByteArray> forms;
  for (const QByteArray& form : {value, encoded, lowerHex, value.toUpper(), value.toLower()})
    if (!forms.contains(form)) forms << form;
  return forms;
}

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
  QMap<QByteArray, QString> secrets;
  CollectSessions(secrets);
  ASSERT_NO_FATAL_FAILURE(CollectPasswordForms(secrets));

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
  CollectSessions(secrets);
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

  const QString appSecretSetting =
      QStringLiteral("TOPAppSecret=") + TSettings(sandbox_.configFile()).ReadString(TSetting::TOPAppSecret);
  int files = 0;
  for (const QString& root : {sandbox_.homeDir(), registryRoot_.path()}) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      SCOPED_TRACE(path.toStdString());
      struct stat st {};
      ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << "owner-only";
      if (!S_ISREG(st.st_mode)) continue;
      ++files;
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      QByteArray content = file.readAll();
      // The installer's own setting is where the application secret is configured.
      if (path == sandbox_.configFile()) content.replace(appSecretSetting.toLatin1(), "");
      for (auto secret = secrets.cbegin(); secret != secrets.cend(); ++secret) {
        for (const QByteArray& form : Forms(secret.key()))
          EXPECT_FALSE(content.contains(form))
              << secret.value().toStdString() << " \"" << form.toStdString() << '"';
      }
    }
  }
  EXPECT_GE(files, 5) << "config.ini and the four logs at least";
}

}  // namespace
}  // namespace lumora
