/*
 * Builds the listing form's steps from the program's services: the user record, bound shops, kept
 * web sessions, the sign-in dialog, categories, the listing call, message boxes and the
 * application's worker runner. Two shared states tie the steps together. The account copied when
 * isSupplier runs is the one listProduct later sends. The session hasWebSession finds is the one
 * isSignedIn checks and then clears. So isSupplier must run before listProduct, and hasWebSession
 * before isSignedIn for the same nick.
 */
#include "forms/supplier/issueitemsteps.h"

#include <memory>

#include "app/application.h"
#include "app/loadcategoriesthread.h"
#include "app/msgbox.h"
#include "common/distribution/productstate.h"
#include "common/distribution/supplycalls.h"
#include "common/platform/accountstate.h"
#include "common/shops/shopstate.h"
#include "common/web/loginsession.h"
#include "common/web/taobaologin.h"
#include "forms/weblogin/taobaosignin.h"

namespace lumora {

TIssueItemSteps ProgramIssueItemSteps(QObject* context) {
  TIssueItemSteps steps;
  // The kept web session between its finding and its check.
  auto kept = std::make_shared<TLoginSessionPtr>();
  // The account a listing goes out for, copied on the main thread when a listing starts (the
  // workers never read the program's user record).
  struct TAccount {
    QByteArray userName;
    QByteArray passDigest;
  };
  auto account = std::make_shared<TAccount>();
  // Copying here, in the check that starts a listing, lets listProduct run on a worker without
  // reading ProgramUser().
  steps.isSupplier = [account] {
    account->userName = ProgramUser().UserName;
    account->passDigest = ProgramUser().PassDigest;
    return ProgramUser().Supplier != 0;
  };
  SetItemReadingSteps(steps);
  steps.isBoundShop = [](const QString& nick) { return ProgramShops().FindByNick(nick) != nullptr; };
  steps.hasWebSession = [kept](const QString& nick) {
    *kept = TaobaoLoginSessions().FindByNick(nick);
    return *kept != nullptr;
  };
  steps.isSignedIn = [kept](const QString&) {
    // std::exchange hands out the kept session and leaves null behind, so a second isSignedIn
    // without a new hasWebSession answers false instead of reusing an old session.
    const TLoginSessionPtr session = std::exchange(*kept, nullptr);
    return session && IsTaobaoSignedIn(session->Http());
  };
  steps.signIn = [](const QString& nick) { return TaobaoSignIn(QStringList{nick}) != nullptr; };
  steps.forbidCategories = [] { return ProgramConfig().ForbidCategory; };
  steps.categories = []() -> const TLmrItemCategoryList* { return &ProductCategories(); };
  steps.loadCategories = [] { TLoadCategoriesThread::Run(); };
  steps.listProduct = [account](TLmrItem& product, const QStringList& pictures, QString& message) {
    return ListProduct(account->userName, account->passDigest, product, pictures, message);
  };
  steps.box = [](TIssueBox box, const QString& text) {
    switch (box) {
      case TIssueBox::Info:
        InfoBox(text);
        break;
      case TIssueBox::Warning:
        WarningBox(text);
        break;
      case TIssueBox::Error:
        ErrorBox(text);
        break;
    }
  };
  steps.runWorker = [context](std::function<void()> work, std::function<void()> done) {
    TMyApplication::RunWorker(context, std::move(work), std::move(done));
  };
  return steps;
}

}  // namespace lumora
