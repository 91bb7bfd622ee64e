// The sandbox as a program: its state across restarts and --reset, the client config and
// CA it writes, its command line and its clean stop.

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <memory>
#include <thread>

#include "common/text/tags.h"
#include "platformrequest.h"
#include "system/inifile.h"

namespace lumora::test {
namespace {

using SandboxStateTest = SandboxTest;

// Returns the text between the first "<co>" and "</co>" of the reply body, which is the login
// count the tests compare as a string.
QByteArray LoginCount(const LoopbackReply& reply) { return TagText(reply.body, "<co>", "</co>"); }

// The first login gives 13 and the one after the restart 14, so the count lives in the data folder
// and each login adds one; after --reset the same login gives 13 again, so the seeded state came
// back.
TEST_F(SandboxStateTest, StateOutlivesARestartAndResetStartsOver) {
  EXPECT_EQ(LoginCount(Get("/es/login", LoginQuery(kDealer, kDemoPassword))), "13");

  ASSERT_TRUE(sandbox.start()) << sandbox.errorText().toStdString();
  EXPECT_EQ(LoginCount(Get("/es/login", LoginQuery(kDealer, kDemoPassword))), "14");

  ASSERT_TRUE(sandbox.start({"--reset"})) << sandbox.errorText().toStdString();
  const LoopbackReply reseeded = Get("/es/login", LoginQuery(kDealer, kDemoPassword));
  EXPECT_EQ(LoginCount(reseeded), "13");
  // The "<lt>" tag holds the seeded date after --reset, not a time from the run before it.
  EXPECT_EQ(TagText(reseeded.body, "<lt>", "</lt>"), "2013-06-01 09:30:00");
}

TEST_F(SandboxStateTest, ClientConfigPointsAtBothHostsWithThePlatformKeys) {
  sys::TIniFile config(sandbox.configFile());
  EXPECT_EQ(config.Value("main", "ServerList"), sandbox.serverList().toLatin1());
  EXPECT_EQ(config.Value("keys", "PasswordSalt"), kPasswordSalt);
  EXPECT_EQ(config.Value("keys", "PayPasswordSalt"), kPayPasswordSalt);
  EXPECT_EQ(config.Value("keys", "TransformKey"), kTransformKey);
  EXPECT_EQ(config.Value("debug", "lmrapiLogRequest"), "1");
  const std::optional<QByteArray> caFile = config.Value("network", "CAFile");
  ASSERT_TRUE(caFile.has_value());
  // Canonical paths are compared so that a relative or otherwise differently spelled CAFile still
  // counts as the same file; canonicalFilePath is empty for a missing file.
  EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(*caFile)).canonicalFilePath(),
            QFileInfo(sandbox.dataDir() + QStringLiteral("/ca.pem")).canonicalFilePath());

  // A restart rewrites the file with the ports of the new run.
  ASSERT_TRUE(QFile::remove(sandbox.configFile()));
  // The config file was deleted first, so a ServerList read after this start can only come from
  // the new run.
  ASSERT_TRUE(sandbox.start()) << sandbox.errorText().toStdString();
  EXPECT_EQ(sys::TIniFile(sandbox.configFile()).Value("main", "ServerList"), sandbox.serverList().toLatin1());
}

TEST_F(SandboxStateTest, CertificateAuthorityIsMadeOnceAndKeptPrivate) {
  const QString certPath = sandbox.dataDir() + QStringLiteral("/ca.pem");
  const QString keyPath = sandbox.dataDir() + QStringLiteral("/ca.key");
  QFile certFile(certPath);
  ASSERT_TRUE(certFile.open(QIODevice::ReadOnly));
  const QByteArray pem = certFile.readAll();
  QFile keyFile(keyPath);
  ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
  const QByteArray keyPem = keyFile.readAll();
  // No group or other read or write bit may be set on the private key file.
  EXPECT_EQ(QFileInfo(keyPath).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());

  // Each OpenSSL object is held by a unique_ptr with its free function, so an ASSERT that returns
  // early still frees it.
  std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new_mem_buf(pem.constData(), int(pem.size())),
                                                    &BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), &X509_free);
  ASSERT_TRUE(cert) << "ca.pem is not a PEM certificate";
  std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())),
                                                   &BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
  ASSERT_TRUE(key) << "ca.key is not a PEM private key";
  // 1 means the key file holds the private half of the certificate's public key.
  EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);
  // 1 is the answer for a certificate whose basic constraints mark it as a CA.
  EXPECT_EQ(X509_check_ca(cert.get()), 1);
  EXPECT_EQ(X509_check_issued(cert.get(), cert.get()), X509_V_OK);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(X509_get_pubkey(cert.get()), &EVP_PKEY_free);
  EXPECT_EQ(X509_verify(cert.get(), publicKey.get()), 1);

  // Kept across restarts and resets, so that a client trusting it keeps trusting it.
  ASSERT_TRUE(sandbox.start({"--reset"})) << sandbox.errorText().toStdString();
  QFile again(certPath);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), pem);
}

