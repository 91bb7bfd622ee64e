/*
 * Builds a GET request for the URL, sets whether redirects are followed, runs it on the session
 * and copies the reported Location into the response before returning the body.
 */
#include "common/web/webget.h"

namespace lumora {

QByteArray WebGet(TWinHttpSession& http, const QString& url, const QString& referrer, bool redirects,
                  THttpResponseInfo& response) {
  THttpRequestInfo request = RequestForUrl(url, QStringLiteral("GET"), referrer);
  request.Redirects = redirects;
  QString location;
  QByteArray body = http.Execute(request, &location, &response);
  response.Location = location;
  return body;
}

}  // namespace lumora
