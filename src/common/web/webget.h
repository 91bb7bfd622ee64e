#pragma once

// A GET of an outside web page or picture whose status matters to the caller (an error page
// is not the page): the session's default headers, gzip and deflate inflated.

#include <QByteArray>
#include <QString>

#include "common/http/winhttpsession.h"

namespace lumora {

// The reply body; response gets the status, content type and the Location header (also when
// redirects are not followed). Network errors are thrown as the session throws them.
QByteArray WebGet(TWinHttpSession& http, const QString& url, const QString& referrer, bool redirects,
                  THttpResponseInfo& response);

}  // namespace lumora
