#pragma once

// The client's side of the platform pages: their addresses for the signed-in user, and the
// scripts the client runs in them (the page functions doSearch, getSelectedItemIDs,
// setSellingPro, updateOrderStatus, and the callbacks of the pages' TOP calls).
//
// The browser runs scripts asynchronously: RunPageScript only hands the script over, and
// CallPageFunction answers through a callback, which is dropped when the page has gone or
// has loaded another document meanwhile.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QWebEnginePage;

namespace lumora {

// The text as a script string literal: between double quotes, with backslash, double quote,
// carriage return and line feed escaped. Every text the client puts into a script goes
// through it. The line and paragraph separators are escaped too (older script engines end a
// string there), and "</" is written "<\/" so the literal can never close a script element.
QString JsString(const QString& text);

// "http://" + host + path + "?username=…&pass=…&r=…": the platform page for the user, pass the
// user's password digest, r (milliseconds since 1970-01-01 UTC) keeps it out of any cache.
// The values are URL-encoded. A path that has a query already gets "&username=…".
QString PageAddress(const QString& host, const QString& path, const QByteArray& userName,
                    const QByteArray& passDigest, qint64 utcMs);
// The same on the best platform host for the signed-in user, now.
QString PageAddress(const QString& path);

// Hands "try{" + script + "}catch(e){}" to the page's main frame. False (and nothing runs)
// without a page or while it has no document yet.
bool RunPageScript(QWebEnginePage* page, const QString& script);

// Calls the page's function name without arguments; done gets whether the call succeeded
// (the function exists and did not raise) and its value as text. done is never called when
// the page is destroyed or navigates to another document before the answer.
using TPageFunctionDone = std::function<void(bool ok, const QString& value)>;
void CallPageFunction(QWebEnginePage* page, const QString& name, TPageFunctionDone done);

// Counts the documents a page has shown: the count moves when the main frame's address
// changes other than in its fragment. A result meant for one document compares counts.
quint64 PageDocument(QWebEnginePage* page);

}  // namespace lumora
