// The table that classes TOP's error replies for a publishing run.

#include "common/distribution/toperrors.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Each TCase pairs a TOP error reply with the class and wait that ClassifyTOPError must return for
// it, and one test runs the whole table. Code 7 waits when its message states a ban of at most 60
// seconds and stops the run when the ban is longer or has no stated length. Code 15 is split by
// its second text field into a retry or an item that needs editing. Session and permission codes
// ask for reauthorisation. A second test checks that TOPBanSeconds reads a number only out of the
// full ban sentence.
struct TCase {
  const char* name;
  TTOPError error;
  TTOPErrorClass wanted;
  // Zero in every case whose class is not Wait.
  int waitSeconds;
};

TEST(TOPErrorTable, ClassesEveryKindOfReply) {
  const TCase cases[] = {
      {"no error", {}, TTOPErrorClass::None, 0},
      {"short ban waits",
       {7, "accesscontrol.limited-by-app-access-count", "App Call Limited",
        "This ban will last for 12 more seconds"},
       TTOPErrorClass::Wait,
       12},
      {"ban of exactly a minute waits",
       {7, {}, "App Call Limited", "This ban will last for 60 more seconds"},
       TTOPErrorClass::Wait,
       60},
      {"longer ban stops",
       {7, {}, "App Call Limited", "This ban will last for 61 more seconds"},
       TTOPErrorClass::StopRun,
       0},
      {"ban without length stops", {7, {}, "App Call Limited", {}}, TTOPErrorClass::StopRun, 0},
      {"invalid session",
       {27, "invalid-sessionkey", "Invalid session", "SessionKey非法"},
       TTOPErrorClass::Reauthorise,
       0},
      {"session expired", {53, {}, "Session expired", {}}, TTOPErrorClass::Reauthorise, 0},
      {"insufficient permissions",
       {12, {}, "Insufficient isv permissions", {}},
       TTOPErrorClass::Reauthorise,
       0},
      {"transient service fault",
       {15, "isp.remote-service-error", "Remote service error", "服务暂不可用"},
       TTOPErrorClass::Retry,
       0},
      {"item refused",
       {15, "isv.invalid-parameter:price", "Remote service error", "价格不正确"},
       TTOPErrorClass::NeedsEditing,
       0},
      {"missing argument", {40, {}, "Missing required arguments:num_iid", {}}, TTOPErrorClass::Permanent, 0},
      {"a reply that is no answer", {0, {}, "淘宝返回的数据不完整", {}}, TTOPErrorClass::Permanent, 0},
  };
  for (const TCase& c : cases) {
    // The 12 and 60 second cases show the wait is taken from the ban length in the message.
    const TTOPErrorAction action = ClassifyTOPError(c.error);
    EXPECT_EQ(action.Class, c.wanted) << c.name;
    EXPECT_EQ(action.WaitSeconds, c.waitSeconds) << c.name;
  }
}

TEST(TOPErrorTable, ReadsTheBanLengthOnlyWhereTOPStatesIt) {
  EXPECT_EQ(TOPBanSeconds(QStringLiteral("This ban will last for 1 more seconds")), 1);
  // The sentence is matched whatever its letter case.
  EXPECT_EQ(TOPBanSeconds(QStringLiteral("this BAN will last for 300 more seconds")), 300);
  EXPECT_EQ(TOPBanSeconds(QStringLiteral("This ban will last for a while")), -1);
  // A number without the leading ban phrase gives -1, so the whole sentence is needed.
  EXPECT_EQ(TOPBanSeconds(QStringLiteral("12 more seconds")), -1);
  EXPECT_EQ(TOPBanSeconds({}), -1);
}

}  // namespace
}  // namespace lumora
