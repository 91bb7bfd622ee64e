#include "app/shopthreads.h"

#include <memory>
#include <optional>

#include "app/application.h"
#include "common/base/files.h"
#include "common/base/report.h"
#include "common/platform/accountstate.h"
#include "common/settings/settings.h"
#include "common/shops/pendingsession.h"
#include "common/shops/shopcalls.h"
#include "common/shops/shopsession.h"
#include "common/shops/shopstate.h"
#include "common/text/codepage.h"

namespace lumora {

namespace {

void NotifyShops(TMulticastMessageType type) {
  if (TMyApplication* app = TMyApplication::Instance()) app->Notify(type);
}

// Whether a has a different session than b that expires later: a renewed session always
// expires later than the one it replaces.
bool NewerSession(const TTOPParam& a, const TTOPParam& b) {
  return !a.Session.isEmpty() && a.Session != b.Session && a.SessionExpires.isValid() &&
         (!b.SessionExpires.isValid() || a.SessionExpires > b.SessionExpires);
}

// A loaded list replaces the program's, but not a session renewed here after the load
// began (its upload may still be under way, or may have been refused): the platform's copy
// is then older. A renewal the platform never stored, kept locally from an earlier run, is
// used as well and sent to the platform again.
void KeepNewerSessions(const TMyTaobaoShopList& before, TMyTaobaoShopList& loaded) {
  for (int i = 0; i < loaded.Count(); ++i) {
    TMyTaobaoShop& shop = *loaded.Items(i);
    const QByteArray platformSession = shop.TOPParam.Session;
    if (const TMyTaobaoShop* known = before.FindByNick(shop.Nick);
        known && NewerSession(known->TOPParam, shop.TOPParam)) {
      // Only a renewal (taken as valid when it was stored) makes a session newer here.
      shop.TOPParam = known->TOPParam;
      shop.SessionState = ShopSessionValid;
    }
    QByteArray text = PendingShopSession(shop.Nick);
    if (text.isEmpty()) continue;
    TTOPParam kept;
    const bool readable = DecodeShopSession(text, kept);
    WipeText(text);
    // The platform's copy may come from an authorisation that outlives any renewal: the kept
    // record says whether the platform still holds the session it was renewed from.
    const std::optional<bool> newer = PendingShopSessionNewerThan(shop.Nick, platformSession);
    if (!readable || kept.Session == platformSession ||
        !(newer.has_value() ? *newer : NewerSession(kept, shop.TOPParam))) {
      DropPendingShopSession(shop.Nick);
      continue;
    }
    shop.TOPParam = kept;
    TBindOrModifyShopThread::Run(false, nullptr, {}, shop.IsDefault, kept, QByteArray(), shop.Nick);
  }
}

}  // namespace

// --- TLoadMyShopsThread -------------------------------------------------------------------

TLoadMyShopsThread::TLoadMyShopsThread(QObject* owner, TCompletion completion)
    : Completion(std::move(completion)),
      userName_(ProgramUser().UserName),
      passDigest_(ProgramUser().PassDigest),
      hasOwner_(owner != nullptr),
      owner_(owner) {}

TLoadMyShopsThread::~TLoadMyShopsThread() { WipeText(passDigest_); }

TLoadMyShopsThread* TLoadMyShopsThread::Run(QObject* owner, TCompletion completion) {
  auto* thread = new TLoadMyShopsThread(owner, std::move(completion));
  thread->Start();
  return thread;
}

void TLoadMyShopsThread::DoWork() {
  try {
    Success = ListShopSellers(userName_, passDigest_, Shops, Message);
  } catch (const std::exception& e) {
    Success = false;
    Message = QStringLiteral("加载店铺列表失败：") + ExceptionMessage(e);
  }
}

void TLoadMyShopsThread::DoResult() {
  if (Success) {
    TMyTaobaoShopList before;
    before.Assign(ProgramShops());
    ProgramShops().Assign(Shops);
    KeepNewerSessions(before, ProgramShops());
    SetShopsLoaded(true);
  }
  SetShopsLoading(false);
  NotifyShops(mmtMyShopsChanged);
  if (Completion && (!hasOwner_ || owner_)) Completion(*this);
}

bool LoadMyShops(QObject* owner, TLoadMyShopsThread::TCompletion completion) {
  if (ShopsLoading()) return false;
  SetShopsLoading(true);
  NotifyShops(mmtMyShopsChanged);
  try {
    TLoadMyShopsThread::Run(owner, std::move(completion));
  } catch (...) {
    SetShopsLoading(false);
    NotifyShops(mmtMyShopsChanged);
    throw;
  }
  return true;
}

// --- TBindOrModifyShopThread --------------------------------------------------------------

TBindOrModifyShopThread::TBindOrModifyShopThread(bool add, QObject* owner, TCompletion completion,
                                                 bool isDefault, const TTOPParam& top,
                                                 const QByteArray& password, const QString& nick)
    : Add(add),
      IsDefault(isDefault),
      RefreshExpires(top.RefreshExpires),
      SessionExpires(top.SessionExpires),
      RefreshToken(top.RefreshToken),
      Session(top.Session),
      Nick(nick),
      Completion(std::move(completion)),
      // A deep copy, so that wiping it afterwards touches no one else's text.
      password_(password.constData(), password.size()),
      appKey_(WideToSys(ProgramSettings().ReadString(TSetting::TOPAppKey))),
      userName_(ProgramUser().UserName),
      passDigest_(ProgramUser().PassDigest),
      hasOwner_(owner != nullptr),
      owner_(owner) {}

TBindOrModifyShopThread::~TBindOrModifyShopThread() {
  WipeText(password_);
  WipeText(passDigest_);
}

TBindOrModifyShopThread* TBindOrModifyShopThread::Run(bool add, QObject* owner, TCompletion completion,
                                                      bool isDefault, const TTOPParam& top,
                                                      const QByteArray& password, const QString& nick) {
  auto* thread =
      new TBindOrModifyShopThread(add, owner, std::move(completion), isDefault, top, password, nick);
  thread->Start();
  return thread;
}

TBindOrModifyShopThread* UploadCurrentShopSession(const QString& nick, const TTOPParam& top) {
  return TBindOrModifyShopThread::Run(false, nullptr, {}, true, top, QByteArray(), nick);
}

void TBindOrModifyShopThread::DoWork() {
  try {
    const QByteArray sessionString =
        EncodeShopSession(appKey_, Session, RefreshToken, SessionExpires, RefreshExpires);
    if (Add)
      Success = AddShopSeller(userName_, passDigest_, Nick, password_, sessionString, Message);
    else
      Success = EditShopSeller(userName_, passDigest_, Nick, password_, sessionString, IsDefault, Message);
  } catch (const std::exception& e) {
    Success = false;
    Message = QStringLiteral("绑定店铺“") + Nick + QStringLiteral("”失败：") + ExceptionMessage(e);
  }
  WipeText(password_);
}

void TBindOrModifyShopThread::DoResult() {
  if (Success) {
    TMyTaobaoShop* shop = ProgramShops().FindByNick(Nick);
    if (!shop) {
      auto created = std::make_unique<TMyTaobaoShop>();
      created->State = 0;
      shop = ProgramShops().Add(std::move(created));
    }
    shop->Nick = Nick;
    // Uploads of one shop may overlap (a shop chosen in the switcher is uploaded while its
    // session check renews the session): one that ends after a newer session was stored must
    // not put the older one back. A newer session always expires later.
    TTOPParam& top = shop->TOPParam;
    const bool older = top.Session != Session && top.SessionExpires.isValid() && SessionExpires.isValid() &&
                       SessionExpires < top.SessionExpires;
    if (!older) {
      top.Session = Session;
      top.RefreshToken = RefreshToken;
      top.SessionExpires = SessionExpires;
      top.RefreshExpires = RefreshExpires;
      shop->SessionState = ShopSessionValid;
    }
    // A renewal kept locally is no longer needed once the platform holds it or a newer one.
    QByteArray kept = PendingShopSession(Nick);
    TTOPParam keptParam;
    const TTOPParam uploaded{Session, RefreshToken, SessionExpires, RefreshExpires};
    if (!kept.isEmpty() && (!DecodeShopSession(kept, keptParam) || !NewerSession(keptParam, uploaded)))
      DropPendingShopSession(Nick);
    WipeText(kept);
    NotifyShops(mmtMyShopsChanged);
  }
  if (Completion && (!hasOwner_ || owner_)) Completion(*this);
}

// --- SetShopSessionState ------------------------------------------------------------------

void SetShopSessionState(const QString& nick, quint8 state) {
  TMyTaobaoShop* shop = ProgramShops().FindByNick(nick);
  if (!shop || shop->EffectiveSessionState() == state) return;
  shop->SessionState = state;
  const QString current = CurrentShopNick();
  if (!current.isEmpty() && SameShopNick(current, nick)) NotifyShops(mmtCurrentShopChanged);
}

}  // namespace lumora
