#pragma once

#include <QDialog>
#include <memory>

#include "common/platform/versioncheck.h"
#include "forms/update/autoupdate.h"

namespace Ui {
class TFrmAutoUpdate;
}

namespace lumora {

// "软件更新": offers a newer version and downloads it. A new window per offer, shown modally;
// the rules live in TAutoUpdateLogic.
class TFrmAutoUpdate : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmAutoUpdate(QWidget* parent = nullptr);
  ~TFrmAutoUpdate() override;

  void Fill(const TVersionData& data);
  TAutoUpdateLogic& Logic() { return logic_; }

  // "取消", Escape and the title bar's close: closes with Cancel unless a mandatory update
  // keeps the window.
  void reject() override;

 private:
  void BtnUpdateClick();
  void ShowState(TUpdateState state);
  void ShowProgress(qint64 received, qint64 total);

  std::unique_ptr<Ui::TFrmAutoUpdate> ui_;
  TAutoUpdateLogic logic_;
};

// Shows the update window when data names a version newer than the running one, and returns
// when it is closed; does nothing otherwise. A mandatory offer is checked against its signed
// manifest first, and is offered as an optional one when that fails.
void OfferUpdate(const TVersionData& data, QWidget* parent);

}  // namespace lumora
