// The catalogue worker against lumora-sandbox: the program-wide lists change only on a
// successful load, every load is announced, and errors get the worker's prefix.

#include "app/loadcategoriesthread.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include "app/application.h"
#include "common/distribution/productstate.h"
#include "common/platform/accountstate.h"
#include "common/platform/hostlist.h"
#include "gui/app/waitfor.h"
#include "support/sandboxprocess.h"
#include "support/sharedsandbox.h"

namespace lumora {
namespace {

// Runs the category-and-brand worker against the shared sandbox and checks three things. The
// program-wide category and brand lists change only when the load succeeds, a change announcement
// goes out on success and on failure alike, and only network errors start with kPrefix while a
// refusal's own text passes through without it. SetUp seeds the lists with one category and no
// brand, so an announcement that records 1/0 shows they were kept. TRecorder logs each
// announcement with the list counts at that moment, and RunWorker adds the completion result to
// the same log, so the tests can check that the announcement comes before completion.
const QString kPrefix = QStringLiteral("加载类目、品牌列表失败：");

// Writes down each announcement with the lists as they stood at that moment.
class TRecorder : public QObject {
 public:
  // Reads the global lists while the announcement is being delivered, so "changed 4/3" proves the
  // lists were already swapped before any subscriber heard; every other message type is ignored.
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
    if (type == mmtCategorysChanged)
      events << QStringLiteral("changed %1/%2").arg(ProductCategories().Count()).arg(ProductBrands().Count());
  }
  QStringList events;
};

class LoadCategoriesThread : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_ = test::SharedSandbox::Get();
    ASSERT_TRUE(sandbox_) << test::SharedSandbox::StartError().toStdString();
    // The static lambda runs only in the first SetUp of the process, so AddHost is called once per
    // sandbox host even though every test repeats SetUp.
    static const bool hostsAdded = [this] {
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('a'));
      PlatformHosts().AddHost(QStringLiteral("127.0.0.1"), sandbox_->platformPort('b'));
      return true;
    }();
    (void)hostsAdded;
    // Resets the signed-in user before naming the dealer, so nothing from an earlier test's user
    // carries over.
    ProgramUser() = TUserInfo();
    ProgramUser().UserName = "dealer@example.com";
    // One category and no brand from an earlier load.
    TLmrItemCategoryList earlier;
    earlier.Add(std::make_unique<TLmrItemCategory>("9", QStringLiteral("旧类目")));
    ProductCategories().Swap(earlier);
    TLmrItemBrandList noBrands;
    ProductBrands().Swap(noBrands);
    app_.Subscribe(&recorder_, &TRecorder::Changed);
  }

  // Restores both hosts and the catalogue path after each test, pass or fail, because later tests
  // use the same shared sandbox.
  void TearDown() override {
    for (char host : {'a', 'b'}) EXPECT_TRUE(sandbox_->setFault(host, "none"));
    EXPECT_TRUE(sandbox_->refusePath("/kd/product_type", false));
  }

  QStringList RunWorker(QString& message) {
    bool done = false;
    TLoadCategoriesThread::Run([&](TLoadCategoriesThread& thread) {
      recorder_.events << QStringLiteral("completion %1").arg(thread.Success ? "ok" : "failed");
      message = thread.Message;
      done = true;
    });
    // Waits until the completion callback sets done, then drains queued events so the recorder
    // holds every announcement before the log is returned.
    EXPECT_TRUE(WaitFor([&] { return done; }));
    DrainEvents();
    return recorder_.events;
  }

  test::SandboxProcess* sandbox_ = nullptr;
  TMyApplication app_;
  TRecorder recorder_;
};

TEST_F(LoadCategoriesThread, SuccessReplacesBothListsBeforeTheAnnouncement) {
  QString message;
  EXPECT_EQ(RunWorker(message), (QStringList{"changed 4/3", "completion ok"})) << message.toStdString();
  EXPECT_EQ(ProductCategories().Items(0)->Name, QStringLiteral("服装"));
  EXPECT_EQ(ProductCategories().Items(0)->SubTypes.size(), 3);
}

// The catalogue path is refused rather than dropped, so the message is the platform's own text and
// must not carry kPrefix.
TEST_F(LoadCategoriesThread, RefusalKeepsTheListsAndIsStillAnnounced) {
  ASSERT_TRUE(sandbox_->refusePath("/kd/product_type", true));
  QString message;
  EXPECT_EQ(RunWorker(message), (QStringList{"changed 1/0", "completion failed"}));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_FALSE(message.startsWith(kPrefix)) << message.toStdString();
  EXPECT_EQ(ProductCategories().Items(0)->Name, QStringLiteral("旧类目"));
}

// With both hosts dropping connections there is no host left to try, so the load fails on the
// network and the message is kPrefix followed by a non-empty reason.
TEST_F(LoadCategoriesThread, NetworkErrorGetsThePrefixAndKeepsTheLists) {
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "drop"));
  QString message;
  EXPECT_EQ(RunWorker(message), (QStringList{"changed 1/0", "completion failed"}));
  EXPECT_TRUE(message.startsWith(kPrefix)) << message.toStdString();
  EXPECT_GT(message.size(), kPrefix.size());
}

}  // namespace
}  // namespace lumora
