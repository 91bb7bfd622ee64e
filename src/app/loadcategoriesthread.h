#pragma once

#include <functional>

#include "app/threads.h"
#include "common/distribution/lmritem.h"

namespace lumora {

// Loads the platform's category and brand catalogue for the signed-in user into lists of its
// own. The result step, on the main thread, swaps them with ProductCategories and
// ProductBrands when the load succeeded (the previous contents leave with the worker), always
// announces mmtCategorysChanged, and then runs the completion.
class TLoadCategoriesThread : public TAsyncWorkSyncResultThread {
 public:
  using TCompletion = std::function<void(TLoadCategoriesThread& thread)>;

  // Call on the main thread (it copies the user's name), then Start().
  explicit TLoadCategoriesThread(TCompletion completion = {});
  // Creates and starts a worker; the application object frees it after its result step.
  static TLoadCategoriesThread* Run(TCompletion completion = {});

  TCompletion Completion;
  QByteArray UserName;
  TLmrItemCategoryList Categories;
  TLmrItemBrandList Brands;

 protected:
  void DoWork() override;
  void DoResult() override;
};

}  // namespace lumora
