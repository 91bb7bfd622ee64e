#pragma once

// The shop options the platform keeps per account for its hosted shops, as /kd/shop_config
// reports them and /kd/shop_config_edit changes them. The comment is kept in the platform's
// form ("#13" and "#10" for line breaks); the trade parameters as Base64 of "psg=P&d=D".

#include <mutex>
#include <optional>
#include <string>

#include "sandbox/base/sqlite.h"

namespace lumora::sandbox {

struct TShopConfig {
  std::string titleKeyword;
  bool autoComment = false;
  std::string commentText;
  std::string param;
};

// The range the platform accepts for the processing delay, in minutes.
inline constexpr int kShopConfigMaxDelay = 240;
inline constexpr size_t kShopConfigMaxCommentBytes = 1500;

class TShopConfigStore {
 public:
  bool Open(const std::string& dataDir, bool reset, std::string* error);
  // The account's options, or the platform's defaults for an account that never saved any.
  TShopConfig Get(const std::string& userName) const;
  bool Put(const std::string& userName, const TShopConfig& config);

 private:
  bool Create(std::string* error);

  mutable std::mutex mutex_;
  TSqliteDb db_;
};

// Checks a /kd/shop_config_edit request's values; the platform's refusal tips, or nullopt.
std::optional<std::string> CheckShopConfig(const TShopConfig& config);

}  // namespace lumora::sandbox
