#pragma once

// The account calls of the platform service. Each returns true exactly when the reply
// carries "<status>1</status>" and hands back the reply's <tips> as message, also on
// success. Network errors are raised as the transport raises them.

#include <QByteArray>
#include <QString>

#include "common/platform/userinfo.h"

namespace lumora {

class TPlatformClient;

// Signs in ("/es/login", signed with the password's digest). On success the login fields of
// user are set and PassDigest becomes the digest; on failure user is left as it was.
bool Login(TPlatformClient& platform, const QByteArray& clientVersion, const QByteArray& account,
           const QByteArray& password, QString& message, TUserInfo& user);
// The same through the program's platform client.
bool Login(const QByteArray& clientVersion, const QByteArray& account, const QByteArray& password,
           QString& message, TUserInfo& user);

// Refreshes the profile ("/es/login_userinfo", do=edit): on success the profile fields of
// user and the number of products in the purchase cart; on failure neither changes.
bool LoadUserInfo(TPlatformClient& platform, const QByteArray& account, const QByteArray& passDigest,
                  QString& message, int& cartCount, TUserInfo& user);
bool LoadUserInfo(const QByteArray& account, const QByteArray& passDigest, QString& message, int& cartCount,
                  TUserInfo& user);

// The client configuration ("/es/config"): on success the three lists of config are replaced
// by the comma lists of the reply (an absent element empties its list).
bool LoadConfig(TPlatformClient& platform, const QByteArray& account, const QByteArray& passDigest,
                TESConfig& config, QString& message);
bool LoadConfig(const QByteArray& account, const QByteArray& passDigest, TESConfig& config, QString& message);

// The platform's notices ("/es/article_announce?type=12", unsigned), appended to list.
bool LoadNotices(TPlatformClient& platform, TNoticeList& list, QString& message);
bool LoadNotices(TNoticeList& list, QString& message);

// The number of notices the account has not read ("/kd/announce_unread_count"); 0 when the
// reply has no number.
bool UnreadNoticeCount(TPlatformClient& platform, const QByteArray& account, const QByteArray& passDigest,
                       int& count, QString& message);
bool UnreadNoticeCount(const QByteArray& account, const QByteArray& passDigest, int& count, QString& message);

// The readers of the replies, for the calls above and their tests.

// The profile elements of a "/es/login_userinfo" reply into user; the cart count from <cc>,
// 0 when absent. <n> counts as complete when the reply holds "<n>Y</n>" in any letter case;
// <s> gives 1 for "1", 2 for "2" and 0 otherwise; <t> is kept when it is no date.
void ReadUserInfoReply(const QString& reply, TUserInfo& user, int& cartCount);
// The three comma lists of a "/es/config" reply.
void ReadConfigReply(const QString& reply, TESConfig& config);
// The notices of <list><l>...</l>...</list>: <id>, then <title> and <content> each read up to
// the next "<" (their closing tags are not relied on). Content of the form
// "[url] address [/url]" becomes the notice's Link and leaves Content empty. Values are taken
// as they stand: entities are not decoded.
void ParseNoticeList(const QString& reply, TNoticeList& list);

}  // namespace lumora
