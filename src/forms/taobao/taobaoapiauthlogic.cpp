/*
 * Holds the TOP authorisation's state between its two steps. Each step builds a fresh transport
 * over the session's HTTP client and a new TTopAuthorizer, and Decide turns the step's result into
 * the next action. RunHere runs both steps on the calling thread, with a verify callback in place
 * of the window.
 */
#include "forms/taobao/taobaoapiauthlogic.h"

namespace lumora {

const QString TTaobaoApiAuthLogic::Caption = QStringLiteral("淘宝API授权");

TTaobaoApiAuthLogic::TTaobaoApiAuthLogic(TLoginSessionPtr session, QByteArray appKey, QByteArray secret,
                                         TTopAuthorizeHosts hosts, TSellerCheck sellerCheck)
    : session_(std::move(session)),
      hosts_(std::move(hosts)),
      appKey_(std::move(appKey)),
      secret_(std::move(secret)),
      sellerCheck_(std::move(sellerCheck)) {}

// Only a failed first step that left a verify address leads to verification; a failure after
// verification always aborts.
void TTaobaoApiAuthLogic::Decide(bool success, bool firstStep) {
  if (success)
    next_ = TNext::Ok;
  else if (firstStep && !state_.VerifyUrl.isEmpty())
    next_ = TNext::Verify;
  else
    next_ = TNext::Abort;
}

void TTaobaoApiAuthLogic::FirstStep() {
  if (!session_) {
    state_.Message = TopAuthFailed;
    next_ = TNext::Abort;
    return;
  }
  const std::unique_ptr<TContainerTransport> transport = HttpContainerTransport(session_->SharedHttp());
  TTopAuthorizer authorizer(*transport, hosts_, appKey_, secret_, sellerCheck_);
  Decide(authorizer.Authorize(state_), true);
}

void TTaobaoApiAuthLogic::SecondStep() {
  const std::unique_ptr<TContainerTransport> transport = HttpContainerTransport(session_->SharedHttp());
  TTopAuthorizer authorizer(*transport, hosts_, appKey_, secret_, sellerCheck_);
  Decide(authorizer.AfterVerification(state_), false);
}

bool TTaobaoApiAuthLogic::RunHere(const TVerify& verify, const TShowError& showError) {
  FirstStep();
  if (next_ == TNext::Verify) {
    // A missing verify callback counts as a declined verification: it returns false and shows no
    // error.
    if (!verify || !verify(state_.VerifyUrl, Caption)) return false;
    SecondStep();
  }
  if (next_ == TNext::Ok) return true;
  if (showError) showError(state_.Message);
  return false;
}

}  // namespace lumora
