/*
 * Serves the client's update downloads and the admin routes that publish a new version and choose
 * download faults. Start creates the updates folder and loads or creates the Ed25519 signing key
 * in the data folder; Publish, which needs the key Start loaded, copies a program there as
 * lumora-<version> with a manifest of its size and SHA-256 and a Base64 signature of that
 * manifest. The download route serves those three files, swapping in an older version or applying
 * a fault that the download admin route set; fault_ is loaded atomically while older_ is guarded
 * by olderMutex_, since request threads read both while the admin route writes them. The version
 * admin route writes the client's version settings to the store, pointing the download addresses
 * at the two platform ports.
 */
#include "sandbox/platform/updateservice.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "common/crypto/base64.h"
#include "sandbox/base/adminreply.h"
#include "sandbox/base/openssl.h"
#include "sandbox/platform/faults.h"
#include "sandbox/platform/store.h"

namespace lumora::sandbox {

namespace {

constexpr const char* kProgramType = "application/octet-stream";
// Size of each chunk in the chunked fault.
constexpr size_t kChunkBytes = 64 * 1024;
// Bytes per write in the slow fault; with a 20 ms pause before each write that is at most about
// 200 KiB per second.
constexpr size_t kSlowBytes = 4 * 1024;
// The program, its manifest, and the manifest's signature.
constexpr const char* kDownloadRoute = R"(/download/(lumora-[0-9]+(?:\.[0-9]+)*)(\.manifest(\.sig)?)?)";

QString Path(const std::string& path) { return QString::fromStdString(path); }

bool ReadFile(const std::string& path, QByteArray* content) {
  QFile file(Path(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  *content = file.readAll();
  return true;
}

bool WriteFile(const std::string& path, const QByteArray& content, bool ownerOnly, std::string* error) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves any earlier file in place; ownerOnly limits the file to its owner, which the signing
  // key uses.
  QSaveFile file(Path(path));
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  if (ownerOnly) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(content) != content.size() || !file.commit()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

TOwned<EVP_PKEY> KeyFromPem(const std::string& pem) {
  // An empty key comes back when the buffer cannot be made or the text holds no readable private
  // key.
  TOwned<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return TOwned<EVP_PKEY>(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

std::optional<std::string> PublicKeyBase64(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // i2d_PUBKEY allocates the DER SubjectPublicKeyInfo when der is null; it is copied into bytes
  // and freed before encoding.
  const int length = i2d_PUBKEY(key, &der);
  if (length <= 0) return std::nullopt;
  const QByteArray bytes(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  return Base64Encode(bytes).toStdString();
}

// Ed25519 signs the message itself, in one pass, without a separate digest.
std::optional<QByteArray> Sign(const std::string& privateKeyPem, const QByteArray& data) {
  const TOwned<EVP_PKEY> key = KeyFromPem(privateKeyPem);
  TOwned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::nullopt;
  const auto* message = reinterpret_cast<const unsigned char*>(data.constData());
  size_t length = 0;
  // This first call passes no buffer and only reports the signature's size; the second call signs
  // into a buffer of that size.
  if (EVP_DigestSign(context.get(), nullptr, &length, message, static_cast<size_t>(data.size())) != 1)
    return std::nullopt;
  QByteArray signature(static_cast<qsizetype>(length), '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, message,
                     static_cast<size_t>(data.size())) != 1)
    return std::nullopt;
  // The second call may report fewer bytes than the size asked for, so the signature is cut to
  // what was written.
  signature.truncate(static_cast<qsizetype>(length));
  return signature;
}

bool FromLoopback(const httplib::Request& req) { return req.remote_addr.starts_with("127."); }

}  // namespace

std::string UpdateKeyPath(const std::string& dataDir) { return dataDir + "/update-signing-key.pem"; }

bool EnsureUpdateSigningKey(const std::string& dataDir, std::string* publicKey, std::string* error) {
  const std::string path = UpdateKeyPath(dataDir);
  QByteArray pem;
  TOwned<EVP_PKEY> key;
  // A missing or unreadable file, or a key of another type, leads to a new key that replaces the
  // file, so the public key changes and signatures made before no longer match it.
  if (ReadFile(path, &pem)) key = KeyFromPem(pem.toStdString());
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) {
      if (error) *error = OpenSslError("cannot make the update signing key");
      return false;
    }
    TOwned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      if (error) *error = OpenSslError("cannot write the update signing key");
      return false;
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The new key's PEM is written readable and writable by the owner only.
    if (!WriteFile(path, QByteArray(data, static_cast<qsizetype>(size)), true, error)) return false;
  }
  const auto encoded = PublicKeyBase64(key.get());
  if (!encoded) {
    if (error) *error = OpenSslError("cannot encode the update public key");
    return false;
  }
  *publicKey = *encoded;
  return true;
}

std::optional<TDownloadFault> ParseDownloadFault(std::string_view text) {
  // Maps the admin route's fault words; any other word gives nullopt, which the route refuses.
  if (text == "none") return TDownloadFault::None;
  if (text == "badsig") return TDownloadFault::BadSignature;
  if (text == "truncate") return TDownloadFault::Truncated;
  if (text == "chunked") return TDownloadFault::Chunked;
  if (text == "slow") return TDownloadFault::Slow;
  return std::nullopt;
}

// Digits in groups separated by single dots ("1.09"): the text becomes part of a file name.
bool IsVersionText(std::string_view text) {
  // "1.09" passes; "", "1.", ".1" and "1..2" fail, since a dot must follow a digit and the text
  // must end on one.
  bool digitBefore = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return false;
    }
  }
  return digitBefore;
}

QByteArray UpdateManifest(const std::string& version, const std::string& fileName,
                          const QByteArray& program) {
  // Example: version 1.10 of a 3-byte program gives
  // "version=1.10\nfile=lumora-1.10\nsize=3\nsha256=" followed by 64 lowercase hex digits and a
  // newline.
  const QByteArray digest = QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex();
  return "version=" + QByteArray::fromStdString(version) + "\nfile=" + QByteArray::fromStdString(fileName) +
         "\nsize=" + QByteArray::number(program.size()) + "\nsha256=" + digest + "\n";
}

bool TUpdateService::Start(const std::string& dataDir, std::string* error) {
  dataDir_ = dataDir;
  // mkpath succeeds when the folder exists already.
  if (!QDir().mkpath(Path(dataDir + "/updates"))) {
    if (error) *error = "cannot create " + dataDir + "/updates";
    return false;
  }
  if (!EnsureUpdateSigningKey(dataDir, &publicKey_, error)) return false;
  QByteArray pem;
  // The file EnsureUpdateSigningKey found or wrote is read again to keep its PEM text for Publish;
  // the public key stays in publicKey_.
  if (!ReadFile(UpdateKeyPath(dataDir), &pem)) {
    if (error) *error = "cannot read " + UpdateKeyPath(dataDir);
    return false;
  }
  privateKeyPem_ = pem.toStdString();
  return true;
}

void TUpdateService::SetPlatformPorts(int portA, int portB) {
  portA_ = portA;
  portB_ = portB;
}

std::string TUpdateService::ProgramPath(std::string_view name) const {
  return dataDir_ + "/updates/" + std::string(name);
}

std::string TUpdateService::DownloadAddress(int host, const std::string& version) const {
  // Host 0 means the first platform port and any other value the second; both are read atomically
  // because requests may run while SetPlatformPorts changes them.
  const int port = host == 0 ? portA_.load() : portB_.load();
  return "http://127.0.0.1:" + std::to_string(port) + "/download/lumora-" + version;
}

bool TUpdateService::Publish(const std::string& version, const std::string& file, std::string* error) {
  // Checked first because the version becomes part of the file names written below.
  if (!IsVersionText(version)) {
    if (error) *error = "newest must be a version such as 1.10";
    return false;
  }
  QByteArray program;
  if (!ReadFile(file, &program)) {
    if (error) *error = "cannot read " + file;
    return false;
  }
  const std::string name = "lumora-" + version;
  const QByteArray manifest = UpdateManifest(version, name, program);
  const auto signature = Sign(privateKeyPem_, manifest);
  if (!signature) {
    if (error) *error = OpenSslError("cannot sign the manifest of " + file);
    return false;
  }
  const std::string target = ProgramPath(name);
  // The three files are written in order and the first failure stops the rest, so a later failure
  // leaves the earlier files already replaced.
  return WriteFile(target, program, false, error) &&
         WriteFile(target + ".manifest", manifest, false, error) &&
         WriteFile(target + ".manifest.sig", Base64Encode(*signature), false, error);
}

void TUpdateService::RegisterDownloads(httplib::Server& server, int host) {
  server.Get(kDownloadRoute, [this, host](const httplib::Request& req, httplib::Response& res) {
    // When faults_.Apply reports that it answered the request, nothing else is done.
    if (faults_.Apply(host, req, res)) return;
    std::string name = req.matches[1].str();
    {
      const std::lock_guard lock(olderMutex_);
      // A set older version replaces the requested name for every file, so a client asking for the
      // newest gets the older program with that version's own manifest and signature.
      if (!older_.empty()) name = "lumora-" + older_;
    }
    const bool manifest = req.matches[2].matched;
    const bool signature = req.matches[3].matched;
    QByteArray content;
    // Group 2 holds ".manifest" or ".manifest.sig", or nothing for the program itself.
    if (!ReadFile(ProgramPath(name) + req.matches[2].str(), &content)) {
      res.status = 404;
      res.set_content("<html><body>404 Not Found</body></html>", "text/html");
      return;
    }
    const TDownloadFault fault = fault_.load();
    if (signature) {
      if (fault == TDownloadFault::BadSignature) {
        // Flips the lowest bit of the first signature byte and encodes again, so the file is still
        // Base64 of the same length but no longer a signature of the manifest; an empty decode
        // stays empty.
        QByteArray raw = Base64Decode(content.trimmed());
        if (!raw.isEmpty()) raw[0] = static_cast<char>(raw[0] ^ 0x01);
        content = Base64Encode(raw);
      }
      res.set_content(content.toStdString(), "text/plain");
      return;
    }
    if (manifest) {
      res.set_content(content.toStdString(), "text/plain; charset=utf-8");
      return;
    }
    // Shared so the content providers, which can run after the handler returns, keep the program
    // alive.
    auto body = std::make_shared<const std::string>(content.toStdString());
    switch (fault) {
      case TDownloadFault::Truncated:
        // The full length is announced; the connection ends half-way.
        res.set_content_provider(body->size(), kProgramType,
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                   // Example: for a 1000-byte program the length header says 1000,
                                   // bytes 0 to 499 are sent and the provider returns false at
                                   // offset 500.
                                   const size_t half = body->size() / 2;
                                   if (offset >= half) return false;
                                   sink.write(body->data() + offset, std::min(length, half - offset));
                                   return true;
                                 });
        return;
      case TDownloadFault::Chunked:
        // No length is announced; the body goes out in 64 KiB chunks and done() ends it once the
        // offset reaches the end.
        res.set_chunked_content_provider(kProgramType, [body](size_t offset, httplib::DataSink& sink) {
          if (offset >= body->size()) {
            sink.done();
          } else {
            sink.write(body->data() + offset, std::min(kChunkBytes, body->size() - offset));
          }
          return true;
        });
        return;
      case TDownloadFault::Slow:
        res.set_content_provider(
            body->size(), kProgramType, [body](size_t offset, size_t length, httplib::DataSink& sink) {
              // Example: a 1 MiB program goes out in 256 writes of 4 KiB, which takes over five
              // seconds.
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              sink.write(body->data() + offset, std::min({length, kSlowBytes, body->size() - offset}));
              return true;
            });
        return;
      case TDownloadFault::None:
      case TDownloadFault::BadSignature:
        // The bad-signature fault changes only the .sig file, so the program itself is served
        // whole.
        res.set_content(*body, kProgramType);
        return;
    }
  });
}

