#pragma once

// The program-wide config.ini that points a client at this sandbox: both platform hosts,
// the platform's keys, the sandbox's CA file, the key the sandbox signs updates with, and
// request logging switched on.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/platform/store.h"

namespace lumora::sandbox {

struct TClientConfig {
  uint16_t platformPortA = 0;
  uint16_t platformPortB = 0;
  TPlatformKeys keys;
  std::string caFile;  // UTF-8 path
  // The TOP gateway and container; no [top] section when the gateway is empty.
  std::string topGatewayUrl;
  std::string topAppKey;
  std::string topAppSecret;
  std::string topContainerUrl;  // refreshes and the authorisation pages
  std::string topAppId;
  // The outside web hosts: [web] setting name and value.
  std::vector<std::pair<std::string, std::string>> webHosts;
  std::string updatePublicKey;  // Base64 of the DER public key
};

// The file's text, in the client's code page (GBK).
std::string ClientConfigText(const TClientConfig& config);

// Writes the whole file at once (a temporary file that replaces the old one), creating its
// folder. False with *error on failure.
bool WriteClientConfig(const std::string& path, const TClientConfig& config, std::string* error);

}  // namespace lumora::sandbox
