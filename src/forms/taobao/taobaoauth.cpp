#include "forms/taobao/taobaoauth.h"

// PLACEHOLDER until the authorisation windows land: every call fails.

namespace lumora {

bool ShowTaobaoVerify(const QString&, const QString&) { return false; }
bool AuthorizeTOP(const TLoginSessionPtr&, const QByteArray&, const QByteArray&, TTaobaoAPIParam&) {
  return false;
}
bool AuthorizeCurrentShop() { return false; }

}  // namespace lumora
