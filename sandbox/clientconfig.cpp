/*
 * Renders the client's INI configuration from a TClientConfig and writes it to disk in one atomic
 * step. ClientConfigText lays out the sections with CRLF line ends and adds [top] and [web] only
 * when their data is present. WriteClientConfig creates the folder, limits the folder and the file
 * to their owner, and saves through QSaveFile so that a reader never sees half a file.
 */
#include "sandbox/clientconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "common/text/codepage.h"

namespace lumora::sandbox {

std::string ClientConfigText(const TClientConfig& config) {
  const auto host = [](uint16_t port) { return "127.0.0.1:" + std::to_string(port); };
  std::string text;
  text += "[main]\r\n";
  text += "ServerList=" + host(config.platformPortA) + "," + host(config.platformPortB) + "\r\n";
  text += "\r\n[keys]\r\n";
  text += "PasswordSalt=" + config.keys.passwordSalt + "\r\n";
  text += "PayPasswordSalt=" + config.keys.payPasswordSalt + "\r\n";
  text += "TransformKey=" + config.keys.transformKey + "\r\n";
  text += "\r\n[network]\r\n";
  // Only the CA path is passed through WideToSys; every other value is appended as its std::string
  // bytes stand.
  text += "CAFile=" + WideToSys(QString::fromStdString(config.caFile)).toStdString() + "\r\n";
  text += "\r\n[update]\r\n";
  text += "UpdatePublicKey=" + config.updatePublicKey + "\r\n";
  if (!config.topGatewayUrl.empty()) {
    text += "\r\n[top]\r\n";
    text += "TOPGatewayURL=" + config.topGatewayUrl + "\r\n";
    text += "TOPAppKey=" + config.topAppKey + "\r\n";
    text += "TOPAppSecret=" + config.topAppSecret + "\r\n";
    // The one container URL fills both the refresh setting and the authorisation setting.
    text += "TOPRefreshContainerURL=" + config.topContainerUrl + "\r\n";
    text += "TOPAuthContainerURL=" + config.topContainerUrl + "\r\n";
    text += "TOPAppId=" + config.topAppId + "\r\n";
  }
  if (!config.webHosts.empty()) {
    text += "\r\n[web]\r\n";
    // Settings are written in the order of webHosts, and a name given twice is written twice.
    for (const auto& [name, value] : config.webHosts) text += name + "=" + value + "\r\n";
  }
  text += "\r\n[debug]\r\n";
  // Request logging is switched on in every file this writes.
  text += "lmrapiLogRequest=1\r\n";
  return text;
}

bool WriteClientConfig(const std::string& path, const TClientConfig& config, std::string* error) {
  const QString filePath = QString::fromStdString(path);
  // Only a failure to create the folder is reported; the result of restricting its permissions
  // below is not checked.
  if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
    if (error) *error = "cannot create the folder of " + path;
    return false;
  }
  // The client's home holds its secrets: owner-only, as the client keeps it.
  QFile::setPermissions(QFileInfo(filePath).absolutePath(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QSaveFile file(filePath);
  const std::string text = ClientConfigText(config);
  // The chain stops at its first failure, and QSaveFile then discards its temporary file, so any
  // older config stays as it was. Permissions are set before any text is written.
  if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
      file.write(text.data(), static_cast<qint64>(text.size())) < 0 || !file.commit()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace lumora::sandbox
