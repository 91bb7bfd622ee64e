#pragma once

// The listing form's steps as the program runs them: the signed-in user's record, bound shops
// and kept Taobao web sessions, the sign-in dialog, the TOP item call, the platform's
// categories and listing call, anonymous workers and the program's message boxes.

#include <QObject>

#include "common/distribution/issueitemlogic.h"

namespace lumora {

// Workers report back only while context lives.
TIssueItemSteps ProgramIssueItemSteps(QObject* context);

}  // namespace lumora
