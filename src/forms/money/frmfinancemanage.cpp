/*
 * Lays out the finance page of picture buttons. kButtons holds each button's name, caption,
 * picture stem and grid cell; the constructor makes the buttons in that order and wires their
 * clicks, and PlaceButtons positions them with FinanceManageButtonPosition at construction and on
 * every resize. The query button calls OpenFinance directly, while the other three go through
 * MoneyWindowOpeners, which can be replaced. paintEvent draws the skin background centred on the
 * page, and each change of that picture triggers a repaint.
 */
#include "forms/money/frmfinancemanage.h"

#include <QColor>
#include <QPaintEvent>
#include <QPainter>
#include <QRect>
#include <QResizeEvent>

#include "forms/controls/skins.h"
#include "forms/controls/tilebutton.h"
#include "forms/controls/uiimagebutton.h"
#include "forms/controls/uipicture.h"
#include "forms/money/frmaddmoney.h"
#include "forms/money/frmcash.h"
#include "forms/money/frmfinance.h"
#include "forms/money/frmtransfer.h"

namespace lumora {

namespace {

struct TButtonDef {
  const char* name;
  const char16_t* caption;
  const char* pictures;  // stem of the window pictures
  int row;
  int column;
};

// Entries follow the TButton enum, since buttons_ is filled by position and Button reads it by
// enum value.
constexpr TButtonDef kButtons[TFrmFinanceManage::kButtonCount] = {
    {"btnFinance", u"财务查询", "finance/query", 1, 3},
    {"btnAddMoney", u"平台加款", "finance/addmoney", 2, 1},
    {"btnWithdrawal", u"余额提现", "finance/withdrawal", 2, 2},
    {"btnTransfer", u"转帐", "finance/transfer", 2, 3},
};

// An empty opener does nothing instead of throwing on the call.
void Open(const std::function<void()>& open) {
  if (open) open();
}

}  // namespace

QPoint FinanceManageButtonPosition(QSize page, QSize button, int row, int column) {
  // With an 824x480 page and a 106x120 button, firstTop is 0 / 2 + 40 = 40 and row 2 sits at 40 +
  // 120 + 24 = 184; firstLeft is (824 - 318 - 128) / 2 = 189, and column 3 is at 189 + 2 x 170 =
  // 529.
  const int firstTop = (page.height() - 480) / 2 + 40;
  const int top = row == 1 ? firstTop : firstTop + button.height() + 24;
  const int firstLeft = (page.width() - 3 * button.width() - 128) / 2;
  return {firstLeft + (column - 1) * (button.width() + 64), top};
}

TMoneyWindowOpeners& MoneyWindowOpeners() {
  // Built on the first call and returned by reference, so replacing a member changes what every
  // later click opens.
  static TMoneyWindowOpeners openers{[] { OpenAddMoney(); }, [] { OpenCash(); }, [] { OpenTransfer(); }};
  return openers;
}

TFrmFinanceManage::TFrmFinanceManage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmFinanceManage"));
  setWindowTitle(QStringLiteral("财务管理"));
  resize(824, 480);

  background_ = new TUiPicture(this);
  LoadSkinPicture(QStringLiteral("FormBkgnd.png"), *background_);
  connect(background_, &TUiPicture::Changed, this, [this] { update(); });

  for (int i = 0; i < kButtonCount; ++i) {
    const TButtonDef& def = kButtons[i];
    TUiImageButton* button =
        NewTileButton(this, QString::fromLatin1(def.name), QString::fromUtf16(def.caption),
                      QString::fromLatin1(def.pictures), kButtonSize, QColor(0x59, 0x59, 0x59));
    buttons_[size_t(i)] = button;
  }
  connect(Button(btnFinance), &TUiImageButton::Clicked, this, [] { OpenFinance(); });
  connect(Button(btnAddMoney), &TUiImageButton::Clicked, this, [] { Open(MoneyWindowOpeners().AddMoney); });
  connect(Button(btnWithdrawal), &TUiImageButton::Clicked, this, [] { Open(MoneyWindowOpeners().Cash); });
  connect(Button(btnTransfer), &TUiImageButton::Clicked, this, [] { Open(MoneyWindowOpeners().Transfer); });
  // Placed once here because resizeEvent covers only later size changes.
  PlaceButtons();
}

TFrmFinanceManage::~TFrmFinanceManage() = default;

void TFrmFinanceManage::PlaceButtons() {
  for (int i = 0; i < kButtonCount; ++i)
    buttons_[size_t(i)]->move(
        FinanceManageButtonPosition(size(), kButtonSize, kButtons[i].row, kButtons[i].column));
}

void TFrmFinanceManage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceButtons();
}

void TFrmFinanceManage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect picture(QPoint(0, 0), background_->Size());
  // Centring keeps the picture at its own size; a picture larger than the page starts above and
  // left of the origin and is cut at the edges.
  picture.moveCenter(rect().center());
  background_->Draw(painter, picture);
}

}  // namespace lumora
