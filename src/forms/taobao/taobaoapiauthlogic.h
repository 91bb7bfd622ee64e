#pragma once

// The work of the authorisation window "淘宝API授权" without the window: the container exchange
// on a worker thread, the decision what follows each step, and the second step after a
// completed verification. The window only shows the busy animation, runs the steps as workers
// and shows boxes; tests drive this class directly.

#include <QByteArray>
#include <QString>
#include <functional>

#include "common/web/loginsession.h"
#include "common/web/taobaoapiparam.h"
#include "common/web/topauthorize.h"

namespace lumora {

class TTaobaoApiAuthLogic {
 public:
  // What the window does after a step.
  enum class TNext {
    Ok,      // the session was read (and checked): close with "OK"
    Abort,   // show Message in an error box, close with "Abort"
    Verify,  // show the verification at VerifyUrl; if it completes run SecondStep, else close
  };
  using TVerify = std::function<bool(const QString& url, const QString& caption)>;
  using TShowError = std::function<void(const QString& message)>;

  // The window's caption, also the verification window's.
  static const QString Caption;  // "淘宝API授权"

  TTaobaoApiAuthLogic(TLoginSessionPtr session, QByteArray appKey, QByteArray secret,
                      TTopAuthorizeHosts hosts = ProgramTopAuthorizeHosts(),
                      TSellerCheck sellerCheck = TopSellerCheck);

  // Worker thread: the first step (the container exchange).
  void FirstStep();
  // Worker thread: after a completed verification.
  void SecondStep();
  // Main thread: what follows the step that ran last.
  TNext Next() const { return next_; }

  // The whole flow on the calling thread (the command line, tests): true when authorised.
  // verify shows a demanded verification, showError the failure (not after a closed
  // verification, which ends without a message).
  bool RunHere(const TVerify& verify, const TShowError& showError);

  const TTaobaoAPIParam& Param() const { return state_.Param; }
  // The nick the seller query returned (empty without a secret): the shop the session is of.
  const QString& SellerNick() const { return state_.SellerNick; }
  const QString& Message() const { return state_.Message; }
  const QString& VerifyUrl() const { return state_.VerifyUrl; }
  const TLoginSessionPtr& Session() const { return session_; }

 private:
  void Decide(bool success, bool firstStep);

  TLoginSessionPtr session_;
  TTopAuthorizeHosts hosts_;
  QByteArray appKey_;
  QByteArray secret_;
  TSellerCheck sellerCheck_;
  TTopAuthorizeState state_;
  TNext next_ = TNext::Abort;
};

}  // namespace lumora
