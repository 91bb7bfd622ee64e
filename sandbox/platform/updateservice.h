#pragma once

// The client update the platform offers: the newest version in the settings table, the
// program file behind it and its manifest (version, file name, size, SHA-256 of the file),
// which the platform signs.
//
// Admin listener:
//   POST /admin/version?newest=1.10&must=2&tips=...&down=...&down2=...&file=PATH
//        Sets the version data; every parameter may be left out. With file, the file is
//        copied as the program of version newest and its manifest signed; down then
//        defaults to that program's address on both platform hosts and down2 to the first.
//   POST /admin/download?fault=none|badsig|truncate|chunked|slow&older=<version>
//        badsig: the manifest's signature served does not match; truncate: the program's
//        reply announces its full Content-Length and breaks off half-way; chunked: the
//        program comes without a Content-Length; slow: the program trickles in small
//        blocks. older (empty to end it): every download is answered with the program,
//        manifest and signature of that earlier published version, as a man in the middle
//        who replays a genuine older build would.
// Platform hosts:
//   GET /download/lumora-<version>                the program
//   GET /download/lumora-<version>.manifest       its manifest, lines "name=value"
//   GET /download/lumora-<version>.manifest.sig   Base64 of the manifest's Ed25519 signature

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

class TFaultSwitches;
class TSandboxStore;

std::string UpdateKeyPath(const std::string& dataDir);

// Keeps an existing key that can be read; otherwise makes a new Ed25519 key and writes it,
// readable by the owner only. *publicKey receives the Base64 of the public key's DER
// SubjectPublicKeyInfo, the body of its PEM form. False with *error when that fails.
bool EnsureUpdateSigningKey(const std::string& dataDir, std::string* publicKey, std::string* error);

enum class TDownloadFault { None, BadSignature, Truncated, Chunked, Slow };
std::optional<TDownloadFault> ParseDownloadFault(std::string_view text);

// True for "1", "1.10", "2.0.3": the only version texts that may name a program file.
bool IsVersionText(std::string_view text);
// The manifest the platform signs for a program: "version=", "file=", "size=" and "sha256="
// (lower-case hex) lines.
QByteArray UpdateManifest(const std::string& version, const std::string& fileName, const QByteArray& program);

class TUpdateService {
 public:
  TUpdateService(TSandboxStore& store, TFaultSwitches& faults) : store_(store), faults_(faults) {}

  // Loads (or makes) the signing key in dataDir; updates are kept in dataDir/updates.
  bool Start(const std::string& dataDir, std::string* error);
  const std::string& PublicKey() const { return publicKey_; }
  void SetPlatformPorts(int portA, int portB);

  // Registers the download routes; before the host's catch-all route.
  void RegisterDownloads(httplib::Server& server, int host);
  void RegisterAdmin(httplib::Server& server);

  // Copies the program file as the program of version and signs its manifest. False with
  // *error.
  bool Publish(const std::string& version, const std::string& file, std::string* error);

 private:
  std::string ProgramPath(std::string_view name) const;
  std::string DownloadAddress(int host, const std::string& version) const;

  TSandboxStore& store_;
  TFaultSwitches& faults_;
  std::string dataDir_;
  std::string privateKeyPem_;
  std::string publicKey_;
  std::atomic<int> portA_{0};
  std::atomic<int> portB_{0};
  std::atomic<TDownloadFault> fault_{TDownloadFault::None};
  std::mutex olderMutex_;
  std::string older_;  // the version every download is answered with; empty: none
};

}  // namespace lumora::sandbox
