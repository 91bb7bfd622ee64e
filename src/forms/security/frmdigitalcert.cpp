/*
 * Builds the certificate window, sends clicks on the get-code link, the install button and the
 * remove button to logic_, and redraws every widget from logic_ in Show. Show runs after each
 * Changed signal from logic_ and on the application's certificate, mobile and profile notices. The
 * form keeps no certificate state of its own: logic_ reaches it only through its signals and the
 * OpenBindPhone callback set in the constructor. The constructor subscribes to application notices
 * and the destructor unsubscribes. OpenDigitalCert keeps the open window in a function-local
 * QPointer, which Qt clears when the window is deleted on close.
 */
#include "forms/security/frmdigitalcert.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "app/application.h"
#include "forms/controls/skins.h"
#include "forms/controls/uipicture.h"
#include "forms/controls/webwindowframe.h"
#include "forms/security/frmbindphone.h"
#include "forms/security/securitycall.h"
#include "forms/small/frmcontactus.h"
#include "forms/small/frmwebbrowser.h"

namespace lumora {

namespace {

// Places the named resource picture in a fixed 96-pixel square above the status row. When the
// picture fails to load, the label stays empty but keeps its place, so the layout does not shift.
QLabel* Picture(QWidget* parent, const char* name, const QString& resource) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  TUiPicture picture;
  if (LoadResourcePicture(picture, resource)) label->setPixmap(picture.Pixmap());
  label->setGeometry(82, 12, 96, 96);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

TFrmDigitalCert::TFrmDigitalCert(QWidget* parent) : QWidget(parent, WindowFrame(biSystemMenu).flags) {
  setObjectName(QStringLiteral("FrmDigitalCert"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("数字证书"));
  setFixedSize(259, 280);

  // Both pictures get the same geometry, and Show makes only one of them visible, so they swap in
  // place.
  Image_install_ = Picture(this, "Image_install", QStringLiteral("installed"));
  Image_uninstall_ = Picture(this, "Image_uninstall", QStringLiteral("NotInstalled"));
  PlainLabel(this, "Label1", QStringLiteral("证书状态："), 16, 118);
  LbStatus_ = PlainLabel(this, "LbStatus", QString(), 84, 118);
  BtnDel_ = new QPushButton(QStringLiteral("卸除数字证书"), this);
  BtnDel_->setObjectName(QStringLiteral("BtnDel"));
  // BtnDel_ at y 150 lies inside the area pnlInstall_ covers (y 140 to 280); Show keeps only one
  // of the two visible.
  BtnDel_->setGeometry(80, 150, 100, 27);

  pnlInstall_ = new QWidget(this);
  pnlInstall_->setObjectName(QStringLiteral("pnlInstall"));
  pnlInstall_->setGeometry(0, 140, 259, 140);
  PlainLabel(pnlInstall_, "Label2", QStringLiteral("我的手机："), 16, 6);
  LbBindPhone_ = LinkLabel(pnlInstall_, "LbBindPhone", QString(), 84, 6);
  LbBindPhone_->setToolTip(QStringLiteral("绑定手机"));
  LbGetCode_ = LinkLabel(pnlInstall_, "LbGetCode", QStringLiteral("点此获取验证码"), 84, 30);
  // Sits on the same spot as LbGetCode_; Show shows one or the other depending on the countdown.
  LbSleep_ = PlainLabel(pnlInstall_, "LbSleep", QString(), 84, 30);
  LbSleep_->setFixedWidth(150);
  PlainLabel(pnlInstall_, "Label3", QStringLiteral("验 证 码："), 16, 56);
  EdCode_ = new QLineEdit(pnlInstall_);
  EdCode_->setObjectName(QStringLiteral("EdCode"));
  EdCode_->setMaxLength(6);
  EdCode_->setGeometry(84, 52, 90, 21);
  BtnBind_ = new QPushButton(QStringLiteral("安装数字证书"), pnlInstall_);
  BtnBind_->setObjectName(QStringLiteral("BtnBind"));
  BtnBind_->setGeometry(84, 80, 100, 27);
  QLabel* contact =
      LinkLabel(pnlInstall_, "LbContact", QStringLiteral("若长时间未接收到验证码，请点此联系客服"), 16, 114);

  logic_.OpenBindPhone = [] { OpenBindPhone(); };
  // Every change in logic_ redraws the whole window through Show rather than updating single
  // widgets.
  connect(&logic_, &TDigitalCertLogic::Changed, this, &TFrmDigitalCert::Show);
  connect(&logic_, &TDigitalCertLogic::FocusCodeRequested, this, [this] { EdCode_->setFocus(); });
  connect(&logic_, &TDigitalCertLogic::ClearCodeRequested, this, [this] { EdCode_->clear(); });
  connect(LbBindPhone_, &QLabel::linkActivated, this, [] { OpenBindPhone(); });
  connect(LbGetCode_, &QLabel::linkActivated, this, [this] { logic_.GetCodeClick(); });
  // The code is read at click time; the box is not cleared here, since logic_ asks for that
  // through ClearCodeRequested.
  connect(BtnBind_, &QPushButton::clicked, this, [this] { logic_.InstallClick(EdCode_->text()); });
  connect(BtnDel_, &QPushButton::clicked, this, [this] { logic_.RemoveClick(); });
  connect(contact, &QLabel::linkActivated, this, [] { OpenContactUs(); });

  // Paired with the Unsubscribe in the destructor.
  if (TMyApplication* app = TMyApplication::Instance()) app->Subscribe(this, &TFrmDigitalCert::AppNotify);
  // Fills the widgets before the first show, so the window never appears with blank labels.
  Show();
}

TFrmDigitalCert::~TFrmDigitalCert() {
  if (TMyApplication* app = TMyApplication::Instance()) app->Unsubscribe(this, &TFrmDigitalCert::AppNotify);
}

// Redraws everything from logic_. With Installed true, the installed picture, a dark-green status
// and the remove button show and pnlInstall_ hides. With false it is the reverse: the status turns
// red and the install panel shows.
void TFrmDigitalCert::Show() {
  const bool installed = logic_.Installed();
  Image_install_->setVisible(installed);
  Image_uninstall_->setVisible(!installed);
  LbStatus_->setText(logic_.StatusText());
  LbStatus_->adjustSize();
  QPalette palette = LbStatus_->palette();
  palette.setColor(QPalette::WindowText, installed ? QColor(Qt::darkGreen) : QColor(Qt::red));
  LbStatus_->setPalette(palette);
  BtnDel_->setVisible(installed);
  pnlInstall_->setVisible(!installed);
  // The phone line is HTML-escaped before it is wrapped in the link, so characters such as < or &
  // in it show as text, not markup.
  LbBindPhone_->setText(QStringLiteral("<a href=\"bind\">") + logic_.PhoneLine().toHtmlEscaped() +
                        QStringLiteral("</a>"));
  LbBindPhone_->adjustSize();
  // The one Enabled flag gates both the code request and the install button.
  LbGetCode_->setEnabled(logic_.Enabled());
  BtnBind_->setEnabled(logic_.Enabled());
  TCodeCountdown& countdown = logic_.Countdown();
  // While the countdown text is visible, the get-code link is hidden under it, so it cannot be
  // clicked.
  LbSleep_->setText(countdown.Text());
  LbSleep_->setVisible(countdown.TextVisible());
  LbGetCode_->setVisible(!countdown.TextVisible());
}

void TFrmDigitalCert::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  EdCode_->setFocus();
}

void TFrmDigitalCert::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // The main window comes back only when the close was accepted; QWidget::closeEvent accepts by
  // default.
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

void TFrmDigitalCert::AppNotify(TMyApplication&, TMulticastMessageType type, TRefCountedObject*) {
  // Other notice types are ignored.
  if (type == mmtDigitCertChanged || type == mmtUserMobileChanged || type == mmtUserInfoChanged) Show();
}

TFrmDigitalCert* OpenDigitalCert() {
  // Qt resets this QPointer to null once the window is deleted on close, so a later call finds no
  // window.
  static QPointer<TFrmDigitalCert> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
