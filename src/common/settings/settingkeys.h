#pragma once

// Every setting the program reads, with its file, section, key and default, in one table.
// Built-in keys, salts and host names live here too, so that they can be changed in
// config.ini without a new build. To add a setting, add its name to TSetting and its row to
// kSettingTable at the same position (the static_assert below checks the order).

#include <array>
#include <cstddef>

namespace lumora {

enum class TSettingFile {
  Program,  // HomeDir + "config.ini"
  Account,  // HomeDir + "users/<account>/config.ini"
};

enum class TSetting {
  // debug switches
  ReportMemoryLeaksOnShutdown,
  TOPLogRequest,
  TOPLogError,
  LmrapiLogRequest,
  LmrapiLogError,
  ShowTools,
  MenuCheckPayPass,
  CopyTOPSession,
  OrderDelayMin,
  // platform hosts
  ServerList,
  PlatformHost1,
  PlatformHost2,
  // recent logins: "count", then "user" + position 1 ... count
  RecentLoginsCount,
  RecentLoginsUser,
  // last withdrawal target of the account
  WithdrawalAlipayAccount,
  WithdrawalTenpayAccount,
  WithdrawalChannel,
  // keys of the protected values and of the certificate store
  MachineKeySuffix,
  LoginPasswordCheckText,
  PayPasswordCheckText,
  WebLoginPasswordCheckText,
  CertKey,
  // salts and key the platform shares with the client for passwords
  PasswordSalt,
  PayPasswordSalt,
  TransformKey,
  // the platform's HTTP session
  CAFile,
  MaxReplyBytes,
  // the product's web site and its customer-service page
  WebSiteURL,
  CustomerServiceURL,
  // the TOP gateway, the application's key and secret, and the container that refreshes sessions
  TOPGatewayURL,
  TOPAppKey,
  TOPAppSecret,
  TOPRefreshContainerURL,
  // the container's authorisation pages and the application's id in its authorisation manager
  TOPAuthContainerURL,
  TOPAppId,
  // the outside web hosts the shops' web sign-in and pages use
  TaobaoLoginHost,
  AlipayPassportHost,
  TaobaoAccountHost,
  TaobaoMemberHost,
  TaobaoVerifyHost,
  TaobaoItemPageBase,
  WangWangHeadHost,
  TaobaoTerminalId,
  PaipaiMemberHost,
  PaipaiLoginFrameHost,
  PaipaiCheckHost,
  PaipaiCaptchaHost,
  PaipaiLoginHost,
  PaipaiLogin2Host,
  // the public key that the platform's updates are signed with
  UpdatePublicKey,
  WebSearchURL,
  WebSearchSuffix,
  SupplierApplyPage,
  UserAgreementURL,
  SignUpReservedSuffix1,
  SignUpReservedSuffix2,
  SafeCardTutorialURL,

