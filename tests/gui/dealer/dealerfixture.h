#pragma once

// The demo dealer signed in against the shared sandbox, its shops loaded and lumora_demo_shop
// current; the dealer hooks record what the pages ask for instead of opening windows.

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QList>
#include <memory>

#include "app/shopthreads.h"
#include "common/distribution/productstate.h"
#include "forms/dealer/pageactions.h"
#include "gui/app/waitfor.h"
#include "support/signinfixture.h"

namespace lumora::test {

inline const QString kDemoShop = QStringLiteral("lumora_demo_shop");

class DealerFixture : public SignInFixture {
 protected:
  void SetUp() override {
    SignInFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SharedSandbox::ResetShops());
    QString message;
    ASSERT_TRUE(
        Login(QByteArray(AppVersion), kDealer.toUtf8(), kDemoPassword.toUtf8(), message, ProgramUser()))
        << message.toStdString();
    bool loaded = false;
    ASSERT_TRUE(LoadMyShops(nullptr, [&loaded](TLoadMyShopsThread&) { loaded = true; }));
    ASSERT_TRUE(WaitFor([&] { return loaded; }, 20000));
    ASSERT_NE(ProgramShops().FindByNick(kDemoShop), nullptr);
    SetCurrentShopNick(kDemoShop);
    InventoryItems().clear();
    OnSaleItems().clear();
    savedHooks_ = DealerHooks();
    DealerHooks().openPublishing = [this](const QByteArray& codes) { published << codes; };
    DealerHooks().openWebWindow = [this](const TOpenUrlRequest& request) { opened << request; };
    DealerHooks().syncShopItems = {};
  }
  void TearDown() override {
    DealerHooks() = savedHooks_;
    InventoryItems().clear();
    OnSaleItems().clear();
    SignInFixture::TearDown();
  }

  // The program's own hooks, as they were before the test.
  const TDealerHooks& ProgramHooks() const { return savedHooks_; }

  QByteArrayList published;
  QList<TOpenUrlRequest> opened;

 private:
  TDealerHooks savedHooks_;
};

}  // namespace lumora::test
