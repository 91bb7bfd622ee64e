#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace lumora {

// The result of one TOP authorisation of a shop: its session, refresh token and their
// lifetimes in seconds (both 1 .. 2^31 - 1 once accepted).
struct TTaobaoAPIParam {
  QByteArray Session;
  QByteArray RefreshToken;
  qint64 ExpiresIn = 0;
  qint64 ReExpiresIn = 0;
};

}  // namespace lumora
