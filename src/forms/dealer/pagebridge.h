#pragma once

// The page bridge. A platform page asks the client for something by navigating to an address
// whose fragment carries a command ("…/html/list.jsp#do=tosell&id=LMR100002,LMR100003"); the
// client cancels that navigation and carries the command out. Every window that hosts
// platform pages (the dealer window, the supplier window, the shop management window and the
// web-browser window) has a bridge of its own that accepts that window's commands and hands
// them, checked and decoded, to the window's handler. Widget-free: the browser glue feeds it
// addresses.
//
// What a page can make the client do is guarded here: only a platform page may command (both
// the command address and the navigating page must be on a platform host); a command from a
// sub-frame is never obeyed (the page of a foreign iframe cannot drive the client); the name
// of a page's callback must be an identifier, so it cannot carry script; TOP's system
// parameters cannot be set by a page; openurl opens http and https only.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

#include "common/platform/hostlist.h"

namespace lumora {

enum class TBridgeCommand : quint8 {
  Unknown,
  GoList,
  GoCart,
  GoOrder,
  UpCart,
  ToSell,
  BatchSell,
  OpenUrl,
  Request,
  EditOrder,
  Close,
  Supply,
  GoPurchase,
};

// The windows that host platform pages; each accepts its own commands.
enum class TBridgeWindow : quint8 { Dealer, Supplier, ShopManagement, WebBrowser };

// The command named by a "do" value, compared without case; Unknown for any other.
TBridgeCommand BridgeCommandNamed(const QString& name);
bool WindowAccepts(TBridgeWindow window, TBridgeCommand command);

// One command address, parsed. The fragment runs from behind the first "#" up to the first
// blank; it is split at every "&" into pairs, each at its first "=", and only then are names
// and values percent-decoded (once, as UTF-8), so an encoded "&" or "=" inside a value stays
// part of it.
class TPageCommand {
 public:
  // Null when the address has no "#" followed by at least one character.
  static std::optional<TPageCommand> Parse(const QString& address);

  QString Fragment;
  TBridgeCommand Command = TBridgeCommand::Unknown;
  QList<QPair<QString, QString>> Params;  // in fragment order, "do" included

  // The value of the first pair named exactly name; empty when there is none.
  QString Value(const QString& name) const;
  bool Has(const QString& name) const;
  // The value trimmed and read as a whole decimal number; null when it is not one.
  std::optional<qint64> Integer(const QString& name) const;
};

// A web-browser window that a page asks for (openurl).
struct TOpenUrlRequest {
  QString Url;
  QString Title;
  int Width = 560;
  int Height = 400;
  bool Maximize = false;  // winmax: a maximise button and a resizable border
  bool Minimize = false;  // winmin: a minimise button and a resizable border
};

// A TOP call that a page asks for (request): the method, the page's callback and every other
// pair of the fragment as a TOP parameter, in fragment order, names and values in UTF-8.
struct TPageTOPRequest {
  QByteArray Method;
  QString Callback;
  QByteArrayList Names;
  QByteArrayList Values;
  // The value of a parameter, empty when the page gave none.
  QByteArray Param(const QByteArray& name) const;
};

// What a window does for the commands it accepts. Every command arrives checked: the
// numbers read, the texts decoded, the refusals of the bridge already made.
class TPageBridgeHandler {
 public:
  virtual ~TPageBridgeHandler() = default;
  virtual void GoList() {}
  virtual void GoCart() {}
  // balance: a decimal number of 0 or more, or null when the page gave none or a bad one.
  virtual void GoOrder(std::optional<double> balance) { (void)balance; }
  virtual void UpCart(int count) { (void)count; }
  // codes: one product code or several joined by ",".
  virtual void ToSell(const QByteArray& codes) { (void)codes; }
  virtual void BatchSell() {}
  virtual void OpenUrl(const TOpenUrlRequest& request) { (void)request; }
  virtual void Request(const TPageTOPRequest& request) { (void)request; }
  virtual void EditOrder(const QString& orderId) { (void)orderId; }
  virtual void Close() {}
  // itemId: a Taobao item id (more than 10 decimal digits).
  virtual void Supply(const QString& itemId) { (void)itemId; }
  virtual void GoPurchase() {}
};

// [A-Za-z_$][A-Za-z0-9_$.]*
bool IsCallbackName(const QString& name);

// True when the address is http or https on a host of the list: host without case, the port
// included (80 or 443 when the address names none).
bool OnPlatformHost(const QUrl& address, const std::vector<TPlatformHost>& hosts);

class TPageBridge {
 public:
  // What became of one address.
  enum class TOutcome : quint8 {
    NotACommand,  // no fragment: the navigation proceeds
    Refused,      // not from a platform page, or from a sub-frame: cancelled, nothing done
    Ignored,      // an unknown command, one the window does not take, or bad parameters
    Done,         // handed to the handler
  };

  using THosts = std::function<std::vector<TPlatformHost>()>;

  // hosts: the platform's hosts (default: PlatformHosts() as it stands at each command).
  TPageBridge(TBridgeWindow window, TPageBridgeHandler& handler, THosts hosts = {});

  // A navigation request of the hosted browser: address where it goes, page the address of
  // the document it leaves (the main frame's). Command addresses are always cancelled.
  TOutcome Navigation(const QUrl& address, const QUrl& page, bool isMainFrame);
  // The same as a navigation request's answer: true lets it proceed.
  bool AcceptNavigation(const QUrl& address, const QUrl& page, bool isMainFrame) {
    return Navigation(address, page, isMainFrame) == TOutcome::NotACommand;
  }
  // The main frame's address changed within the same document (a script set
  // location.hash): such a change never passes the navigation hook, so it is a command of
  // the page at before when it carries one.
  TOutcome SameDocumentChange(const QUrl& address, const QUrl& before);

  TBridgeWindow Window() const { return window_; }
  // How many command addresses came, and what became of the last one.
  int Commands() const { return commands_; }
  TOutcome LastOutcome() const { return last_; }

 private:
  TOutcome Run(const QUrl& address, const QUrl& page);
  bool Dispatch(const TPageCommand& command);
  TOutcome Record(TOutcome outcome);

  TBridgeWindow window_;
  TPageBridgeHandler& handler_;
  THosts hosts_;
  int commands_ = 0;
  TOutcome last_ = TOutcome::NotACommand;
};

}  // namespace lumora
