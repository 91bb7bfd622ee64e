#pragma once

// The rules of the "设置" tab of 我的店铺 without widgets: the options are loaded once per run
// when the tab is first shown, "保存" is offered only after a successful load (a failed load
// must never send defaults over the platform's options), and the program's record holds what
// the platform last confirmed, so a failed save leaves the next press free to send again.

#include <QObject>
#include <QString>
#include <functional>

#include "common/shops/tradeoptions.h"
#include "forms/shops/myshopslogic.h"

namespace lumora {

class TShopOptionsLogic : public QObject {
  Q_OBJECT
 public:
  // What the controls show and what the user edited.
  struct TValues {
    qint32 OrderDelay = 0;
    bool PartSendGoods = false;
    bool AutoComment = false;
    QString CommentText;
    bool operator==(const TValues&) const = default;
  };

  explicit TShopOptionsLogic(QObject* parent = nullptr);

  // --- the steps, production ones by default; tests replace them -------------------------
  std::function<void(std::function<void()> work, std::function<void()> result)> RunWorker;
  std::function<void(TBoxKind kind, const QString& text)> ShowBox;
  // Closes the window after a successful save.
  std::function<void()> CloseWindow;

  // --- what the window calls --------------------------------------------------------------
  // The tab was selected: loads the options the first time while they are not loaded.
  void TabShown();
  // The program's record as the controls show it (line breaks as LF).
  static TValues Values();
  bool Loading() const { return loading_; }
  bool Saving() const { return saving_; }
  // "保存" is enabled.
  bool SaveEnabled() const { return TradeOptionsLoaded() && !saving_; }
  // "保存": sends the edited values when they differ from what the platform confirmed.
  // Returns false when nothing was sent.
  bool Save(const TValues& edited);

 signals:
  // A load ended (successful or not): the view fills its controls from the record.
  void Loaded();
  // Loading or saving began or ended: the view enables its controls again.
  void Changed();

 private:
  bool loading_ = false;
  bool saving_ = false;
};

}  // namespace lumora