TEST_F(SandboxStateTest, StopsCleanlyOnSigterm) {
  EXPECT_TRUE(sandbox.isRunning());
  EXPECT_EQ(sandbox.stop(), 0);
  EXPECT_FALSE(sandbox.isRunning());
  // Once stopped, nothing answers on the port, so the request gets no reply at all.
  const LoopbackReply reply = Get("/api/sys_now", "client=40");
  EXPECT_FALSE(reply.received);
}

TEST_F(SandboxStateTest, StopDoesNotWaitForADelayedReply) {
  // With 60 s of latency, a stop that waited for the reply would take at least a minute.
  ASSERT_TRUE(sandbox.setLatency('a', 60000));
  const quint16 port = sandbox.platformPort('a');
  // The slow request runs on its own thread because its call blocks for the whole wait; its own
  // timeout is 90 s, longer than the latency.
  std::thread slowClient([port] { LoopbackRequest(port, "GET", "/api/sys_now?client=40", {}, {}, 90000); });
  // Let the request reach its delay first.
  QElapsedTimer waited;
  waited.start();
  while (sandbox.requestCount('a') < 1 && waited.elapsed() < 10000) QThread::msleep(20);
  ASSERT_EQ(sandbox.requestCount('a'), 1);

  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(sandbox.stop(), 0);
  // Well under the 60 s latency, so the stop did not wait for the pending reply.
  EXPECT_LT(timer.elapsed(), 10000);
  // Returns once the client's call ends, at the latest after its 90 s timeout.
  slowClient.join();
}

TEST(SandboxCommandLineTest, RefusesABadCommandLine) {
  struct Case {
    const char* name;
    QStringList args;
  };
  const Case cases[] = {
      {"no data folder", {}},
      {"unknown option", {"--data", "x", "--verbose"}},
      {"port not a number", {"--data", "x", "--host-a-port", "http"}},
      {"port too large", {"--data", "x", "--admin-port", "70000"}},
      {"fault for a third host", {"--data", "x", "--fault", "c=drop"}},
      {"unknown fault", {"--data", "x", "--fault", "a=slow"}},
      {"latency without host", {"--data", "x", "--latency-ms", "200"}},
      {"option without value", {"--data"}},
  };
  const QString program = SandboxProgram();
  ASSERT_FALSE(program.isEmpty());
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess process;
    // Each run uses the temporary folder as its working directory, so a data folder "x" made by
    // mistake would appear there and fail the check after the loop.
    process.setWorkingDirectory(dir.path());
    process.start(program, c.args);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // Exit code 2 is the answer to every refused command line here, with nothing on standard
    // output and the usage text on standard error.
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(process.readAllStandardError().contains("usage: lumora-sandbox"));
  }
  // Nothing was created for the refused command lines.
  EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x"))));
}

TEST(SandboxCommandLineTest, BusyPortIsReportedNotIgnored) {
  SandboxProcess first;
  ASSERT_TRUE(first.start()) << first.errorText().toStdString();
  SandboxProcess second;
  // Host b is given the port that the first sandbox already uses for host a, so its listener
  // cannot bind.
  EXPECT_FALSE(second.start({"--host-b-port", QString::number(first.platformPort('a'))}));
  EXPECT_TRUE(second.log().contains("cannot listen")) << second.log().constData();
}

}  // namespace
}  // namespace lumora::test
