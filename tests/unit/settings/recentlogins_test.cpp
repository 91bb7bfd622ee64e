/*
 * Tests the recent-login list in a settings file. AddRecentLogin rewrites the list newest first,
 * with count and user1 to userN. LoadRecentLogins reads user1 up to count, trims each entry, and
 * lists only names in email form. Both functions work either on program settings or on a TSettings
 * passed in.
 */
#include <gtest/gtest.h>

#include "common/settings/settings.h"
#include "homefixture.h"

namespace lumora {
namespace {

using RecentLoginsTest = test::HomeFixture;

QStringList List(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* n : names) list.append(QString::fromUtf8(n));
  return list;
}

// A name that equals a stored one except for case replaces it, taking the newer spelling and the
// front place, so count stays 2.
TEST_F(RecentLoginsTest, NewestFirstAndOneEntryPerNameWhateverItsCase) {
  AddRecentLogin(QStringLiteral("first@example.com"));
  AddRecentLogin(QStringLiteral("second@example.com"));
  AddRecentLogin(QStringLiteral("First@Example.com"));
  EXPECT_EQ(LoadRecentLogins(), List({"First@Example.com", "second@example.com"}));

  const TSettings settings = ProgramSettings();
  EXPECT_EQ(settings.ReadInteger(QStringLiteral("RecentLogins"), QStringLiteral("count"), -1), 2);
  EXPECT_EQ(settings.ReadString(QStringLiteral("RecentLogins"), QStringLiteral("user1")),
            QStringLiteral("First@Example.com"));
  EXPECT_EQ(settings.ReadString(QStringLiteral("RecentLogins"), QStringLiteral("user2")),
            QStringLiteral("second@example.com"));
}

// The new name is written at user1 and counted even though LoadRecentLogins leaves it out, because
// the add builds on the loaded list plus the new name.
TEST_F(RecentLoginsTest, NamesNotInEmailFormAreStoredButNotListed) {
  AddRecentLogin(QStringLiteral("mail@example.com"));
  AddRecentLogin(QStringLiteral("13800138000"));
  const TSettings settings = ProgramSettings();
  EXPECT_EQ(settings.ReadString(QStringLiteral("RecentLogins"), QStringLiteral("user1")),
            QStringLiteral("13800138000"));
  EXPECT_EQ(settings.ReadInteger(QStringLiteral("RecentLogins"), QStringLiteral("count"), -1), 2);
  EXPECT_EQ(LoadRecentLogins(), List({"mail@example.com"}));
}

TEST_F(RecentLoginsTest, ReadsTrimmedEntriesUpToCountAndLeavesOldKeysBehind) {
  TSettings settings(dir_.file(QStringLiteral("recent.ini")));
  {
    QFile f(settings.FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[RecentLogins]\ncount=4\nuser1=  a@x.com\t\nuser2=not-an-email\nuser4=b@x.com\nuser5=beyond@x.com\n"
        "user01=zero@x.com\n");
  }
  // With count=4, user1 to user4 are read: user1 is trimmed, user2 is not an email, and user3 is
  // absent. user5 lies past count, and user01 is a different key.
  EXPECT_EQ(LoadRecentLogins(settings), List({"a@x.com", "b@x.com"}));

  AddRecentLogin(settings, QStringLiteral("B@X.com"));
  EXPECT_EQ(LoadRecentLogins(settings), List({"B@X.com", "a@x.com"}));
  EXPECT_EQ(settings.ReadInteger(QStringLiteral("RecentLogins"), QStringLiteral("count"), -1), 2);
  // Positions past the new count keep what they held.
  EXPECT_EQ(settings.ReadString(QStringLiteral("RecentLogins"), QStringLiteral("user4")),
            QStringLiteral("b@x.com"));
  EXPECT_EQ(settings.ReadString(QStringLiteral("RecentLogins"), QStringLiteral("user5")),
            QStringLiteral("beyond@x.com"));
}

TEST_F(RecentLoginsTest, EmptyOrBrokenCountListsNothing) {
  EXPECT_TRUE(LoadRecentLogins().isEmpty());
  TSettings settings(dir_.file(QStringLiteral("recent.ini")));
  settings.WriteString(QStringLiteral("RecentLogins"), QStringLiteral("user1"), QStringLiteral("a@x.com"));
  // Even with user1 present, a count that is zero, below zero or not a number lists nothing.
  for (const char* count : {"0", "-5", "many"}) {
    SCOPED_TRACE(count);
    settings.WriteString(QStringLiteral("RecentLogins"), QStringLiteral("count"), QString::fromLatin1(count));
    EXPECT_TRUE(LoadRecentLogins(settings).isEmpty());
  }
}

}  // namespace
}  // namespace lumora
