/*
 * Gathers the sensitive values a test expects to be kept out of client files: sessions, tokens,
 * certificates and shop sessions from the sandbox database, plus the given passwords with their
 * derived forms and the app secret. ScanForSecrets walks folders, records entries whose
 * permissions are not exactly owner-only, and searches each regular file for every secret in its
 * plain, percent-encoded and case-changed forms. ScanSandboxClientFiles runs that scan with the
 * app secret's own setting line removed from the client config first.
 */
#include "support/secretsearch.h"

#include <sys/stat.h>

#include <QDirIterator>
#include <QFile>
#include <QUrl>
#include <cctype>

#include "common/platform/envelope.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"
#include "support/tempdir.h"

namespace lumora::test {

namespace {

// Every value of the first column of a query on the sandbox's database.
QList<QByteArray> Column(const SandboxProcess& sandbox, const char* sql) {
  // Empty values are dropped, because an empty key would match any file.
  QList<QByteArray> values;
  for (const QByteArrayList& row : SandboxRows(sandbox, sql, 1))
    if (!row[0].isEmpty()) values << row[0];
  return values;
}

}  // namespace

void CollectSandboxSecrets(const SandboxProcess& sandbox, TSecrets& secrets) {
  for (const QByteArray& s : Column(sandbox, "SELECT session FROM top_sessions"))
    secrets[s] = QStringLiteral("TOP session");
  for (const QByteArray& s : Column(sandbox, "SELECT refresh_token FROM top_sessions"))
    secrets[s] = QStringLiteral("refresh token");
  for (const QByteArray& s : Column(sandbox, "SELECT value FROM web_sessions"))
    secrets[s] = QStringLiteral("web cookie session");
  for (const QByteArray& s : Column(sandbox, "SELECT cert FROM certificates"))
    secrets[s] = QStringLiteral("digital certificate");
  // A shop session is searched for both as stored and after Base64 decoding.
  for (const QByteArray& s : Column(sandbox, "SELECT session FROM shops WHERE session <> ''")) {
    secrets[s] = QStringLiteral("Base64 shop session");
    secrets[QByteArray::fromBase64(s)] = QStringLiteral("decoded shop session");
  }
}

void CollectPasswordSecrets(const SandboxProcess& sandbox, const QList<QByteArray>& passwords,
                            TSecrets& secrets) {
  // Program settings are opened on a scratch home so that the digests can be computed with the
  // client's TransformKey without writing into the sandbox's home. LUMORA_HOME is restored at the
  // end.
  const QByteArray savedHome = qgetenv("LUMORA_HOME");
  const TSettings client(sandbox.configFile());
  TempDir scratch;
  qputenv("LUMORA_HOME", QFile::encodeName(scratch.path()));
  InitProgramPaths(scratch.file(QStringLiteral("bin/lumora")));
  OpenProgramSettings();
  TSettings program = ProgramSettings();
  program.WriteString(TSetting::TransformKey, client.ReadString(TSetting::TransformKey));
  for (const QByteArray& password : passwords) {
    secrets[password] = QStringLiteral("password");
    secrets[PasswordDigest(password)] = QStringLiteral("password digest");
    secrets[PayPasswordDigest(password)] = QStringLiteral("payment password digest");
    secrets[PasswordTransform(password)] = QStringLiteral("password transform");
  }
  secrets[client.ReadString(TSetting::TOPAppSecret).toLatin1()] = QStringLiteral("TOP app secret");
  qputenv("LUMORA_HOME", savedHome);
}

QList<QByteArray> SecretForms(const QByteArray& value) {
  // For "a b/", encoded is "a%20b%2F" and lowerHex is "a%20b%2f". The loop bound i + 2 < size
  // still reaches an escape in the last three bytes.
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromLatin1(value));
  QByteArray lowerHex = encoded;
  for (qsizetype i = 0; i + 2 < lowerHex.size(); ++i) {
    if (lowerHex[i] != '%') continue;
    lowerHex[i + 1] = char(std::tolower(static_cast<unsigned char>(lowerHex[i + 1])));
    lowerHex[i + 2] = char(std::tolower(static_cast<unsigned char>(lowerHex[i + 2])));
  }
  QList<QByteArray> forms;
  // Duplicates are skipped: "abc" yields only "abc" and "ABC", since the encoded and lowercase
  // forms equal the value.
  for (const QByteArray& form : {value, encoded, lowerHex, value.toUpper(), value.toLower()})
    if (!forms.contains(form)) forms << form;
  return forms;
}

TSecretScan ScanForSecrets(
    const QStringList& roots, const TSecrets& secrets,
    const std::function<void(const QString& path, QByteArray& content)>& contentFilter) {
  TSecretScan scan;
  for (const QString& root : roots) {
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      struct stat st {};
      if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;  // gone meanwhile
      // Directories must be exactly 0700 and every other entry 0600. Entries are read with lstat,
      // so a symlink is judged by its own mode and is not followed.
      if ((st.st_mode & 0777) != (S_ISDIR(st.st_mode) ? 0700u : 0600u)) scan.notOwnerOnly << path;
      if (!S_ISREG(st.st_mode)) continue;
      ++scan.files;
      QFile file(path);
      // A regular file that cannot be opened counts as a finding, so an unreadable file never
      // passes unchecked.
      if (!file.open(QIODevice::ReadOnly)) {
        scan.findings << path + QStringLiteral(": cannot be read");
        continue;
      }
      QByteArray content = file.readAll();
      // The filter may change the content in place before matching, for example to remove an
      // expected occurrence.
      if (contentFilter) contentFilter(path, content);
      for (auto secret = secrets.cbegin(); secret != secrets.cend(); ++secret) {
        if (secret.key().isEmpty()) continue;
        for (const QByteArray& form : SecretForms(secret.key()))
          if (content.contains(form))
            scan.findings << path + QStringLiteral(": ") + secret.value() + QStringLiteral(" \"") +
                                 QString::fromLatin1(form) + u'"';
      }
    }
  }
  return scan;
}

TSecretScan ScanSandboxClientFiles(const SandboxProcess& sandbox, const QStringList& roots,
                                   const TSecrets& secrets) {
  // The installer's own setting is where the application secret is configured.
  const QByteArray appSecretSetting =
      "TOPAppSecret=" + TSettings(sandbox.configFile()).ReadString(TSetting::TOPAppSecret).toLatin1();
  // Only the literal "TOPAppSecret=<secret>" text in the client config is removed, so the same
  // secret anywhere else, or in another file, is still reported.
  return ScanForSecrets(roots, secrets, [&](const QString& path, QByteArray& content) {
    if (path == sandbox.configFile()) content.replace(appSecretSetting, "");
  });
}

}  // namespace lumora::test
