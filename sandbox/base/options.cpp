/*
 * Parses the sandbox's command line into TSandboxOptions. Each argument is either --reset or one
 * of the value options, whose value is the next argument. Ports, latencies and fault modes are
 * checked as they are read, and the first problem ends parsing with a message in *error. --data is
 * the only required option.
 */
#include "sandbox/base/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace lumora::sandbox {

const char* const kSandboxUsage =
    "usage: lumora-sandbox --data DIR [--reset] [--client-config FILE] [--host-a-port N]\n"
    "                      [--host-b-port N] [--admin-port N] [--latency-ms H=MS] [--fault H=drop|html]\n"
    "H is a platform host, a or b; port 0 takes a free port.\n";

namespace {

// Accepts whole digits only, from 0 to max, so "80x", "" and "-1" give nullopt.
std::optional<int> ParseNumber(const std::string& text, int max) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max)
    return std::nullopt;
  return value;
}

// "H=VALUE" → host index and VALUE.
std::optional<std::pair<int, std::string>> ParseHostSetting(const std::string& text) {
  // Splits at the first '=', so "a=x=y" gives the host for "a" and the value "x=y". A missing '='
  // or an unknown host gives nullopt.
  const size_t eq = text.find('=');
  if (eq == std::string::npos) return std::nullopt;
  const auto host = ParseHostName(std::string_view(text).substr(0, eq));
  if (!host) return std::nullopt;
  return std::make_pair(*host, text.substr(eq + 1));
}

}  // namespace

std::optional<TSandboxOptions> ParseSandboxOptions(const std::vector<std::string>& args, std::string* error) {
  TSandboxOptions options;
  auto fail = [error](std::string message) -> std::optional<TSandboxOptions> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--reset") {
      options.reset = true;
      continue;
    }
    static constexpr const char* kValueOptions[] = {"--data",        "--client-config", "--host-a-port",
                                                    "--host-b-port", "--admin-port",    "--latency-ms",
                                                    "--fault"};
    if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) == std::end(kValueOptions))
      return fail("unknown option " + arg);
    if (i + 1 >= args.size()) return fail("missing value after " + arg);
    // The value is consumed even if it looks like an option, so "--data --reset" sets dataDir to
    // "--reset".
    const std::string& value = args[++i];
    if (arg == "--data") {
      options.dataDir = value;
    } else if (arg == "--client-config") {
      options.clientConfig = value;
    } else if (arg == "--host-a-port" || arg == "--host-b-port" || arg == "--admin-port") {
      // 0 is accepted and, per the usage text, asks for a free port.
      const auto port = ParseNumber(value, 65535);
      if (!port) return fail("bad port for " + arg + ": " + value);
      if (arg == "--admin-port")
        options.adminPort = *port;
      else
        options.platformPorts[arg == "--host-a-port" ? 0 : 1] = *port;
    } else if (arg == "--latency-ms") {
      const auto setting = ParseHostSetting(value);
      const auto ms = setting ? ParseNumber(setting->second, kMaxLatencyMs) : std::nullopt;
      if (!ms) return fail("bad --latency-ms " + value + " (expected a=MS or b=MS)");
      // A repeated option for the same host overwrites the earlier value.
      options.latencyMs[static_cast<size_t>(setting->first)] = *ms;
    } else if (arg == "--fault") {
      const auto setting = ParseHostSetting(value);
      const auto mode = setting ? ParseFaultMode(setting->second) : std::nullopt;
      if (!mode) return fail("bad --fault " + value + " (expected a=drop, a=html, a=none or the same for b)");
      options.faultModes[static_cast<size_t>(setting->first)] = *mode;
    }
  }
  // This is checked after the loop, so --data may appear anywhere in the arguments.
  if (options.dataDir.empty()) return fail("--data DIR is required");
  return options;
}

}  // namespace lumora::sandbox
