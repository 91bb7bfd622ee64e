#pragma once

// The order popup: up to three lines of order counts above the notification area, with the
// trade sound. It slides in at the bottom right of the work area, stays 30 seconds and goes;
// "查看" brings the main window forward on the user's order page.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "common/platform/tradecounts.h"
#include "forms/orders/tradenotifylogic.h"

class QLabel;
class QPropertyAnimation;
class QTimer;

namespace lumora {

class TFrmTradeNotifyPopup : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 242;
  static constexpr int kShowMs = 30000;

  TFrmTradeNotifyPopup(const QList<TTradeNotifyLine>& lines, bool supplier);
  ~TFrmTradeNotifyPopup() override;

  // Places the window at the start of its slide, shows it and slides it up; the 30-second
  // timer starts when the slide has ended.
  void SlideIn();

  QTimer* CloseTimer() const { return timer_; }
  QPropertyAnimation* Slide() const { return slide_; }
  // The "查看" label of line index.
  QLabel* ViewLabel(int index) const;
  // Line index's four labels: prefix, number, suffix, "查看".
  QList<QLabel*> LineLabels(int index) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ViewOrders();

  bool supplier_;
  QList<QList<QLabel*>> lines_;
  QTimer* timer_;
  QPropertyAnimation* slide_ = nullptr;
};

// Shows a popup for the counts that concern the signed-in user (a supplier or a dealer) and
// plays the trade sound; null, and nothing shown, when none of them is above 0. Each call with
// counts makes another popup.
TFrmTradeNotifyPopup* ShowTradeNotify(const TTradeCounts& counts);

// The program's sounds by resource name ("TRADENOTIFY"), played without waiting. Tests put a
// recorder in place: there is no audio device on a machine without a display.
using TSoundPlayer = std::function<void(const QString& name)>;
TSoundPlayer SetSoundPlayer(TSoundPlayer player);
void PlayResourceSound(const QString& name);

}  // namespace lumora
