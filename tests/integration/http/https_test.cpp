/*
 * Tests the HTTPS behaviour of TWinHttpSession against local httplib test servers: trust through
 * the session's CaFile option, the host-name check, and redirects from HTTPS to plain HTTP.
 * SetUpTestSuite creates certificates in a temporary folder and starts one shared server with a
 * /hello route. TearDownTestSuite deletes them in reverse order. Failures arrive as
 * TWinHttpException, and each test checks both the error code and the name of the request step
 * that failed.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "common/http/winhttpsession.h"
#include "support/tempdir.h"
#include "testcerts.h"
#include "testserver.h"

namespace lumora {
namespace {

class HttpsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // These raw pointers are created once for the whole suite, are shared by every test in it, and
    // are freed only in TearDownTestSuite.
    folder_ = new test::TempDir();
    certificates_ = new test::TTestCertificates(test::MakeTestCertificates(folder_->path()));
    server_ = new test::TTestServer(certificates_->CertFile, certificates_->KeyFile);
    server_->Routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secure hello", "text/plain");
    });
    server_->Start();
  }
  // The server is deleted first, so it stops before the certificate files it serves and their
  // folder are removed.
  static void TearDownTestSuite() {
    delete server_;
    delete certificates_;
    delete folder_;
  }

  static test::TempDir* folder_;
  static test::TTestCertificates* certificates_;
  static test::TTestServer* server_;
};

test::TempDir* HttpsTest::folder_ = nullptr;
test::TTestCertificates* HttpsTest::certificates_ = nullptr;
test::TTestServer* HttpsTest::server_ = nullptr;

// Each case uses a new session with a different CaFile. Only the issuing CA lets the reply
// through. The empty CaFile and the unrelated CA both fail with 60, while an unreadable file fails
// with 77, so the test can tell these failures apart. Every failure is reported by the send step.
TEST_F(HttpsTest, TrustsTheServerOnlyThroughTheConfiguredCa) {
  struct Case {
    const char* name;
    QString caFile;
    int errorCode;  // 0: the reply comes through
  } cases[] = {
      {"extra CA file names the issuing CA", certificates_->CaFile, 0},
      {"no extra CA: the system store does not know it", QString(), 60},
      {"an unrelated CA", certificates_->OtherCaFile, 60},
      {"a CA file that cannot be read", folder_->file(QStringLiteral("missing.pem")), 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THttpSessionOptions options;
    options.CaFile = c.caFile;
    TWinHttpSession session(options);
    // If a case that expects an error still gets a reply, the check against 0 fails with the
    // message "accepted".
    try {
      const QString text = session.GetText(server_->Url(QStringLiteral("/hello")));
      EXPECT_EQ(c.errorCode, 0) << "accepted";
      EXPECT_EQ(text, QStringLiteral("secure hello"));
    } catch (const TWinHttpException& e) {
      EXPECT_EQ(e.ErrorCode(), c.errorCode) << e.what();
      EXPECT_EQ(e.ApiName(), QStringLiteral("WinHttpSendRequest")) << e.what();
    }
  }
}

TEST_F(HttpsTest, CertificateMustNameTheHost) {
  THttpSessionOptions options;
  options.CaFile = certificates_->CaFile;
  TWinHttpSession session(options);
  // Both names in the certificate are accepted.
  EXPECT_EQ(session.GetText(QStringLiteral("https://localhost:%1/hello").arg(server_->Port())),
            QStringLiteral("secure hello"));

  // A certificate from the trusted CA issued for another name is refused.
  test::TTestServer impostor(certificates_->WrongNameCertFile, certificates_->WrongNameKeyFile);
  impostor.Routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("impostor", "text/plain");
  });
  impostor.Start();
  // The impostor's certificate comes from the trusted CA but names another host. It is refused at
  // the send step with the same code 60 as an untrusted CA.
  try {
    session.GetText(impostor.Url(QStringLiteral("/hello")));
    ADD_FAILURE() << "accepted";
  } catch (const TWinHttpException& e) {
    EXPECT_EQ(e.ApiName(), QStringLiteral("WinHttpSendRequest"));
    EXPECT_EQ(e.ErrorCode(), 60) << e.what();
  }
}

// Uses three servers: a plain target that counts its requests, a secure server that redirects
// either within itself or to the plain target, and a plain server that redirects to the plain
// target.
TEST_F(HttpsTest, SecureRequestIsNeverRedirectedToPlainHttp) {
  test::TTestServer plain;
  std::atomic<int> plainRequests{0};
  plain.Routes().Get("/hello", [&plainRequests](const httplib::Request&, httplib::Response& res) {
    ++plainRequests;
    res.set_content("plain hello", "text/plain");
  });
  plain.Start();
  test::TTestServer secure(certificates_->CertFile, certificates_->KeyFile);
  const std::string plainUrl = plain.Url(QStringLiteral("/hello")).toStdString();
  // The handler captures the target URL by value as a std::string, so it keeps its own copy for as
  // long as the server runs.
  secure.Routes().Get("/to-plain", [plainUrl](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plainUrl);
  });
  secure.Routes().Get("/to-secure",
                      [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
  secure.Routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure hello", "text/plain");
  });
  secure.Start();
  test::TTestServer plainRedirect;
  plainRedirect.Routes().Get("/to-plain", [plainUrl](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plainUrl);
  });
  plainRedirect.Start();

  // Declared after the servers, the session goes first and lets them stop at once.
  THttpSessionOptions options;
  options.CaFile = certificates_->CaFile;
  TWinHttpSession session(options);
  // A redirect that stays on HTTPS is followed, and the final /hello reply comes back.
  EXPECT_EQ(session.GetText(secure.Url(QStringLiteral("/to-secure"))), QStringLiteral("secure hello"));
  try {
    session.GetText(secure.Url(QStringLiteral("/to-plain")));
    ADD_FAILURE() << "followed to plain HTTP";
  } catch (const TWinHttpException& e) {
    // A redirect from HTTPS to plain HTTP is refused at the receive step. The zero count checked
    // below shows that no request reached the plain server.
    EXPECT_EQ(e.ApiName(), QStringLiteral("WinHttpReceiveResponse")) << e.what();
  }
  EXPECT_EQ(plainRequests.load(), 0);
  // Plain requests still follow a redirect to plain HTTP.
  EXPECT_EQ(session.GetText(plainRedirect.Url(QStringLiteral("/to-plain"))), QStringLiteral("plain hello"));
}

}  // namespace
}  // namespace lumora
