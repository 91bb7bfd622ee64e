/*
 * Builds the card-check dialog on a grid and passes its three answers to a TSafeCardCheckLogic
 * created as the dialog's child. logic_ answers through signals. Changed toggles the check button,
 * and FocusRequested and ClearRequested act on the boxes. Passed accepts the dialog, and
 * EndProgram rejects it and then runs the replaceable SafeCardEndProgram. The unbind link opens
 * the card window in removal mode and accepts this dialog once the card is removed.
 * RunSafeCardCheck runs the dialog modally and returns whether it was accepted.
 */
#include "forms/security/frmsafecardcheck.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/application.h"
#include "common/settings/settings.h"
#include "common/text/codepage.h"
#include "forms/security/frmsafecard.h"
#include "system/shell.h"

namespace lumora {

TFrmSafeCardCheck::TFrmSafeCardCheck(const TUserInfo& user, QWidget* parent)
    : QDialog(parent), logic_(new TSafeCardCheckLogic(user.UserName, user.PassDigest, this)) {
  setWindowTitle(QStringLiteral("验证密保卡"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("密保卡序列号："), this), 0, 0);
  LbCardSerial_ = new QLabel(SysToWide(user.SafeCard), this);
  LbCardSerial_->setObjectName(QStringLiteral("LbCardSerial"));
  // Plain text, so the serial is never read as markup.
  LbCardSerial_->setTextFormat(Qt::PlainText);
  grid->addWidget(LbCardSerial_, 0, 1, 1, 2);
  // Only the name and card are copied into removal_, the fields OpenSafeCardForRemoval reads.
  removal_.UserName = user.UserName;
  removal_.SafeCard = user.SafeCard;
  auto* unbind = new QLabel(QStringLiteral("<a href=\"unbind\">(解绑)</a>"), this);
  unbind->setObjectName(QStringLiteral("LbUnbind"));
  unbind->setToolTip(QStringLiteral("点此自助解绑密保卡"));
  grid->addWidget(unbind, 0, 3);
  connect(unbind, &QLabel::linkActivated, this, [this] {
    TFrmSafeCard* window = OpenSafeCardForRemoval(removal_, this);
    // Once the card is removed in that window, this dialog accepts, so RunSafeCardCheck returns
    // true.
    connect(&window->Logic(), &TSafeCardLogic::Removed, this, &QDialog::accept);
  });
  grid->addWidget(new QLabel(QStringLiteral("密保卡坐标："), this), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("对应的数字："), this), 2, 0);
  for (int i = 0; i < 3; ++i) {
    // Cells() must hold at least three entries; each is shown above its answer box.
    auto* cell = new QLabel(logic_->Cells()[i], this);
    cell->setObjectName(QStringLiteral("Lb_XY%1").arg(i + 1));
    cell->setFrameShape(QFrame::Box);
    cell->setAlignment(Qt::AlignCenter);
    cell->setStyleSheet(QStringLiteral("color: green; font-weight: bold; font-size: 16px;"));
    auto* box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("EdXY%1").arg(i + 1));
    // Two characters, digits only through the validator.
    box->setMaxLength(2);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    box->setStyleSheet(QStringLiteral("color: red;"));
    grid->addWidget(cell, 1, i + 1);
    grid->addWidget(box, 2, i + 1);
    cells_[static_cast<size_t>(i)] = cell;
    boxes_[static_cast<size_t>(i)] = box;
  }
  // Two digits move on to the next box; Enter in the last one with two digits checks.
  for (int i = 0; i < 2; ++i) {
    connect(boxes_[static_cast<size_t>(i)], &QLineEdit::textEdited, this, [this, i](const QString& text) {
      // Only edits the user types (textEdited) move focus; text set from code does not. For
      // example, typing 4 then 7 in the first box moves focus to the second.
      if (text.size() == 2) boxes_[static_cast<size_t>(i) + 1]->setFocus();
    });
  }
  connect(boxes_[2], &QLineEdit::returnPressed, this, [this] {
    // Enter checks only when the last box holds exactly two digits; shorter input is ignored. The
    // button click has no such check.
    if (boxes_[2]->text().size() == 2) Post();
  });
  auto* tutorial = new QLabel(QStringLiteral("<a href=\"#\">点此查看使用教程</a>"), this);
  tutorial->setObjectName(QStringLiteral("lblTutorial"));
  connect(tutorial, &QLabel::linkActivated, this,
          [] { sys::OpenWebAddress(ProgramSettings().ReadString(TSetting::SafeCardTutorialURL)); });
  BtnPost_ = new QPushButton(QStringLiteral("验证"), this);
  BtnPost_->setObjectName(QStringLiteral("BtnPost"));
  grid->addWidget(tutorial, 3, 0, 1, 2);
  grid->addWidget(BtnPost_, 3, 2, 1, 2);

  connect(BtnPost_, &QPushButton::clicked, this, &TFrmSafeCardCheck::Post);
  connect(logic_, &TSafeCardCheckLogic::Changed, this,
          [this] { BtnPost_->setEnabled(logic_->PostEnabled()); });
  connect(logic_, &TSafeCardCheckLogic::FocusRequested, this,
          [this](int box) { boxes_[static_cast<size_t>(box)]->setFocus(); });
  connect(logic_, &TSafeCardCheckLogic::ClearRequested, this, [this] {
    for (QLineEdit* box : boxes_) box->clear();
  });
  connect(logic_, &TSafeCardCheckLogic::Passed, this, &QDialog::accept);
  connect(logic_, &TSafeCardCheckLogic::EndProgram, this, [this] {
    // The dialog is rejected before the end handler runs.
    reject();
    SafeCardEndProgram()();
  });
  resize(228, 171);
  // Centres on the primary screen's usable area; with no primary screen, the dialog keeps its
  // default position.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TFrmSafeCardCheck::Post() {
  QStringList numbers;
  // Collects the three texts in box order, empty ones included.
  for (QLineEdit* box : boxes_) numbers.append(box->text());
  logic_->Post(numbers);
}

std::function<void()>& SafeCardEndProgram() {
  // The default handler hides the tray icon when an application exists, then quits with code 0.
  // Assigning to the returned reference changes what EndProgram does.
  static std::function<void()> end = [] {
    if (TMyApplication* app = TMyApplication::Instance()) app->TrayIcon()->hide();
    TMyApplication::QuitProgram(0);
  };
  return end;
}

bool RunSafeCardCheck(const TUserInfo& user) {
  // Runs modally; the dialog lives on the stack and is destroyed when this returns.
  TFrmSafeCardCheck dialog(user);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace lumora
