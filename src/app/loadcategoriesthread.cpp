/*
 * Loads categories and brands on a worker into lists it owns, then swaps them into the program's
 * shared lists on the main thread.
 */
#include "app/loadcategoriesthread.h"

#include "app/application.h"
#include "common/base/report.h"
#include "common/distribution/productcalls.h"
#include "common/distribution/productstate.h"
#include "common/platform/accountstate.h"

namespace lumora {

TLoadCategoriesThread::TLoadCategoriesThread(TCompletion completion)
    : Completion(std::move(completion)), UserName(ProgramUser().UserName) {}

TLoadCategoriesThread* TLoadCategoriesThread::Run(TCompletion completion) {
  auto* thread = new TLoadCategoriesThread(std::move(completion));
  thread->Start();
  return thread;
}

void TLoadCategoriesThread::DoWork() {
  try {
    Success = LoadProductTypes(UserName, Categories, Brands, Message);
  } catch (const std::exception& e) {
    Success = false;
    // A throw becomes a failure with a prefixed message, so the shared lists keep their old
    // contents.
    Message = QStringLiteral("加载类目、品牌列表失败：") + ExceptionMessage(e);
  }
}

void TLoadCategoriesThread::DoResult() {
  if (Success) {
    ProductCategories().Swap(Categories);
    ProductBrands().Swap(Brands);
  }
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(mmtCategorysChanged);
  if (Completion) Completion(*this);
}

}  // namespace lumora