  Count
};

struct TSettingKey {
  TSetting id;
  TSettingFile file;
  const char* section;
  const char* name;
  const char* defaultValue;  // as stored: decimal for integers, "1"/"0" for booleans
};

inline constexpr std::array<TSettingKey, static_cast<std::size_t>(TSetting::Count)> kSettingTable{{
    {TSetting::ReportMemoryLeaksOnShutdown, TSettingFile::Program, "debug", "ReportMemoryLeaksOnShutdown",
     "0"},
    {TSetting::TOPLogRequest, TSettingFile::Program, "debug", "TOPLogRequest", "0"},
    {TSetting::TOPLogError, TSettingFile::Program, "debug", "TOPLogError", "0"},
    {TSetting::LmrapiLogRequest, TSettingFile::Program, "debug", "lmrapiLogRequest", "0"},
    {TSetting::LmrapiLogError, TSettingFile::Program, "debug", "lmrapiLogError", "1"},
    {TSetting::ShowTools, TSettingFile::Program, "debug", "ShowTools", "0"},
    {TSetting::MenuCheckPayPass, TSettingFile::Program, "debug", "MenuCheckPayPass", "0"},
    {TSetting::CopyTOPSession, TSettingFile::Program, "debug", "CopyTOPSession", "0"},
    {TSetting::OrderDelayMin, TSettingFile::Program, "debug", "OrderDelayMin", "30"},

    {TSetting::ServerList, TSettingFile::Program, "main", "ServerList", ""},
    {TSetting::PlatformHost1, TSettingFile::Program, "hosts", "PlatformHost1", "api1.lumora.example"},
    {TSetting::PlatformHost2, TSettingFile::Program, "hosts", "PlatformHost2", "api2.lumora.example"},

    {TSetting::RecentLoginsCount, TSettingFile::Program, "RecentLogins", "count", "0"},
    {TSetting::RecentLoginsUser, TSettingFile::Program, "RecentLogins", "user", ""},

    {TSetting::WithdrawalAlipayAccount, TSettingFile::Account, "withdrawal", "AlipayAccount", ""},
    {TSetting::WithdrawalTenpayAccount, TSettingFile::Account, "withdrawal", "TenpayAccount", ""},
    {TSetting::WithdrawalChannel, TSettingFile::Account, "withdrawal", "channel", "0"},

    // Values written under one choice of these cannot be read under another.
    {TSetting::MachineKeySuffix, TSettingFile::Program, "keys", "MachineKeySuffix", "y1I!"},
    {TSetting::LoginPasswordCheckText, TSettingFile::Program, "keys", "LoginPasswordCheck",
     "mDlcLMNF#YEcU+*A"},
    {TSetting::PayPasswordCheckText, TSettingFile::Program, "keys", "PayPasswordCheck", "8sqT*6r7EWE5IgQ1-4"},
    {TSetting::WebLoginPasswordCheckText, TSettingFile::Program, "keys", "WebLoginPasswordCheck",
     "eqIH0FQHmjAyf#U7_baa7"},
    {TSetting::CertKey, TSettingFile::Program, "keys", "CertKey", "CNgnn5KGPfu.JIM"},

    // Agreed with the platform: a different value here makes every sign-in fail.
    {TSetting::PasswordSalt, TSettingFile::Program, "keys", "PasswordSalt", "Lm#7q2x"},
    {TSetting::PayPasswordSalt, TSettingFile::Program, "keys", "PayPasswordSalt", "p9$Kv1"},
    {TSetting::TransformKey, TSettingFile::Program, "keys", "TransformKey", "Hk3z!"},

    // Further certificate authorities to trust (a PEM file), and the largest reply body.
    {TSetting::CAFile, TSettingFile::Program, "network", "CAFile", ""},
    {TSetting::MaxReplyBytes, TSettingFile::Program, "network", "MaxReplyBytes", "67108864"},

    {TSetting::WebSiteURL, TSettingFile::Program, "hosts", "WebSiteURL", "http://www.lumora.example/"},
    {TSetting::CustomerServiceURL, TSettingFile::Program, "hosts", "CustomerServiceURL",
     "http://www.lumora.example/contact.html"},

    // The real secret comes from config.ini; the default only keeps the signing code paths alive.
    {TSetting::TOPGatewayURL, TSettingFile::Program, "top", "TOPGatewayURL",
     "https://gw.api.taobao.example/router/rest"},
    {TSetting::TOPAppKey, TSettingFile::Program, "top", "TOPAppKey", "12345678"},
    {TSetting::TOPAppSecret, TSettingFile::Program, "top", "TOPAppSecret",
     "0123456789abcdef0123456789abcdef"},
    {TSetting::TOPRefreshContainerURL, TSettingFile::Program, "top", "TOPRefreshContainerURL",
     "https://container.api.taobao.example"},
    {TSetting::TOPAuthContainerURL, TSettingFile::Program, "top", "TOPAuthContainerURL",
     "https://container.api.taobao.example"},
    {TSetting::TOPAppId, TSettingFile::Program, "top", "TOPAppId", "000000"},

    // Hosts of the outside web services, with scheme; TaobaoVerifyHost is a bare host name.
    {TSetting::TaobaoLoginHost, TSettingFile::Program, "web", "TaobaoLoginHost",
     "https://login.taobao.example"},
    {TSetting::AlipayPassportHost, TSettingFile::Program, "web", "AlipayPassportHost",
     "https://passport.alipay.example"},
    {TSetting::TaobaoAccountHost, TSettingFile::Program, "web", "TaobaoAccountHost",
     "https://i.taobao.example"},
    {TSetting::TaobaoMemberHost, TSettingFile::Program, "web", "TaobaoMemberHost",
     "https://member1.taobao.example"},
    {TSetting::TaobaoVerifyHost, TSettingFile::Program, "web", "TaobaoVerifyHost", "aq.taobao.example"},
    {TSetting::TaobaoItemPageBase, TSettingFile::Program, "web", "TaobaoItemPageBase",
     "https://item.taobao.example"},
    {TSetting::WangWangHeadHost, TSettingFile::Program, "web", "WangWangHeadHost",
     "https://wwc.taobaocdn.example"},
    // The terminal id the Taobao login form carries (a fixed text of that form).
    {TSetting::TaobaoTerminalId, TSettingFile::Program, "web", "TaobaoTerminalId", "0001"},
    {TSetting::PaipaiMemberHost, TSettingFile::Program, "web", "PaipaiMemberHost",
     "https://member.paipai.example"},
    {TSetting::PaipaiLoginFrameHost, TSettingFile::Program, "web", "PaipaiLoginFrameHost",
     "https://xui.ptlogin2.qq.example"},
    {TSetting::PaipaiCheckHost, TSettingFile::Program, "web", "PaipaiCheckHost",
     "https://check.ptlogin2.qq.example"},
    {TSetting::PaipaiCaptchaHost, TSettingFile::Program, "web", "PaipaiCaptchaHost",
     "https://captcha.qq.example"},
    {TSetting::PaipaiLoginHost, TSettingFile::Program, "web", "PaipaiLoginHost",
     "https://ptlogin2.qq.example"},
    {TSetting::PaipaiLogin2Host, TSettingFile::Program, "web", "PaipaiLogin2Host",
     "https://ptlogin2.paipai.example"},

    // Base64 of the DER key, or its PEM text. Empty: no update is ever installed, since no
    // download could be checked.
    {TSetting::UpdatePublicKey, TSettingFile::Program, "update", "UpdatePublicKey", ""},

    // "了解更多": the query address of a web search engine, the product's name, the suffix.
    {TSetting::WebSearchURL, TSettingFile::Program, "hosts", "WebSearchURL", "https://www.baidu.com/s?wd="},
    {TSetting::WebSearchSuffix, TSettingFile::Program, "hosts", "WebSearchSuffix", "&ie=utf-8"},
    // "点此申请成为供货商": a path on the platform's best host, or an http/https address.
    {TSetting::SupplierApplyPage, TSettingFile::Program, "hosts", "SupplierApplyPage", "/html/apply.jsp"},
    // The sign-up: the user agreement, and the two e-mail suffixes no new account may contain
    // (the operator's mail service, then the platform itself), tested in this order.
    {TSetting::UserAgreementURL, TSettingFile::Program, "hosts", "UserAgreementURL",
     "http://www.lumora.example/agreement.html"},
    {TSetting::SignUpReservedSuffix1, TSettingFile::Program, "signup", "ReservedSuffix1",
     "@mail.lumora.example"},
    {TSetting::SignUpReservedSuffix2, TSettingFile::Program, "signup", "ReservedSuffix2", "@lumora.example"},
    // "点此查看使用教程" of the security-card question.
    {TSetting::SafeCardTutorialURL, TSettingFile::Program, "hosts", "SafeCardTutorialURL",
     "http://www.lumora.example/help/safecard.html"},
}};

constexpr bool SettingTableInOrder() {
  for (std::size_t i = 0; i < kSettingTable.size(); ++i) {
    if (static_cast<std::size_t>(kSettingTable[i].id) != i) return false;
  }
  return true;
}
static_assert(SettingTableInOrder(), "kSettingTable rows must follow the order of TSetting");

constexpr const TSettingKey& SettingKey(TSetting id) { return kSettingTable[static_cast<std::size_t>(id)]; }

}  // namespace lumora
