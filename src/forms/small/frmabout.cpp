/*
 * Builds the fixed-size about window: a background picture, version and maker labels in one
 * colour, and a link to the web site taken from the settings. The version text is set at each
 * showing, not at construction. The window deletes itself on close, so the guarded pointer in
 * OpenAbout goes null and the next call builds a new window. An accepted close also brings the
 * main window back.
 */
#include "forms/small/frmabout.h"

#include <QCloseEvent>
#include <QPointer>
#include <QShowEvent>

#include "app/application.h"
#include "common/settings/programvalues.h"
#include "common/settings/settings.h"
#include "forms/controls/skins.h"
#include "forms/controls/uipicture.h"
#include "forms/controls/webwindowframe.h"
#include "forms/small/frmwebbrowser.h"
#include "system/shell.h"
#include "ui_frmabout.h"

namespace lumora {

namespace {

// The text colour shared by the version label and both maker labels.
const QColor kTextColour(63, 186, 230);

}  // namespace

TFrmAbout::TFrmAbout(QWidget* parent)
    : QWidget(parent, WindowFrame(biSystemMenu).flags), ui_(new Ui::TFrmAbout) {
  ui_->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(424, 232);

  TUiPicture background;
  if (LoadWindowPicture(background, QStringLiteral("about/background.png")))
    ui_->Image1->setPixmap(background.Pixmap());

  QFont versionFont = ui_->lblVersion->font();
  versionFont.setPixelSize(16);
  versionFont.setBold(true);
  ui_->lblVersion->setFont(versionFont);
  for (QLabel* label : {ui_->lblVersion, ui_->lblMaker1, ui_->lblMaker2}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    label->setPalette(palette);
  }

  const QString site = ProgramSettings().ReadString(TSetting::WebSiteURL);
  // The address is HTML-escaped before it goes into the anchor, so quotes or angle brackets in the
  // setting cannot break the markup.
  ui_->lblLink->setText(QStringLiteral("<a href=\"%1\">访问官方网站</a>").arg(site.toHtmlEscaped()));
  connect(ui_->lblLink, &QLabel::linkActivated, this, [](const QString& link) { sys::OpenWebAddress(link); });
}

TFrmAbout::~TFrmAbout() = default;

QString TFrmAbout::VersionLine() {
  return QStringLiteral("Lumora开店软件 V") + QString::fromLatin1(AppVersion);
}

void TFrmAbout::showEvent(QShowEvent* event) {
  ui_->lblVersion->setText(VersionLine());
  QWidget::showEvent(event);
}

void TFrmAbout::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // This is checked after the base handler runs, so the main window comes back only when the close
  // actually goes through.
  if (event->isAccepted())
    if (TMyApplication* app = TMyApplication::Instance()) app->RestoreMainWindow();
}

TFrmAbout* OpenAbout() {
  // The QPointer becomes null when WA_DeleteOnClose deletes the window.
  static QPointer<TFrmAbout> window;
  return ShowSingleWindow(window);
}

}  // namespace lumora
