#pragma once

// The TOP REST gateway (POST /router/rest) and the container's session refresh
// (GET /container/refresh), as the real services check and answer them. The gateway reads
// the URL-encoded body with its own decoder, checks the application key, the "md5"
// signature over every text parameter but sign, the timestamp (ten minutes either way of
// local time), v and sign_method, and the session of the methods that need one; then it
// looks the method up in its route table.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/top/topfaults.h"
#include "sandbox/top/topstore.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace lumora::sandbox {

inline constexpr const char* kTopXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

struct TTopFile {
  std::string fieldName;
  std::string fileName;
  std::string contentType;
  std::string content;
};

// One checked call as a method handler sees it.
struct TTopCall {
  std::string method;
  std::map<std::string, std::string> params;  // text parameters, decoded
  std::vector<TTopFile> files;
  std::optional<TTopSession> session;  // set for methods that need one

  // The parameter's value, empty when missing.
  std::string Param(const std::string& name) const;
};

// What a handler answers: the whole reply text.
using TTopHandler = std::function<std::string(const TTopCall& call)>;

struct TTopMethod {
  bool needsSession = true;
  TTopHandler handler;
};

// <error_response> with code and msg, and sub_code and sub_msg when given.
std::string TopErrorReply(int code, std::string_view msg, std::string_view subCode = {},
                          std::string_view subMsg = {});
// The declaration and <name_response>inner</name_response>; "taobao.user.seller.get"
// answers under "user_seller_get_response".
std::string TopSuccessReply(std::string_view method, std::string_view inner);

// Reads name=value pairs separated by "&": "+" is a blank, "%XX" a byte.
std::vector<std::pair<std::string, std::string>> DecodeTopForm(std::string_view body);
// Upper-case hex MD5 of secret + sorted names and values + secret.
std::string TopSignature(const std::string& secret, std::vector<std::pair<std::string, std::string>> pairs);

class TTopGateway {
 public:
  TTopGateway(TTopStore& store, TTopFaults& faults);

  // Further methods are added here; a name given twice keeps the last handler.
  void AddMethod(const std::string& name, TTopMethod method);

  void Register(httplib::Server& server);

  // The whole reply to one gateway call; public for the handlers' own tests. *lostReply (when
  // given) is set when a method fault wants the connection dropped after the call.
  std::string Answer(const std::vector<std::pair<std::string, std::string>>& params,
                     const std::vector<TTopFile>& files, bool* lostReply = nullptr);
  // The container's reply to one refresh.
  std::string Refresh(const std::string& appKey, const std::string& refreshToken,
                      const std::string& sessionKey, const std::string& sign);

 private:
  TTopStore& store_;
  TTopFaults& faults_;
  std::map<std::string, TTopMethod> methods_;
};

}  // namespace lumora::sandbox
