/*
 * Lays out the profile form on one fixed-size panel that stays centred in the window. As the user
 * types, it shows a tick for a valid legal name and a strength bar for the payment password. On
 * submit it passes all seven box texts to logic_. logic_ answers through Changed, which toggles
 * the submit button, and FocusRequested, which moves focus to a box. Enter in the confirmation box
 * submits only while the button is enabled.
 */
#include "forms/security/frmpostuserinfo.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "common/security/profile.h"
#include "forms/controls/skins.h"
#include "forms/controls/uipicture.h"
#include "forms/security/securitycall.h"

namespace lumora {

namespace {

QPixmap Picture(const QString& name) {
  TUiPicture picture;
  // Returns an empty pixmap when the resource fails to load, so callers can set it without
  // checking.
  return LoadResourcePicture(picture, name) ? picture.Pixmap() : QPixmap();
}

QLineEdit* DigitsOnly(QLineEdit* box, const char* pattern) {
  // The validator is parented to the box and is deleted with it; the pattern ends in *, so empty
  // text is accepted.
  box->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(pattern)), box));
  return box;
}

}  // namespace

TFrmPostUserInfo::TFrmPostUserInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmPostUserInfo"));
  setWindowTitle(QStringLiteral("完善资料"));
  resize(1117, 657);
  pnlMain_ = new QWidget(this);
  pnlMain_->setObjectName(QStringLiteral("pnlMain"));
  pnlMain_->resize(420, 300);
  const QString labels[] = {QStringLiteral("真实姓名："), QStringLiteral("身份证号："),
                            QStringLiteral("所在城市："), QStringLiteral("联系旺旺："),
                            QStringLiteral("联系 Q Q："), QStringLiteral("交易密码："),
                            QStringLiteral("确认密码：")};
  const char* names[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"};
  // Rows are 34 pixels apart starting at y 14, and the seventh label is pushed 20 further down to
  // make room for the strength bar. For example, i = 6 gives 14 + 204 + 20 = 238, level with the
  // confirmation box at y 234.
  for (int i = 0; i < 7; ++i) PlainLabel(pnlMain_, names[i], labels[i], 20, 14 + i * 34 + (i == 6 ? 20 : 0));
  edtRealName_ = PlainEdit(pnlMain_, "edtRealName", 8, 110, 10);
  imgNameOk_ = new QLabel(pnlMain_);
  imgNameOk_->setObjectName(QStringLiteral("imgNameOk"));
  imgNameOk_->setPixmap(Picture(QStringLiteral("ok")));
  imgNameOk_->setGeometry(266, 10, 20, 20);
  // Up to 18 characters, digits plus X in either case.
  edtIdCard_ = DigitsOnly(PlainEdit(pnlMain_, "edtIdCard", 18, 110, 44), "[0-9Xx]*");
  edtCity_ = PlainEdit(pnlMain_, "edtCity", 30, 110, 78);
  edtTBUsername_ = PlainEdit(pnlMain_, "edtTBUsername", 24, 110, 112);
  // Up to 11 characters, digits only.
  edtQQuid_ = DigitsOnly(PlainEdit(pnlMain_, "edtQQuid", 11, 110, 146), "[0-9]*");
  // At most 16 characters, as every window takes a payment password.
  edtPayPassword_ = PlainEdit(pnlMain_, "edtPayPassword", 16, 110, 180);
  edtPayPassword_->setEchoMode(QLineEdit::Password);
  PlainLabel(pnlMain_, "Label8", QStringLiteral("8-16位，区分大小写"), 266, 184);
  imgStrength_ = new QLabel(pnlMain_);
  imgStrength_->setObjectName(QStringLiteral("imgStrength"));
  imgStrength_->setGeometry(110, 204, 150, 12);
  edtPayPassword2_ = PlainEdit(pnlMain_, "edtPayPassword2", 16, 110, 234);
  edtPayPassword2_->setEchoMode(QLineEdit::Password);
  // Lets eventFilter catch Enter in the confirmation box.
  edtPayPassword2_->installEventFilter(this);
  btnPost_ = PlainButton(pnlMain_, "btnPost", QStringLiteral("提交"), 110, 268);

  connect(btnPost_, &QPushButton::clicked, this, &TFrmPostUserInfo::Post);
  connect(edtRealName_, &QLineEdit::textChanged, this, &TFrmPostUserInfo::ShowChecks);
  connect(edtPayPassword_, &QLineEdit::textChanged, this, &TFrmPostUserInfo::ShowChecks);
  connect(&logic_, &TPostUserInfoLogic::Changed, this, [this] { btnPost_->setEnabled(logic_.Enabled()); });
  // The field's enum value indexes boxes, so it must be one of the first five values in this
  // order; the city and contact-name boxes have no entry.
  connect(&logic_, &TPostUserInfoLogic::FocusRequested, this, [this](TProfileField field) {
    QLineEdit* boxes[] = {edtRealName_, edtIdCard_, edtQQuid_, edtPayPassword_, edtPayPassword2_};
    boxes[static_cast<int>(field)]->setFocus();
  });
  // Sets the tick and the bar for the empty boxes before the first show.
  ShowChecks();
}

void TFrmPostUserInfo::ShowChecks() {
  imgNameOk_->setVisible(IsLegalName(edtRealName_->text()));
  // An empty name from StrengthPicture hides the bar; the label then keeps its old pixmap, because
  // setPixmap is skipped.
  const QString picture = TPostUserInfoLogic::StrengthPicture(edtPayPassword_->text());
  imgStrength_->setVisible(!picture.isEmpty());
  imgStrength_->setProperty("picture", picture);
  if (!picture.isEmpty()) imgStrength_->setPixmap(Picture(picture));
}

void TFrmPostUserInfo::Post() {
  logic_.PostClick({edtRealName_->text(), edtIdCard_->text(), edtCity_->text(), edtTBUsername_->text(),
                    edtQQuid_->text(), edtPayPassword_->text(), edtPayPassword2_->text()});
}

void TFrmPostUserInfo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centres the panel. On a window narrower than the panel the offset goes negative and the panel
  // is clipped on both sides; for example, width 400 gives (400 - 420) / 2 = -10.
  pnlMain_->move((width() - pnlMain_->width()) / 2, (height() - pnlMain_->height()) / 2);
}

bool TFrmPostUserInfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtPayPassword2_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter is consumed even while the button is disabled, so the key never reaches the box
    // itself.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (btnPost_->isEnabled()) Post();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace lumora
