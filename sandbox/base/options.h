#pragma once

// The sandbox's command line:
//   lumora-sandbox --data DIR [--reset] [--client-config FILE] [--host-a-port N]
//                  [--host-b-port N] [--admin-port N] [--latency-ms H=MS] [--fault H=drop|html]
// H names a platform host, "a" or "b"; a port of 0 (the default) takes a free one. The last two
// may be given more than once.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/platform/faults.h"

namespace lumora::sandbox {

struct TSandboxOptions {
  std::string dataDir;
  bool reset = false;
  std::string clientConfig;  // empty: none written
  std::array<int, kPlatformHostCount> platformPorts{};
  int adminPort = 0;
  std::array<int, kPlatformHostCount> latencyMs{};
  std::array<TFaultMode, kPlatformHostCount> faultModes{};
};

extern const char* const kSandboxUsage;

// nullopt with *error on a bad command line. args excludes the program name.
std::optional<TSandboxOptions> ParseSandboxOptions(const std::vector<std::string>& args, std::string* error);

}  // namespace lumora::sandbox
