/*
 * Builds, places and animates the order popup, and routes the program's sounds. ShowTradeNotify
 * turns the counts into lines and builds a TFrmTradeNotifyPopup, which sets four labels per line
 * at the positions LayoutTradeNotify gives. SlideIn then animates the window up along
 * TradeNotifySlide's path, and only when the slide ends does it start the single-shot timer that
 * closes the window. A release on a "查看" label is caught by the popup's event filter and sends the
 * main window to the supplier's or the dealer's order page. Sounds go through one replaceable
 * function held in a function-local static, which SetSoundPlayer swaps.
 */
#include "forms/orders/tradenotify.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSoundEffect>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include "app/application.h"
#include "common/platform/accountstate.h"
#include "forms/controls/skins.h"
#include "forms/controls/uipicture.h"

namespace lumora {

namespace {

// Pixels the slide moves per millisecond: fast enough to be noticed, slow enough to be seen.
constexpr double kSlidePixelsPerMs = 0.5;

// Plain text, so a prefix or suffix is never read as rich text. adjustSize sets width() now, and
// the constructor needs that width to place the next label of the line.
QLabel* PlainLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->adjustSize();
  return label;
}

// Plays nothing when the resource lookup gives an empty path. The effect is parented to the
// application, so it lives until the application goes; the QPointer turns null if it is deleted,
// and it is then made again.
void DefaultSoundPlayer(const QString& name) {
  const QString path = FindResource(name, QStringLiteral("sound"));
  if (path.isEmpty()) return;
  // One effect for the program: a second popup restarts the sound rather than piling it up.
  static QPointer<QSoundEffect> effect;
  if (!effect) {
    effect = new QSoundEffect(QCoreApplication::instance());
    effect->setSource(QUrl(QStringLiteral("qrc") + path));
  }
  effect->play();
}

// A function-local static, so the default player is in place on first use whatever the order of
// static initialisation.
TSoundPlayer& SoundPlayer() {
  static TSoundPlayer player = DefaultSoundPlayer;
  return player;
}

}  // namespace

// Returns the previous player, so a caller can put it back.
TSoundPlayer SetSoundPlayer(TSoundPlayer player) { return std::exchange(SoundPlayer(), std::move(player)); }

// An empty player, set through SetSoundPlayer, silences every sound.
void PlayResourceSound(const QString& name) {
  if (SoundPlayer()) SoundPlayer()(name);
}

// A top-level window with no parent, a title and only a close button, which stays above other
// windows. Each line's labels are stored in the order prefix, number, suffix, "查看". ViewLabel,
// eventFilter and the height taken below all rely on index 3 being "查看".
TFrmTradeNotifyPopup::TFrmTradeNotifyPopup(const QList<TTradeNotifyLine>& lines, bool supplier)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      supplier_(supplier),
      timer_(new QTimer(this)) {
  // Freed on close, whether the close comes from the timer, from the user or from the program.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("通知"));
  QPalette background = palette();
  background.setColor(QPalette::Window, Qt::white);
  setPalette(background);
  setAutoFillBackground(true);

  TUiPicture dotLine;
  // The separator picture's height goes into the layout; every separator label shares one pixmap.
  LoadResourcePicture(dotLine, QStringLiteral("DOTLINE"));
  const QPixmap separator = dotLine.Pixmap();

  for (const TTradeNotifyLine& line : lines) {
    QLabel* prefix = PlainLabel(this, line.Prefix);
    QLabel* number = PlainLabel(this, QString::number(line.Count));
    QFont bold = number->font();
    bold.setBold(true);
    number->setFont(bold);
    number->setStyleSheet(QStringLiteral("color: red;"));
    number->adjustSize();
    QLabel* suffix = PlainLabel(this, line.Suffix);
    QLabel* view = PlainLabel(this, QStringLiteral("查看"));
    view->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    view->setCursor(Qt::PointingHandCursor);
    view->installEventFilter(this);
    lines_.append({prefix, number, suffix, view});
  }

  // The line height is the "查看" label's height. The font height is used only when there are no
  // lines, and then the layout is empty anyway.
  const int h = lines_.isEmpty() ? fontMetrics().height() : lines_.first()[3]->height();
  const TTradeNotifyLayout layout = LayoutTradeNotify(static_cast<int>(lines_.size()), h, separator.height());
  // With more than three lines LayoutTradeNotify returns no tops, so no label is moved.
  for (qsizetype i = 0; i < lines_.size() && i < layout.LineTops.size(); ++i) {
    const int top = layout.LineTops[i];
    const QList<QLabel*>& labels = lines_[i];
    // Prefix 10 pixels from the left, then number and suffix each 5 pixels after the one before,
    // and "查看" right-aligned 10 pixels from the right. For example, a prefix 48 pixels wide puts
    // the number at x = 63.
    labels[0]->move(10, top);
    labels[1]->move(labels[0]->x() + labels[0]->width() + 5, top);
    labels[2]->move(labels[1]->x() + labels[1]->width() + 5, top);
    labels[3]->move(kClientWidth - 10 - labels[3]->width(), top);
  }
  for (const int top : layout.SeparatorTops) {
    auto* line = new QLabel(this);
    line->setPixmap(separator);
    line->resize(separator.size());
    line->move((kClientWidth - separator.width()) / 2, top);
  }
  setFixedSize(kClientWidth, layout.ClientHeight);

  // Set up here but started only in SlideIn's finished handler, so the 30 seconds count from the
  // moment the window is in place.
  timer_->setSingleShot(true);
  timer_->setInterval(kShowMs);
  connect(timer_, &QTimer::timeout, this, &QWidget::close);
}

