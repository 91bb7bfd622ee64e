#pragma once

// The shop options the platform applies to the hosted shops of an account (/kd/shop_config,
// /kd/shop_config_edit): how long after the buyer's payment an order is processed, whether
// partial shipment is allowed, and the automatic buyer rating with its text.

#include <QByteArray>
#include <QString>

namespace lumora {

class TPlatformClient;

struct TTradeOptions {
  QString TitleKeyword;  // as the platform last reported it; the product name is sent instead
  bool AutoComment = false;
  QString CommentText;  // may hold line breaks
  bool PartSendGoods = false;
  qint32 OrderDelay = 0;  // minutes after the buyer's payment
  bool operator==(const TTradeOptions&) const = default;
};

// The program-wide record, and whether it was loaded since the start. Main thread only.
TTradeOptions& TradeOptions();
bool TradeOptionsLoaded();
void SetTradeOptionsLoaded(bool loaded);

// Base64 of "psg=1&d=<delay>" or "psg=0&d=<delay>".
QByteArray TradeParamText(const TTradeOptions& options);
// The comment as the platform keeps it: CR as "#13", then LF as "#10".
QString EncodeCommentText(const QString& text);
QString DecodeCommentText(const QString& text);

// Fills options from a /kd/shop_config reply. The platform escapes its texts as XML; they are
// decoded, so that a comment keeps its characters through any number of rounds.
void ReadShopConfig(const QString& reply, TTradeOptions& options);

// /kd/shop_config: options are written only on success; message gets the reply's tips.
bool LoadShopConfig(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    TTradeOptions& options, QString& message);
bool LoadShopConfig(const QByteArray& userName, const QByteArray& passDigest, TTradeOptions& options,
                    QString& message);
// /kd/shop_config_edit (POST).
bool SaveShopConfig(TPlatformClient& platform, const QByteArray& userName, const QByteArray& passDigest,
                    const TTradeOptions& options, QString& message);
bool SaveShopConfig(const QByteArray& userName, const QByteArray& passDigest, const TTradeOptions& options,
                    QString& message);

}  // namespace lumora
