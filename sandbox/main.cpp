// lumora-sandbox: the platform's outside parties on loopback, for tests and for trying the
// client without the real services. Prints one "ready" line when it serves, then runs
// until SIGINT or SIGTERM.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "sandbox/base/options.h"
#include "sandbox/sandbox.h"

int main(int argc, char** argv) {
  // Blocked before any thread starts, so that every thread inherits the mask and the
  // signals reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that goes away mid-reply must not end the sandbox.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  const auto options =
      lumora::sandbox::ParseSandboxOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "lumora-sandbox: %s\n%s", error.c_str(), lumora::sandbox::kSandboxUsage);
    return 2;
  }

  lumora::sandbox::TSandbox sandbox(*options);
  if (!sandbox.Start(&error)) {
    std::fprintf(stderr, "lumora-sandbox: %s\n", error.c_str());
    sandbox.Stop();
    return 1;
  }
  std::printf("%s\n", sandbox.ReadyLine().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stopSignals, &signal);
  sandbox.Stop();
  return 0;
}
