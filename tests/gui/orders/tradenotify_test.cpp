// The order popup: its lines for suppliers and dealers, where its parts go, the sound, the
// slide-in and its 30-second life, "查看", and the refresh that feeds it.

#include "forms/orders/tradenotify.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "app/refreshtradelistthread.h"
#include "support/signinfixture.h"

namespace lumora {
namespace {

// Subscriber that appends every multicast message type in the order it arrives, so a test can
// check both which announcement a click sent and that it was sent only once.
class TRecorder : public QObject {
 public:
  void Changed(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) { types.append(type); }
  QList<TMulticastMessageType> types;
};

// SetUp swaps in a sound player that records each sound name in sounds_ instead of playing it.
// TearDown restores the previous player and deletes every popup still among the top-level widgets,
// so a popup one test leaves open cannot show up in the next test.
class TradeNotify : public test::SignInFixture {
 protected:
  void SetUp() override {
    test::SignInFixture::SetUp();
    // The player that was in place before is kept so that TearDown can restore it.
    previousPlayer_ = SetSoundPlayer([this](const QString& name) { sounds_ << name; });
  }
  void TearDown() override {
    SetSoundPlayer(previousPlayer_);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<TFrmTradeNotifyPopup*>(w)) delete w;
    }
    test::SignInFixture::TearDown();
  }

  // Gives the texts of line index's labels, left to right. An index with no line gives an empty
  // list, which the single-line case relies on.
  static QStringList LineTexts(const TFrmTradeNotifyPopup& popup, int index) {
    QStringList texts;
    for (const QLabel* label : popup.LineLabels(index)) texts << label->text();
    return texts;
  }

  QStringList sounds_;
  TSoundPlayer previousPlayer_;
};

TEST_F(TradeNotify, ASupplierSeesOnlyItsOwnCountsOnOneLineWithTheSoundOnce) {
  ProgramUser().Supplier = 1;
  // In these cases a supplier's lines come from the first three counts and a dealer's from the
  // last three. Here only the second supplier count, 2, is above zero, so there is one line and
  // the dealer's 7s are ignored.
  QPointer<TFrmTradeNotifyPopup> popup = ShowTradeNotify({0, 2, 0, 7, 7, 7});
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->windowTitle(), QStringLiteral("通知"));
  EXPECT_EQ(LineTexts(*popup, 0), (QStringList{"您有", "2", "笔退款申请未处理", "查看"}));
  EXPECT_TRUE(popup->LineLabels(1).isEmpty());
  EXPECT_EQ(sounds_, QStringList{"TRADENOTIFY"});
  EXPECT_EQ(popup->width(), TFrmTradeNotifyPopup::kClientWidth);
}

TEST_F(TradeNotify, ADealerGetsThreeLinesInOrderLaidOutFromTheEdges) {
  ProgramUser().Supplier = 0;
  QPointer<TFrmTradeNotifyPopup> popup = ShowTradeNotify({5, 5, 5, 1, 2, 3});
  ASSERT_TRUE(popup);
  EXPECT_EQ(LineTexts(*popup, 0), (QStringList{"您有", "1", "笔订单已发货", "查看"}));
  EXPECT_EQ(LineTexts(*popup, 1), (QStringList{"您有", "2", "笔退款申请失败", "查看"}));
  EXPECT_EQ(LineTexts(*popup, 2), (QStringList{"您有", "3", "笔退货申请失败", "查看"}));
  int previousTop = -1;
  for (int i = 0; i < 3; ++i) {
    const QList<QLabel*> labels = popup->LineLabels(i);
    // geometry().right() is inclusive, so right() + 1 is the label's right edge. If label 0 sits
    // at x = 10 and is 30 wide, right() is 39 and label 1 must start at 45. The "查看" label must
    // end 10 px inside the client width.
    EXPECT_EQ(labels[0]->x(), 10);
    EXPECT_EQ(labels[1]->x(), labels[0]->geometry().right() + 1 + 5);
    EXPECT_EQ(labels[2]->x(), labels[1]->geometry().right() + 1 + 5);
    EXPECT_EQ(labels[3]->geometry().right() + 1, TFrmTradeNotifyPopup::kClientWidth - 10);
    for (const QLabel* label : labels) EXPECT_EQ(label->y(), labels[0]->y());
    EXPECT_GT(labels[0]->y(), previousTop);
    previousTop = labels[0]->y();
  }
  EXPECT_GT(popup->height(), previousTop);
}

TEST_F(TradeNotify, NoCountAboveZeroForTheUserShowsNothingAndPlaysNothing) {
  ProgramUser().Supplier = 0;
  // Both -1 and 0 count as "not above zero", so the dealer's three counts give no popup, and the
  // supplier-side 3s are ignored.
  EXPECT_EQ(ShowTradeNotify({3, 3, 3, 0, -1, 0}), nullptr);
  ProgramUser().Supplier = 1;
  EXPECT_EQ(ShowTradeNotify({0, 0, 0, 4, 4, 4}), nullptr);
  EXPECT_TRUE(sounds_.isEmpty());
}

