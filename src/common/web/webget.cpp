#include "common/web/webget.h"

namespace lumora {

QByteArray WebGet(TWinHttpSession& http, const QString& url, const QString& referrer, bool redirects,
                  THttpResponseInfo& response) {
  const TCrackedUrl cracked = CrackUrl(url);
  THttpRequestInfo request;
  request.Scheme = cracked.Scheme;
  request.Verb = QStringLiteral("GET");
  request.Host = cracked.Host;
  request.Port = cracked.Port;
  request.ObjectName = cracked.ObjectName;
  request.Referrer = referrer;
  request.Headers = DefaultHeaders;
  request.Redirects = redirects;
  QString location;
  QByteArray body = http.Execute(request, &location, &response);
  response.Location = location;
  return body;
}

}  // namespace lumora
