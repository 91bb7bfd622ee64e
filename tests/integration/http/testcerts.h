#pragma once

// A certificate authority made up at test time and a server certificate it signed for
// 127.0.0.1 and localhost, written as PEM files into a folder.

#include <QString>

namespace lumora::test {

struct TTestCertificates {
  QString CaFile;             // the CA certificate
  QString CertFile;           // the server certificate
  QString KeyFile;            // the server's private key
  QString OtherCaFile;        // a second CA that signed nothing here
  QString WrongNameCertFile;  // signed by the CA, but for "wrong.example" only
  QString WrongNameKeyFile;
};

// Throws std::runtime_error when OpenSSL fails.
TTestCertificates MakeTestCertificates(const QString& folder);

}  // namespace lumora::test