TEST_F(TradeNotify, ItSlidesUpToTheWorkAreaThenLivesThirtySecondsAndClosingMidSlideIsSafe) {
  ProgramUser().Supplier = 0;
  QPointer<TFrmTradeNotifyPopup> popup = ShowTradeNotify({0, 0, 0, 1, 0, 0});
  ASSERT_TRUE(popup);
  ASSERT_TRUE(popup->Slide());
  // The 30-second timer is started only after the slide animation ends, so it must not be running
  // right after the popup is shown.
  EXPECT_FALSE(popup->CloseTimer()->isActive());  // not before the slide has ended
  const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_TRUE(WaitFor([&] { return popup && popup->CloseTimer()->isActive(); }, 10000));
  EXPECT_EQ(popup->CloseTimer()->interval(), 30000);
  // The frame must end at least 10 px above the bottom of the work area and exactly 30 px in from
  // its right edge. The "+ 1" turns Qt's inclusive bottom() and right() into edges.
  EXPECT_LE(popup->frameGeometry().bottom() + 1, workArea.bottom() + 1 - 10);
  EXPECT_EQ(popup->frameGeometry().right() + 1, workArea.right() + 1 - 30);
  // The time-out closes and frees it.
  popup->CloseTimer()->setInterval(1);
  popup->CloseTimer()->start();
  EXPECT_TRUE(WaitFor([&] { return popup.isNull(); }, 5000));

  // A second popup closed while it is still moving.
  QPointer<TFrmTradeNotifyPopup> second = ShowTradeNotify({0, 0, 0, 1, 0, 0});
  ASSERT_TRUE(second);
  // The close comes while the animation is still Running. The popup must still be freed, and
  // DrainEvents flushes any animation events left over.
  EXPECT_EQ(second->Slide()->state(), QAbstractAnimation::Running);
  second->close();
  EXPECT_TRUE(WaitFor([&] { return second.isNull(); }, 5000));
  DrainEvents();
}

TEST_F(TradeNotify, ViewAnnouncesTheOrderPageOfTheUsersSideAndLeavesThePopupOpen) {
  TRecorder recorder;
  app_->Subscribe(&recorder, &TRecorder::Changed);
  for (const bool supplier : {false, true}) {
    recorder.types.clear();
    ProgramUser().Supplier = supplier ? 1 : 0;
    QPointer<TFrmTradeNotifyPopup> popup = ShowTradeNotify({1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(popup);
    QLabel* view = popup->ViewLabel(1);
    ASSERT_TRUE(view);
    // The press and release are sent straight to the label, so no real pointer or window focus is
    // needed.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), view->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), view->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
    // Exactly one message arrives, and which one depends only on the Supplier flag.
    EXPECT_EQ(recorder.types,
              QList<TMulticastMessageType>{supplier ? mmtShowSupplierOrder : mmtShowDealerOrder});
    EXPECT_TRUE(popup && popup->isVisible());
    delete popup;
  }
  app_->Unsubscribe(&recorder, &TRecorder::Changed);
}

TEST_F(TradeNotify, TheRefreshStoresTheCountsAndNeverRunsTwiceAtOnce) {
  QString message;
  ASSERT_TRUE(Login(QByteArray(AppVersion), "dealer@example.com", "demo1234", message, ProgramUser()))
      << message.toStdString();
  // The counts are cleared first, so the values checked later can only have come from this
  // refresh.
  OrderCounts() = {};
  int completions = 0;
  TRefreshTradeListThread* first =
      TRefreshTradeListThread::Run(nullptr, [&](TRefreshTradeListThread& thread) {
        ++completions;
        EXPECT_TRUE(thread.Success) << thread.Message.toStdString();
      });
  ASSERT_TRUE(first);
  // A tick that comes while the first refresh is still out starts none.
  EXPECT_EQ(TRefreshTradeListThread::Run(nullptr, [&](TRefreshTradeListThread&) { ++completions; }), nullptr);
  ASSERT_TRUE(WaitFor([&] { return completions > 0 && !TRefreshTradeListThread::Running(); }));
  DrainEvents();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(OrderCounts(), (TTradeCounts{0, 0, 0, 1, 2, 3}));

  // A failed refresh leaves the counts as they were.
  for (char host : {'a', 'b'}) ASSERT_TRUE(sandbox_->setFault(host, "html"));
  bool failed = false;
  ASSERT_TRUE(TRefreshTradeListThread::Run(
      nullptr, [&](TRefreshTradeListThread& thread) { failed = !thread.Success; }));
  ASSERT_TRUE(WaitFor([&] { return !TRefreshTradeListThread::Running(); }, 60000));
  EXPECT_TRUE(failed);
  EXPECT_EQ(OrderCounts(), (TTradeCounts{0, 0, 0, 1, 2, 3}));
}

}  // namespace
}  // namespace lumora
