#pragma once

// The account page "我的账户" of the main window's account tab once the profile is complete:
// identity with the safety level and the state buttons of phone, certificate and card, the
// balance with the password links, the personal data, and the suggestion and complaint
// pages. A thin view over the rules in userinfologic.h; refilled by change notifications.

#include <QWidget>

#include "app/notifications.h"
#include "forms/security/userinfologic.h"

class QLabel;
class QScrollArea;

namespace lumora {

class TMyApplication;
class TRefCountedObject;
class TUiImageButton;

class TFrmUserInfo : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmUserInfo(QWidget* parent = nullptr);
  ~TFrmUserInfo() override;

  // What the page shows now (tests read it).
  const TUserInfoView& View() const { return view_; }

  // The suggestion or complaint page in a browser window.
  void OpenReport(TReportKind kind);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AppNotify(TMyApplication& sender, TMulticastMessageType type, TRefCountedObject* param);
  void FillAll();
  void ShowBalance();
  void ShowStateButton(TUiImageButton* button, const TStateButton& state);
  void ShowSafetyLevel();
  void PlacePanels();

  TUserInfoView view_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* imgHeader_ = nullptr;
  QWidget* pnlIdentity_ = nullptr;
  QWidget* pnlMoney_ = nullptr;
  QWidget* pnlInfo_ = nullptr;
  QWidget* pnlBottom_ = nullptr;
  QLabel* lblUsername_ = nullptr;
  QLabel* imgSafeLevel_ = nullptr;
  TUiImageButton* btnBindPhone_ = nullptr;
  TUiImageButton* btnDigitalCert_ = nullptr;
  TUiImageButton* btnSafeCard_ = nullptr;
  QLabel* lblLatestLoginTime_ = nullptr;
  QLabel* lblBalance_ = nullptr;
  QLabel* lblLockedBalance_ = nullptr;
  QLabel* lblUserId_ = nullptr;
  QLabel* lblRealName_ = nullptr;
  QLabel* lblIdCard_ = nullptr;
  QLabel* lblPhone_ = nullptr;
  QLabel* lblUserType_ = nullptr;
  QLabel* lblSignUpTime_ = nullptr;
  QLabel* lblQQ_ = nullptr;
  QLabel* lblWangwang_ = nullptr;
  QLabel* lblLoginCount_ = nullptr;
  QLabel* lblCity_ = nullptr;
};

}  // namespace lumora
