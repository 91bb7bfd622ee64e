#pragma once

// The sandbox's own certificate authority: a key and a self-signed CA certificate made at
// the first start in the data folder. The client trusts it through its CA file setting;
// the sandbox's HTTPS hosts present certificates issued by it.

#include <string>

namespace lumora::sandbox {

std::string CaCertificatePath(const std::string& dataDir);
std::string CaKeyPath(const std::string& dataDir);

// Keeps an existing pair that can be read; otherwise makes a new key (P-256) and a
// certificate valid for ten years, writes both (the key readable by the owner only) and
// returns true. False with *error when that fails.
bool EnsureCertificateAuthority(const std::string& dataDir, std::string* error);

}  // namespace lumora::sandbox
