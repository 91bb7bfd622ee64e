/*
 * Turns the command addresses of hosted pages into handler calls. Navigation and
 * SameDocumentChange parse an address only to tell commands from plain navigations, and Record
 * counts the command addresses and keeps the last outcome. Run checks both addresses against the
 * platform hosts as they are at that moment, then checks the window's accepted commands. Dispatch
 * then reads and checks the parameters and calls the one matching handler method; a command whose
 * parameters fail never reaches the handler and ends Ignored.
 */
#include "forms/dealer/pagebridge.h"

#include <QRegularExpression>
#include <climits>

#include "common/top/topcall.h"

namespace lumora {

namespace {

struct TCommandName {
  const char* name;
  TBridgeCommand command;
};

// The "do" names, looked up without case by BridgeCommandNamed; a name missing here yields
// Unknown, which Dispatch never hands on.
constexpr TCommandName kCommands[] = {
    {"golist", TBridgeCommand::GoList},       {"gocart", TBridgeCommand::GoCart},
    {"goorder", TBridgeCommand::GoOrder},     {"upcart", TBridgeCommand::UpCart},
    {"tosell", TBridgeCommand::ToSell},       {"batchsell", TBridgeCommand::BatchSell},
    {"openurl", TBridgeCommand::OpenUrl},     {"request", TBridgeCommand::Request},
    {"editorder", TBridgeCommand::EditOrder}, {"close", TBridgeCommand::Close},
    {"supply", TBridgeCommand::Supply},       {"gopurchase", TBridgeCommand::GoPurchase},
};

// Decodes exactly one level: "%2541" becomes "%41", not "A".
QString DecodeOnce(QStringView text) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

bool AllDigits(const QString& text) {
  for (const QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return !text.isEmpty();
}

// Narrows to int, null when absent or out of range: 3000000000 exceeds INT_MAX and gives null
// rather than a wrapped value.
std::optional<int> IntegerIn(const std::optional<qint64>& value) {
  if (!value || *value < INT_MIN || *value > INT_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// Trimmed decimal text to int: " 12 " gives 12, while "12x", "" and "1e3" give null.
std::optional<int> WholeNumber(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok, 10);
  return ok ? IntegerIn(value) : std::nullopt;
}

}  // namespace

TBridgeCommand BridgeCommandNamed(const QString& name) {
  for (const TCommandName& entry : kCommands)
    if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return entry.command;
  return TBridgeCommand::Unknown;
}

// Unknown is in no window's set, so a "do" that names no command always ends Ignored.
bool WindowAccepts(TBridgeWindow window, TBridgeCommand command) {
  using C = TBridgeCommand;
  switch (window) {
    case TBridgeWindow::Dealer:
      return command == C::GoList || command == C::GoCart || command == C::GoOrder || command == C::UpCart ||
             command == C::ToSell || command == C::BatchSell || command == C::OpenUrl ||
             command == C::Request;
    case TBridgeWindow::Supplier:
      return command == C::UpCart || command == C::OpenUrl;
    case TBridgeWindow::ShopManagement:
      return command == C::OpenUrl || command == C::Request || command == C::Supply ||
             command == C::GoPurchase;
    case TBridgeWindow::WebBrowser:
      return command == C::UpCart || command == C::ToSell || command == C::OpenUrl || command == C::Request ||
             command == C::EditOrder || command == C::Close;
  }
  return false;
}

std::optional<TPageCommand> TPageCommand::Parse(const QString& address) {
  const qsizetype hash = address.indexOf(u'#');
  if (hash < 0 || hash + 1 >= address.size()) return std::nullopt;
  TPageCommand command;
  command.Fragment = address.mid(hash + 1);
  const qsizetype blank = command.Fragment.indexOf(u' ');
  if (blank >= 0) command.Fragment.truncate(blank);
  for (const QStringView part : QStringView(command.Fragment).split(u'&')) {
    // Empty pieces from "&&" or a trailing "&" are skipped; a piece without "=" becomes a name
    // with an empty value.
    if (part.isEmpty()) continue;
    const qsizetype equals = part.indexOf(u'=');
    if (equals < 0)
      command.Params.append({DecodeOnce(part), QString()});
    else
      command.Params.append({DecodeOnce(part.left(equals)), DecodeOnce(part.mid(equals + 1))});
  }
  // The name "do" is matched exactly, so "DO=close" leaves Command Unknown; only the value is
  // compared without case.
  command.Command = BridgeCommandNamed(command.Value(QStringLiteral("do")));
  return command;
}

QString TPageCommand::Value(const QString& name) const {
  for (const auto& [key, value] : Params)
    if (key == name) return value;
  return {};
}

bool TPageCommand::Has(const QString& name) const {
  for (const auto& pair : Params)
    if (pair.first == name) return true;
  return false;
}

// An absent or empty value fails toLongLong and gives null, so callers can apply their own
// default.
std::optional<qint64> TPageCommand::Integer(const QString& name) const {
  bool ok = false;
  const qint64 value = Value(name).trimmed().toLongLong(&ok, 10);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Dispatch fills Names and Values in step, so index i of one matches index i of the other; a
// repeated name returns its first value.
QByteArray TPageTOPRequest::Param(const QByteArray& name) const {
  for (qsizetype i = 0; i < Names.size(); ++i)
    if (Names[i] == name) return Values[i];
  return {};
}

// Anchored at both ends, so any character outside the set fails: "cb.done" passes, while "cb()"
// and "" do not.
bool IsCallbackName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z_$][A-Za-z0-9_$.]*\\z"));
  return pattern.match(name).hasMatch();
}

bool OnPlatformHost(const QUrl& address, const std::vector<TPlatformHost>& hosts) {
  const QString scheme = address.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  const QString host = address.host().toLower();
  if (host.isEmpty()) return false;
  const int port = address.port(scheme == QLatin1String("https") ? 443 : 80);
  for (const TPlatformHost& platform : hosts)
    if (platform.Host.toLower() == host && platform.Port == port) return true;
  return false;
}

TPageBridge::TPageBridge(TBridgeWindow window, TPageBridgeHandler& handler, THosts hosts)
    : window_(window), handler_(handler), hosts_(std::move(hosts)) {
  // Without a supplied list the bridge reads PlatformHosts() anew at every command, so a change to
  // the host list applies from the next command on.
  if (!hosts_) hosts_ = [] { return PlatformHosts().Snapshot(); };
}

TPageBridge::TOutcome TPageBridge::Navigation(const QUrl& address, const QUrl& page, bool isMainFrame) {
  // Any address that parses counts as a command address and is never let through, whatever its
  // "do" names.
  if (!TPageCommand::Parse(address.toString(QUrl::FullyEncoded))) return TOutcome::NotACommand;
  // A frame's navigation tells nothing of the frame's own page, which may be anybody's.
  if (!isMainFrame) return Record(TOutcome::Refused);
  return Record(Run(address, page));
}

TPageBridge::TOutcome TPageBridge::SameDocumentChange(const QUrl& address, const QUrl& before) {
  if (!TPageCommand::Parse(address.toString(QUrl::FullyEncoded))) return TOutcome::NotACommand;
  if (address.adjusted(QUrl::RemoveFragment) != before.adjusted(QUrl::RemoveFragment))
    return Record(TOutcome::Refused);
  return Record(Run(address, before));
}

TPageBridge::TOutcome TPageBridge::Record(TOutcome outcome) {
  ++commands_;
  last_ = outcome;
  return outcome;
}

TPageBridge::TOutcome TPageBridge::Run(const QUrl& address, const QUrl& page) {
  // One snapshot of the hosts serves both checks, so the address and the page are judged against
  // the same list.
  const std::vector<TPlatformHost> hosts = hosts_();
  if (!OnPlatformHost(address, hosts) || !OnPlatformHost(page, hosts)) return TOutcome::Refused;
  const std::optional<TPageCommand> command = TPageCommand::Parse(address.toString(QUrl::FullyEncoded));
  if (!WindowAccepts(window_, command->Command)) return TOutcome::Ignored;
  return Dispatch(*command) ? TOutcome::Done : TOutcome::Ignored;
}

bool TPageBridge::Dispatch(const TPageCommand& command) {
  switch (command.Command) {
    case TBridgeCommand::GoList:
      handler_.GoList();
      return true;
    case TBridgeCommand::GoCart:
      handler_.GoCart();
      return true;
    case TBridgeCommand::GoOrder: {
      bool ok = false;
      // A bad or negative balance still opens the order view, only without a balance: "-1" and
      // "abc" both give null.
      const double balance = command.Value(QStringLiteral("balance")).trimmed().toDouble(&ok);
      handler_.GoOrder(ok && balance >= 0 ? std::optional<double>(balance) : std::nullopt);
      return true;
    }
    case TBridgeCommand::UpCart: {
      // The count ends at "&" or "?": pages append their own query to it.
      const QString text = command.Value(QStringLiteral("count")).section(u'?', 0, 0);
      const std::optional<int> count = WholeNumber(text);
      if (!count) return false;
      handler_.UpCart(*count);
      return true;
    }
    case TBridgeCommand::ToSell: {
      const QString codes = command.Value(QStringLiteral("id"));
      if (codes.isEmpty()) return false;
      handler_.ToSell(codes.toUtf8());
      return true;
    }
    case TBridgeCommand::BatchSell:
      handler_.BatchSell();
      return true;
    case TBridgeCommand::OpenUrl: {
      TOpenUrlRequest request;
      request.Url = command.Value(QStringLiteral("url"));
      // StrictMode rejects malformed text instead of repairing it. An address without a host, or
      // with another scheme such as file, makes the command Ignored.
      const QUrl url(request.Url, QUrl::StrictMode);
      const QString scheme = url.scheme().toLower();
      if (!url.isValid() || url.host().isEmpty() ||
          (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
      request.Title = command.Value(QStringLiteral("title"));
      const std::optional<int> width = IntegerIn(command.Integer(QStringLiteral("width")));
      const std::optional<int> height = IntegerIn(command.Integer(QStringLiteral("height")));
      // A window of no size cannot be seen: such a size counts as none.
      if (width && *width > 0) request.Width = *width;
      if (height && *height > 0) request.Height = *height;
      request.Maximize = command.Integer(QStringLiteral("winmax")).value_or(0) != 0;
      request.Minimize = command.Integer(QStringLiteral("winmin")).value_or(0) != 0;
      handler_.OpenUrl(request);
      return true;
    }
    case TBridgeCommand::Request: {
      TPageTOPRequest request;
      request.Method = command.Value(QStringLiteral("method")).toUtf8();
      request.Callback = command.Value(QStringLiteral("callback"));
      if (request.Method.isEmpty() || !IsCallbackName(request.Callback)) return false;
      // Every other pair becomes a TOP parameter, in fragment order and with repeats kept.
      for (const auto& [name, value] : command.Params) {
        if (name.isEmpty() || name == QLatin1String("do") || name == QLatin1String("method") ||
            name == QLatin1String("callback"))
          continue;
        const QByteArray key = name.toUtf8();
        // The client signs with its own system parameters; a page cannot set them.
        if (TOPSystemParamNames.contains(key)) continue;
        request.Names.append(key);
        request.Values.append(value.toUtf8());
      }
      handler_.Request(request);
      return true;
    }
    case TBridgeCommand::EditOrder: {
      const QString orderId = command.Value(QStringLiteral("orderid"));
      if (orderId.isEmpty()) return false;
      handler_.EditOrder(orderId);
      return true;
    }
    case TBridgeCommand::Close:
      handler_.Close();
      return true;
    case TBridgeCommand::Supply: {
      const QString id = command.Value(QStringLiteral("id"));
      // The id must be more than ten digits: "12345678901" passes, while "1234567890" and
      // "12a45678901" do not.
      if (id.size() <= 10 || !AllDigits(id)) return false;
      handler_.Supply(id);
      return true;
    }
    case TBridgeCommand::GoPurchase:
      handler_.GoPurchase();
      return true;
    case TBridgeCommand::Unknown:
      break;
  }
  return false;
}

}  // namespace lumora
