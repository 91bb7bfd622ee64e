// lumora-cli shops options: prints the account's shop options, or changes the named ones and
// prints what the platform then holds. The options apply to every hosted shop of the account;
// --shop only checks that the shop is bound to it.
//
//   delay: minutes after the buyer's payment before an order is processed
//   partsend: 1 when partial shipment is allowed
//   autocomment: 1 when buyers are rated automatically
//   comment: the rating text; a line break is written "\n" on the command line and in the output

#include "cli/clicommon.h"
#include "common/base/files.h"
#include "common/shops/tradeoptions.h"

namespace lumora::cli {

namespace {

QString Escaped(const QString& text) {
  QString out = text;
  out.replace(u'\\', QLatin1String("\\\\"));
  out.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
  out.replace(u'\n', QLatin1String("\\n"));
  return out;
}

QString Unescaped(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      const QChar next = text[++i];
      out += next == u'n' ? QStringLiteral("\r\n") : QString(next);
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Flag(const QString& name, const QString& value) {
  if (value == u"1") return true;
  if (value == u"0") return false;
  throw TUsageError{name + QStringLiteral(" takes 1 or 0")};
}

void Apply(TTradeOptions& options, const QString& assignment) {
  const qsizetype eq = assignment.indexOf(u'=');
  if (eq <= 0) throw TUsageError{QStringLiteral("--set takes NAME=VALUE: ") + assignment};
  const QString name = assignment.left(eq);
  const QString value = assignment.mid(eq + 1);
  if (name == u"delay") {
    bool ok = false;
    options.OrderDelay = value.toInt(&ok);
    if (!ok) throw TUsageError{QStringLiteral("delay takes a whole number of minutes")};
  } else if (name == u"partsend") {
    options.PartSendGoods = Flag(name, value);
  } else if (name == u"autocomment") {
    options.AutoComment = Flag(name, value);
  } else if (name == u"comment") {
    options.CommentText = Unescaped(value);
  } else {
    throw TUsageError{QStringLiteral("unknown option name: ") + name};
  }
}

}  // namespace

int RunShopsOptions(const QStringList& arguments) {
  QStringList args = arguments;
  const QString shop = TakeOption(args, QStringLiteral("--shop"));
  QStringList sets;
  for (QString set = TakeOption(args, QStringLiteral("--set")); !set.isEmpty();
       set = TakeOption(args, QStringLiteral("--set")))
    sets << set;
  TUserInfo user;
  if (const int code = SignIn(QStringLiteral("shops options"), args, user); code != kDone) return code;
  struct TWipe {
    QByteArray& digest;
    ~TWipe() { WipeText(digest); }
  } wipe{user.PassDigest};

  if (!shop.isEmpty()) {
    TMyTaobaoShopList shops;
    if (const int code = ListShops(user, shops); code != kDone) return code;
    if (shops.IndexOfNick(shop) < 0) return Fail(kRefused, QStringLiteral("no bound shop named ") + shop);
  }
  TTradeOptions options;
  QString message;
  if (!LoadShopConfig(user.UserName, user.PassDigest, options, message))
    return Fail(kRefused,
                message.isEmpty() ? QStringLiteral("the platform did not give the shop options") : message);
  if (!sets.isEmpty()) {
    for (const QString& set : sets) Apply(options, set);
    if (!SaveShopConfig(user.UserName, user.PassDigest, options, message))
      return Fail(kRefused,
                  message.isEmpty() ? QStringLiteral("the platform did not save the shop options") : message);
    if (!LoadShopConfig(user.UserName, user.PassDigest, options, message))
      return Fail(kRefused,
                  message.isEmpty() ? QStringLiteral("the platform did not give the shop options") : message);
  }
  PrintLine(stdout, QStringLiteral("delay: ") + QString::number(options.OrderDelay));
  PrintLine(stdout, QStringLiteral("partsend: ") + (options.PartSendGoods ? u'1' : u'0'));
  PrintLine(stdout, QStringLiteral("autocomment: ") + (options.AutoComment ? u'1' : u'0'));
  PrintLine(stdout, QStringLiteral("comment: ") + Escaped(options.CommentText));
  return kDone;
}

}  // namespace lumora::cli