TFrmTradeNotifyPopup::~TFrmTradeNotifyPopup() = default;

QLabel* TFrmTradeNotifyPopup::ViewLabel(int index) const { return lines_.value(index).value(3); }

QList<QLabel*> TFrmTradeNotifyPopup::LineLabels(int index) const { return lines_.value(index); }

void TFrmTradeNotifyPopup::SlideIn() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Falls back to a 1024x768 area at the origin when there is no primary screen.
  const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  // The frame is known only once the window manager has framed the window, which may come
  // after show(): until then a caption and a border stand in for it, and the end of the slide
  // is checked again against the real frame.
  show();
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // The guessed frame is at least the client size plus a border on each side and a caption on top.
  // Example: a 242x100 client with a border of 1 and a caption of 20 gives at least 244x122.
  const QSize frame = frameGeometry().size().expandedTo(size() + QSize(2 * border, caption + 2 * border));
  const TSlidePath path = TradeNotifySlide(workArea, frame, caption);
  move(path.Start);
  raise();
  activateWindow();
  // An animation rather than a loop of moves and event processing: closing the window in the
  // middle of the slide simply ends it with the window.
  slide_ = new QPropertyAnimation(this, "pos", this);
  slide_->setStartValue(path.Start);
  slide_->setEndValue(path.End);
  // Duration is the distance divided by 0.5 pixels per ms, so a 200-pixel slide takes 400 ms. qMax
  // keeps it at 1 ms or more when start and end are the same point.
  slide_->setDuration(qMax(1, static_cast<int>((path.Start.y() - path.End.y()) / kSlidePixelsPerMs)));
  connect(slide_, &QPropertyAnimation::finished, this, [this, workArea] {
    const int limit = workArea.y() + workArea.height() - 10;
    const QRect framed = frameGeometry();
    // Once the slide has ended, the real frame may be taller than the guess. If its bottom falls
    // below the limit 10 pixels above the work area's bottom, the window moves up by the overflow.
    if (framed.y() + framed.height() > limit) move(x(), y() - (framed.y() + framed.height() - limit));
    timer_->start();
  });
  slide_->start();
}

// Stops the animation and the timer, so neither acts on a closing window. The main window is
// restored each time a popup closes.
void TFrmTradeNotifyPopup::closeEvent(QCloseEvent* event) {
  if (slide_) slide_->stop();
  timer_->stop();
  event->accept();
  if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

// Only a mouse release on a "查看" label counts; it is consumed, and every other event goes on to
// QWidget.
bool TFrmTradeNotifyPopup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (const QList<QLabel*>& labels : std::as_const(lines_)) {
      if (watched == labels[3]) {
        ViewOrders();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Does nothing without an application. Otherwise it restores the main window and then asks for the
// supplier's or the dealer's order page, and the popup stays open.
void TFrmTradeNotifyPopup::ViewOrders() {
  TMyApplication* app = TMyApplication::Instance();
  if (!app) return;
  app->RestoreMainWindow();
  app->Notify(supplier_ ? mmtShowSupplierOrder : mmtShowDealerOrder);
}

// One flag, whether ProgramUser().Supplier is non-zero, picks both the lines and the order page.
// The sound plays only when a popup is actually shown.
TFrmTradeNotifyPopup* ShowTradeNotify(const TTradeCounts& counts) {
  const bool supplier = ProgramUser().Supplier != 0;
  const QList<TTradeNotifyLine> lines = TradeNotifyLines(counts, supplier);
  if (lines.isEmpty()) return nullptr;
  auto* popup = new TFrmTradeNotifyPopup(lines, supplier);
  popup->SlideIn();
  PlayResourceSound(QStringLiteral("TRADENOTIFY"));
  return popup;
}

}  // namespace lumora
