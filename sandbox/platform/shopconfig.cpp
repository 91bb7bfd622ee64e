/*
 * Keeps each user's shop options in one SQLite table keyed by user name, and checks edited values.
 * Open rebuilds the schema when asked or when the stored version differs. Get falls back to fixed
 * defaults for a user with no row, and Put overwrites the whole row. Put stores values as given;
 * the checks live only in CheckShopConfig.
 */
#include "sandbox/platform/shopconfig.h"

#include <QByteArray>
#include <charconv>

#include "common/crypto/base64.h"

namespace lumora::sandbox {

namespace {

constexpr int kShopConfigSchemaVersion = 1;

constexpr const char* kShopConfigSchema = R"sql(
DROP TABLE IF EXISTS shop_config_meta;
DROP TABLE IF EXISTS shop_configs;
CREATE TABLE shop_config_meta (version INTEGER NOT NULL);
CREATE TABLE shop_configs (
  user_name TEXT PRIMARY KEY,
  title_keyword TEXT NOT NULL,
  auto_comment INTEGER NOT NULL,
  comment_text TEXT NOT NULL,
  param TEXT NOT NULL
);
)sql";

std::string Base64(const std::string& text) {
  return Base64Encode(QByteArray::fromStdString(text)).toStdString();
}

// The value behind name up to the next "&".
std::string ParamValue(const std::string& text, const std::string& name) {
  const size_t at = text.find(name);
  if (at == std::string::npos) return {};
  const size_t start = at + name.size();
  const size_t end = text.find('&', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

bool TShopConfigStore::Open(const std::string& dataDir, bool reset, std::string* error) {
  std::lock_guard lock(mutex_);
  int version = 0;
  if (!OpenSandboxDb(db_, dataDir, "SELECT version FROM shop_config_meta", &version, error)) return false;
  // A reset or any stored version other than 1 drops and recreates both tables, discarding every
  // saved option.
  if (reset || version != kShopConfigSchemaVersion) return Create(error);
  return true;
}

bool TShopConfigStore::Create(std::string* error) {
  TSqliteTransaction transaction(db_, error);
  // The schema and the version row go in one transaction; any failure returns before Commit.
  if (!transaction.IsOpen() || !db_.Exec(kShopConfigSchema, error)) return false;
  if (!TSqliteStatement(db_, "INSERT INTO shop_config_meta (version) VALUES (?1)")
           .Bind(1, kShopConfigSchemaVersion)
           .Run()) {
    if (error) *error = "cannot write the shop options' schema version: " + db_.LastError();
    return false;
  }
  return transaction.Commit(error);
}

TShopConfig TShopConfigStore::Get(const std::string& userName) const {
  std::lock_guard lock(mutex_);
  TSqliteStatement q(
      db_, "SELECT title_keyword, auto_comment, comment_text, param FROM shop_configs WHERE user_name = ?1");
  q.Bind(1, userName);
  if (q.NextRow()) return {q.Text(0), q.Int(1) != 0, q.Text(2), q.Text(3)};
  // The default trade parameters decode to "psg=0&d=60", which CheckShopConfig accepts.
  return {"Lumora", true, "好评！感谢您的惠顾#13#10欢迎再次光临", Base64("psg=0&d=60")};
}

bool TShopConfigStore::Put(const std::string& userName, const TShopConfig& config) {
  std::lock_guard lock(mutex_);
  // INSERT OR REPLACE on the user_name key makes a second save replace the first.
  return TSqliteStatement(db_,
                          "INSERT OR REPLACE INTO shop_configs (user_name, title_keyword, auto_comment, "
                          "comment_text, param) VALUES (?1, ?2, ?3, ?4, ?5)")
      .Bind(1, userName)
      .Bind(2, config.titleKeyword)
      .Bind(3, config.autoComment ? 1 : 0)
      .Bind(4, config.commentText)
      .Bind(5, config.param)
      .Run();
}

std::optional<std::string> CheckShopConfig(const TShopConfig& config) {
  if (config.titleKeyword.empty()) return "标题关键字不能为空";
  if (config.commentText.size() > kShopConfigMaxCommentBytes) return "评价内容太长";
  const std::string decoded = Base64Decode(QByteArray::fromStdString(config.param)).toStdString();
  const std::string psg = ParamValue(decoded, "psg=");
  if (psg != "0" && psg != "1") return "参数错误";
  const std::string delayText = ParamValue(decoded, "d=");
  int delay = -1;
  // The delay must be the whole value: "60" passes, "6x" stops parsing early and fails the end
  // test, "" fails, and 241 exceeds kShopConfigMaxDelay.
  const auto [end, ec] = std::from_chars(delayText.data(), delayText.data() + delayText.size(), delay);
  if (delayText.empty() || ec != std::errc() || end != delayText.data() + delayText.size() || delay < 0 ||
      delay > kShopConfigMaxDelay)
    return "延迟处理时间必须在0到240分钟之间";
  return std::nullopt;
}

}  // namespace lumora::sandbox
