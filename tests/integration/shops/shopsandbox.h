#pragma once

// The executable's shared lumora-sandbox under the name the shop tests use; Reset() brings
// back the demo shops and TOP sessions and clears the faults before each test.

#include <QByteArray>

#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora::test {

class ShopSandbox {
 public:
  // Starts the sandbox on first use; false when it does not come up.
  static bool Start() { return SharedSandbox::Get() != nullptr; }
  static SandboxProcess& Process() { return SharedSandbox::Process(); }
  // The demo shops and nothing else, and no faults.
  static bool Reset() { return SharedSandbox::ResetShops() && SharedSandbox::ResetFaults(); }
  static bool Sql(const QByteArray& sql) { return SharedSandbox::Sql(sql); }
  // The first column of the first row, or a null text.
  static QByteArray Value(const QByteArray& sql) { return SharedSandbox::Value(sql); }
};

}  // namespace lumora::test