void TUpdateService::RegisterAdmin(httplib::Server& server) {
  server.Post("/admin/version", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    // Without newest, the stored newest version is used, so a file can be published again under
    // the current version.
    std::string newest = req.has_param("newest") ? req.get_param_value("newest") : store_.Setting(kVerNewest);
    if (req.has_param("file")) {
      std::string error;
      // Publish runs before any setting is written, so a bad version or an unreadable file changes
      // no setting.
      if (!Publish(newest, req.get_param_value("file"), &error)) return Refuse(res, 400, error);
    }
    if (req.has_param("newest")) store_.SetSetting(kVerNewest, newest);
    if (req.has_param("must")) store_.SetSetting(kVerMust, req.get_param_value("must"));
    if (req.has_param("tips")) store_.SetSetting(kVerTips, req.get_param_value("tips"));
    // Without down, a publish points it at the program on both platform hosts, comma separated;
    // down2 gets only the first host.
    if (req.has_param("down")) {
      store_.SetSetting(kVerDown, req.get_param_value("down"));
    } else if (req.has_param("file")) {
      store_.SetSetting(kVerDown, DownloadAddress(0, newest) + "," + DownloadAddress(1, newest));
    }
    if (req.has_param("down2")) {
      store_.SetSetting(kVerDown2, req.get_param_value("down2"));
    } else if (req.has_param("file")) {
      store_.SetSetting(kVerDown2, DownloadAddress(0, newest));
    }
    std::string text;
    // The reply lists all five version settings as they stand after the changes.
    for (const char* name : {kVerNewest, kVerDown, kVerDown2, kVerMust, kVerTips})
      text += std::string(name) + "=" + store_.Setting(name) + "\n";
    res.set_content(text, "text/plain; charset=utf-8");
  });

  server.Post("/admin/download", [this](const httplib::Request& req, httplib::Response& res) {
    if (!FromLoopback(req)) return Refuse(res, 403, "forbidden");
    std::optional<TDownloadFault> fault;
    // Both parameters are checked before either is stored, so a bad one changes nothing.
    if (req.has_param("fault")) {
      fault = ParseDownloadFault(req.get_param_value("fault"));
      if (!fault) return Refuse(res, 400, "fault must be none, badsig, truncate, chunked or slow");
    }
    const std::string older = req.get_param_value("older");
    if (!older.empty() && !IsVersionText(older))
      return Refuse(res, 400, "older must be a version such as 1.05");
    if (fault) fault_ = *fault;
    const std::lock_guard lock(olderMutex_);
    // An older parameter with an empty value clears the override; without the parameter the older
    // version stays as it was.
    if (req.has_param("older")) older_ = older;
    // The fault shown is the parameter as sent, empty when none was given, not the fault in force.
    res.set_content("fault=" + req.get_param_value("fault") + "\nolder=" + older_ + "\n",
                    "text/plain; charset=utf-8");
  });
}

}  // namespace lumora::sandbox
